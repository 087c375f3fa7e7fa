/*
 * Switches the working area between a landing page and an inspection layout as the view model
 * changes, and sends dropped files to a scan. The signals for the report and the monitor mode both
 * end in showState, which reads the view model afresh and picks the page, the mode view and the
 * timeline's visibility. Mode views are cached by mode value in modeViews_ as showState or a
 * caller asks for them. An event filter on the splitter sets the rail's first width once there is
 * room for both panes.
 */
#include "LumivaneKit/ui/DevariVuderWorkspaceView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/AudioLoudnessScopeView.h"
#include "LumivaneKit/ui/DropZoneView.h"
#include "LumivaneKit/ui/GammaSplitScreenSimulatorView.h"
#include "LumivaneKit/ui/InteractiveIssueTimeline.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/LumivaneWindow.h"
#include "LumivaneKit/ui/QCFrameMonitor.h"
#include "LumivaneKit/ui/RightIssueRail.h"
#include "LumivaneKit/ui/WorkspaceBars.h"
#include "LumivaneKit/ui/WorkspaceGeometry.h"

namespace lumivane {

// The audition player is dereferenced here, so the view model must already have one, and both must
// outlive this widget, which keeps references to them.
DevariVuderWorkspaceView::DevariVuderWorkspaceView(LumivaneViewModel& vm, QWidget* parent)
    : QWidget(parent), vm_(vm), audition_(*vm.audition()) {
    setAcceptDrops(true);
    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);
    landing_ = new WorkingArea(vm_, this);
    pages_->addWidget(landing_);
    inspection_ = buildInspection();
    pages_->addWidget(inspection_);

    connect(&vm_, &LumivaneViewModel::reportChanged, this, &DevariVuderWorkspaceView::showState);
    connect(&vm_, &LumivaneViewModel::monitorModeChanged, this, &DevariVuderWorkspaceView::showState);
    // The signals report later changes, so the state that already holds has to be shown by hand.
    showState();
}

