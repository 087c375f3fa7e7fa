#pragma once
// The landing page shown while no report is loaded: the drop target for a movie, the file
// chooser and the live demo, the delivery-target picker, the client brand list button and
// three cards of what the program checks.
//
// The drop procedure (handleDrop) is shared with every other drop area of the window.
// Main thread only.

#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "LumivaneKit/model/DeliveryPreset.h"

class QComboBox;
class QMimeData;

namespace lumivane {

class LumivaneViewModel;
class LVButton;

class DropZoneView : public QWidget {
    Q_OBJECT
public:
    explicit DropZoneView(LumivaneViewModel& vm, QWidget* parent = nullptr);

    /// A drag offering a file hovers over the drop target.
    bool isDropTargeted() const { return isDropTargeted_; }

    /// The drop procedure: the first dropped URL that is a local file (a folder included;
    /// neither its extension nor its content is checked) is handed to vm.scanVideo through
    /// a queued call, and the drop is accepted; the other items are ignored. A drop
    /// without a local file is refused (false) and changes nothing.
    static bool handleDrop(const QMimeData* mime, LumivaneViewModel& vm);
    /// The path handleDrop would scan, if any.
    static std::optional<std::filesystem::path> firstDroppedFile(const QMimeData* mime);

    /// "Client List (5)", or "Client Names / Brand List" for an empty list.
    static QString clientListButtonLabel(std::size_t count);
    /// The picker's item: title, a blank and the short specification in parentheses.
    static QString presetLabel(DeliveryPreset preset);
    /// One feature card: a symbol and title row over bullet rows.
    static QWidget* layerCard(const QString& title, const QString& icon, const QColor& color,
                              const QStringList& bullets, QWidget* parent = nullptr);

    // The controls, for the screenshot tour and the tests.
    QWidget* dropTarget() const { return dropTarget_; }
    QComboBox* presetPicker() const { return presetPicker_; }
    LVButton* chooseFileButton() const { return chooseFileButton_; }
    LVButton* demoButton() const { return demoButton_; }
    LVButton* clientListButton() const { return clientListButton_; }

    LumivaneViewModel& vm() const { return vm_; }
    /// Sets the hover state (the drop target's drag events call it).
    void setDropTargeted(bool targeted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    LumivaneViewModel& vm_;
    bool isDropTargeted_ = false;
    QWidget* dropTarget_ = nullptr;
    QComboBox* presetPicker_ = nullptr;
    LVButton* chooseFileButton_ = nullptr;
    LVButton* demoButton_ = nullptr;
    LVButton* clientListButton_ = nullptr;
};

}  // namespace lumivane
