#pragma once
// The window's working area. Without a report it shows the landing page of the monitor
// mode (the window's `WorkingArea`: drop zone, revision diff or watch dashboard); with a
// report, the status ribbon
// over a splitter whose left pane holds the mode tabs, the view of the current mode and,
// under the inspector, the gamma simulator and the audio scope, the issue timeline, and
// whose right pane is the findings rail. The whole area takes dropped movies.
//
// Only the mode's view is swapped when the mode changes (a stacked widget); the tabs, the
// timeline and the rail stay in place, so a press on the timeline that changes the mode
// never deletes the widget handling it. Pages are made on first use and kept.
//
// It keeps nothing of its own: every part redraws from the view model and the audition
// player. Main thread only.

#include <QWidget>

#include <array>

#include "LumivaneKit/state/WorkspaceMonitorMode.h"
#include "LumivaneKit/ui/WorkspaceRules.h"

class QSplitter;
class QStackedLayout;
class QStackedWidget;

namespace lumivane {

class AuditionPlayerController;
class InteractiveIssueTimeline;
class LumivaneViewModel;
class LVDivider;
class MonitorModeTabs;
class RightIssueRail;
class TopStatusRibbon;
class WorkingArea;

class DevariVuderWorkspaceView : public QWidget {
    Q_OBJECT
public:
    explicit DevariVuderWorkspaceView(LumivaneViewModel& vm, QWidget* parent = nullptr);

    /// Whether the inspection layout shows (a report is loaded).
    bool showsInspection() const;
    /// The pages shown while no report is loaded.
    WorkingArea* landingArea() const { return landing_; }
    /// The landing page on screen while no report is loaded, else null.
    QWidget* landingPage() const;

    TopStatusRibbon* topStatusRibbon() const { return ribbon_; }
    MonitorModeTabs* monitorModeTabs() const { return tabs_; }
    QSplitter* splitter() const { return splitter_; }
    QStackedWidget* modeStack() const { return modeStack_; }
    /// The view of a mode, made on first use.
    QWidget* modeView(WorkspaceMonitorMode mode);
    InteractiveIssueTimeline* interactiveIssueTimeline() const { return timeline_; }
    RightIssueRail* rightIssueRail() const { return rail_; }

    static constexpr int kLeftPaneMinimumWidth = 680;
    static constexpr int kRailMinimumWidth = 360;
    static constexpr int kRailIdealWidth = 410;
    static constexpr int kRailMaximumWidth = 490;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildInspection();
    QWidget* makeModeView(WorkspaceMonitorMode mode);
    /// Landing page or inspection layout, mode view and timeline, from the view model.
    void showState();

    LumivaneViewModel& vm_;
    AuditionPlayerController& audition_;
    QStackedLayout* pages_ = nullptr;
    WorkingArea* landing_ = nullptr;
    QWidget* inspection_ = nullptr;
    TopStatusRibbon* ribbon_ = nullptr;
    QSplitter* splitter_ = nullptr;
    MonitorModeTabs* tabs_ = nullptr;
    QStackedWidget* modeStack_ = nullptr;
    std::array<QWidget*, 5> modeViews_{};
    /// The revision diff and watch dashboard of the inspection layout (one widget for both).
    WorkingArea* modePages_ = nullptr;
    LVDivider* timelineDivider_ = nullptr;
    InteractiveIssueTimeline* timeline_ = nullptr;
    RightIssueRail* rail_ = nullptr;
    bool railSized_ = false;
};

}  // namespace lumivane