// Builds the frame of the inspection layout up front but leaves modeStack_ empty; modeView fills
// it when a mode is first asked for.
QWidget* DevariVuderWorkspaceView::buildInspection() {
    auto* inspection = new QWidget(this);
    auto* column = new QVBoxLayout(inspection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ribbon_ = new TopStatusRibbon(vm_, inspection);
    column->addWidget(ribbon_);
    column->addWidget(new LVDivider(Qt::Horizontal, std::nullopt, inspection));

    splitter_ = new QSplitter(Qt::Horizontal, inspection);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    splitter_->setStyleSheet(QStringLiteral("QSplitter::handle { background: rgba(255, 255, 255, 23); }"));

    auto* left = new LVFilledPane(LVTheme::canvas(), splitter_);
    left->setMinimumWidth(kLeftPaneMinimumWidth);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    tabs_ = new MonitorModeTabs(vm_, left);
    leftColumn->addWidget(tabs_);
    leftColumn->addWidget(new LVDivider(Qt::Horizontal, std::nullopt, left));
    modeStack_ = new QStackedWidget(left);
    leftColumn->addWidget(modeStack_, 1);
    timelineDivider_ = new LVDivider(Qt::Horizontal, std::nullopt, left);
    leftColumn->addWidget(timelineDivider_);
    timeline_ = new InteractiveIssueTimeline(vm_, left);
    leftColumn->addWidget(timeline_);
    splitter_->addWidget(left);

    rail_ = new RightIssueRail(vm_, splitter_);
    rail_->setMinimumWidth(kRailMinimumWidth);
    rail_->setMaximumWidth(kRailMaximumWidth);
    splitter_->addWidget(rail_);
    // Width gained when the window grows goes to the left pane, while the rail keeps its own.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    column->addWidget(splitter_, 1);
    // Installed once tabs_ and rail_ exist, because the filter reads the tabs' size hint and sizes
    // both panes.
    splitter_->installEventFilter(this);
    return inspection;
}

QWidget* DevariVuderWorkspaceView::makeModeView(WorkspaceMonitorMode mode) {
    switch (mode.value()) {
        case WorkspaceMonitorMode::qcInspector: return new QCFrameMonitor(vm_, audition_, modeStack_);
        case WorkspaceMonitorMode::gammaSimulator: return new GammaSplitScreenSimulatorView(vm_, modeStack_);
        case WorkspaceMonitorMode::audioScope: return new AudioLoudnessScopeView(vm_, modeStack_);
        case WorkspaceMonitorMode::revisionDiff:
        case WorkspaceMonitorMode::watchFolder:
            // The window's pages of these modes, which follow the mode themselves.
            if (!modePages_) modePages_ = new WorkingArea(vm_, modeStack_);
            // Both modes get the same widget, so their two slots in modeViews_ end up holding one
            // pointer.
            return modePages_;
    }
    // Reached when the value matches no case above; the inspector is used so that the caller still
    // gets a widget.
    return new QCFrameMonitor(vm_, audition_, modeStack_);
}

QWidget* DevariVuderWorkspaceView::modeView(WorkspaceMonitorMode mode) {
    // A reference into the cache, so the assignment below fills the slot. The mode's value is the
    // index and must stay within 0 to 4.
    QWidget*& widget = modeViews_[mode.value()];
    if (!widget) {
        widget = makeModeView(mode);
        // The second of the two modes that share modePages_ finds it already in the stack and must
        // not add it again.
        if (modeStack_->indexOf(widget) < 0) modeStack_->addWidget(widget);
    }
    return widget;
}

bool DevariVuderWorkspaceView::showsInspection() const { return pages_->currentWidget() == inspection_; }

QWidget* DevariVuderWorkspaceView::landingPage() const {
    return showsInspection() ? nullptr : landing_->currentPage();
}

void DevariVuderWorkspaceView::showState() {
    const WorkspaceMonitorMode mode = vm_.monitorMode();
    // Without a report the inspection layout stays as it was, and no mode view is made here.
    if (!vm_.report()) {
        pages_->setCurrentWidget(landing_);
        return;
    }
    modeStack_->setCurrentWidget(modeView(mode));
    const bool timeline = workspace::modeShowsTimeline(mode);
    timelineDivider_->setVisible(timeline);
    timeline_->setVisible(timeline);
    // Raised last, so the layout comes up with its mode view and timeline already set.
    pages_->setCurrentWidget(inspection_);
}

// Waits for a splitter width of at least 680 + 360 + 1 = 1041, since a narrower one cannot hold
// both minimum widths. railSized_ then keeps later resizes from undoing a divider the user has
// moved. The event itself is passed on either way.
bool DevariVuderWorkspaceView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == splitter_ && event->type() == QEvent::Resize && !railSized_ &&
        splitter_->width() >= kLeftPaneMinimumWidth + kRailMinimumWidth + splitter_->handleWidth()) {
        // The rail starts at its ideal width, or narrower when the mode tabs need the room
        // to show their titles whole; after that the divider is the user's.
        railSized_ = true;
        const int rail = static_cast<int>(workspace::openingRailWidth(
            splitter_->width(), splitter_->handleWidth(), tabs_->sizeHint().width(), kLeftPaneMinimumWidth,
            kRailMinimumWidth, kRailIdealWidth));
        // Left pane first, then the rail, with the handle taken off: a width of 1500 and a rail of
        // 410 give 1089 and 410.
        splitter_->setSizes({splitter_->width() - rail - splitter_->handleWidth(), rail});
    }
    return QWidget::eventFilter(watched, event);
}

void DevariVuderWorkspaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::canvas());
}

void DevariVuderWorkspaceView::dragEnterEvent(QDragEnterEvent* event) {
    if (DropZoneView::firstDroppedFile(event->mimeData())) event->acceptProposedAction();
}

void DevariVuderWorkspaceView::dragMoveEvent(QDragMoveEvent* event) {
    if (DropZoneView::firstDroppedFile(event->mimeData())) event->acceptProposedAction();
}

void DevariVuderWorkspaceView::dropEvent(QDropEvent* event) {
    // No highlight and no extension test: a file that is not a movie fails in the scan.
    if (DropZoneView::handleDrop(event->mimeData(), vm_)) {
        // Accepting means that a local file was found and its scan queued, not that the scan
        // succeeded.
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace lumivane
