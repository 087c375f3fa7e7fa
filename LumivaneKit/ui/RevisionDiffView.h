#pragma once
// The revision diff page: two version cards with the compare button, then the body the
// state calls for (the comparison's progress, the empty state with the demo, or the
// result), and with a result its summary row ("View" picker included) above the
// comparison monitor and the changed-range list, side by side in a movable split.
//
// Main thread only. Keeps no state: every control reads or writes the view model.

#include <QAbstractButton>
#include <QWidget>

#include <filesystem>
#include <optional>

#include "LumivaneKit/ui/RevisionDiffRules.h"

class QLabel;
class QProgressBar;
class QSplitter;
class QStackedWidget;

namespace lumivane {

class LVButton;
class LVPillBadge;
class LumivaneViewModel;
class RevisionDiffMonitor;
class RevisionDiffRangeList;

/// A version card: the version's label over the chosen file's name (or the invitation to
/// choose one), as a borderless button.
class RevisionDiffVersionCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double padding = 10.0;
    static constexpr double cornerRadius = 8.0;

    explicit RevisionDiffVersionCard(bool isVersionA, QWidget* parent = nullptr);

    void setFile(const std::optional<std::filesystem::path>& file);
    const diffview::VersionCardFace& face() const { return face_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isVersionA_;
    diffview::VersionCardFace face_;
};

/// One option of the "View" picker: a checkable segment of a joined pair.
class RevisionDiffPickerSegment : public QAbstractButton {
    Q_OBJECT
public:
    RevisionDiffPickerSegment(const QString& title, bool leading, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool leading_;
};

class RevisionDiffView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerWidth = 240;
    static constexpr int monitorMinimumWidth = 420;
    static constexpr int listMinimumWidth = 250;
    static constexpr int listMaximumWidth = 340;

    explicit RevisionDiffView(LumivaneViewModel& vm, QWidget* parent = nullptr);

    diffview::Body body() const;

    RevisionDiffVersionCard* versionCardA() const { return cardA_; }
    RevisionDiffVersionCard* versionCardB() const { return cardB_; }
    LVButton* compareButton() const { return compareButton_; }
    LVButton* useCurrentButton() const { return useCurrentButton_; }
    LVButton* demoButton() const { return demoButton_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* statusLabel() const { return statusLabel_; }
    LVPillBadge* summaryBadge() const { return summaryBadge_; }
    QLabel* summaryLabel() const { return summaryLabel_; }
    QWidget* viewPicker() const { return picker_; }
    RevisionDiffPickerSegment* wipeOption() const { return wipeOption_; }
    RevisionDiffPickerSegment* heatmapOption() const { return heatmapOption_; }
    QSplitter* splitter() const { return splitter_; }
    RevisionDiffMonitor* monitor() const { return monitor_; }
    RevisionDiffRangeList* rangeList() const { return rangeList_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildVersionRow();
    QWidget* buildProgressBody();
    QWidget* buildEmptyBody();
    QWidget* buildResultBody();
    void refresh();

    LumivaneViewModel& vm_;
    RevisionDiffVersionCard* cardA_ = nullptr;
    RevisionDiffVersionCard* cardB_ = nullptr;
    LVButton* compareButton_ = nullptr;
    LVButton* useCurrentButton_ = nullptr;
    LVButton* demoButton_ = nullptr;
    QStackedWidget* bodies_ = nullptr;
    QWidget* progressBody_ = nullptr;
    QWidget* emptyBody_ = nullptr;
    QWidget* resultBody_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    LVPillBadge* summaryBadge_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    QWidget* picker_ = nullptr;
    RevisionDiffPickerSegment* wipeOption_ = nullptr;
    RevisionDiffPickerSegment* heatmapOption_ = nullptr;
    QSplitter* splitter_ = nullptr;
    RevisionDiffMonitor* monitor_ = nullptr;
    RevisionDiffRangeList* rangeList_ = nullptr;
};

}  // namespace lumivane
