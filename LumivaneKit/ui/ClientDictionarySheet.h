#pragma once
// The sheet in which the user edits the client's approved names and the forbidden
// competitor brands of the scan configuration, one entry per line. Each time it shows,
// its editors are filled from the configuration; "Save & Apply" stores both lists, saves
// the settings, closes the sheet and scans the loaded movie again; "Cancel" (or Escape)
// closes it and drops the edits. Neither button is a default: Enter in an editor types a
// line break.
//
// Hosted in the window's sheet dialog, closing rejects that dialog; the view model's
// sheet flag is cleared either way. Main thread only.

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QAbstractButton;
class QPlainTextEdit;

namespace lumivane {

class LumivaneViewModel;

class ClientDictionarySheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;

    explicit ClientDictionarySheet(LumivaneViewModel& vm, QWidget* parent = nullptr);

    /// An editor's text as list entries: split at every line or paragraph separator (LF,
    /// VT, FF, CR, NEL, U+2028, U+2029; CR LF gives an empty piece between them), each
    /// piece trimmed of Unicode white space and newlines, empty pieces dropped; order and
    /// duplicates kept.
    static std::vector<std::string> entriesFromText(const QString& text);
    /// The entries joined with one line feed between them (none after the last).
    static QString textFromEntries(const std::vector<std::string>& entries);

    QPlainTextEdit* namesEditor() const { return namesEditor_; }
    QPlainTextEdit* competitorsEditor() const { return competitorsEditor_; }
    QAbstractButton* cancelButton() const { return cancelButton_; }
    QAbstractButton* saveButton() const { return saveButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillFromConfiguration();
    void saveAndApply();
    void dismiss();

    LumivaneViewModel& vm_;
    QPlainTextEdit* namesEditor_ = nullptr;
    QPlainTextEdit* competitorsEditor_ = nullptr;
    QAbstractButton* cancelButton_ = nullptr;
    QAbstractButton* saveButton_ = nullptr;
};

}  // namespace lumivane
