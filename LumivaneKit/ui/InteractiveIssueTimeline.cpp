/*
 * Draws the loaded report's findings along a strip and turns pointer input on it into a selection
 * or a seek. Data runs one way: the view model signals a change, the strip schedules a repaint,
 * and painting reads the report, selection and time afresh. Presses and drags meet in
 * handlePointer(), which only calls the view model, so what they change on screen comes back
 * through those same signals. Painting, hit testing and tooltips all take their geometry from the
 * workspace functions with the strip's current width, which keeps a marker's drawn place and its
 * pointer target in step.
 */
#include "LumivaneKit/ui/InteractiveIssueTimeline.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/WorkspaceGeometry.h"
#include "LumivaneKit/ui/WorkspaceRules.h"

namespace lumivane {
namespace {

QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    // The palette is a copy, so the changed colour has no effect until it is set back on the
    // label.
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, LVTheme::secondaryText());
    result->setPalette(palette);
    return result;
}

}  // namespace

// ---- Strip ----------------------------------------------------------------------------

IssueTimelineStrip::IssueTimelineStrip(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    setFixedHeight(static_cast<int>(workspace::kStripHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
    // update() only queues a paint, so several signals arriving together, such as a new report
    // with a new selection, cost one redraw.
    const auto redraw = [this] { update(); };
    connect(&vm_, &LumivaneViewModel::reportChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::selectedIssueChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::currentTimeSecondsChanged, this, redraw);
}

QSize IssueTimelineStrip::sizeHint() const { return QSize(400, static_cast<int>(workspace::kStripHeight)); }

// A width of 1 lets the surrounding layout squeeze the strip freely; marker positions are worked
// out from the real width at each paint.
QSize IssueTimelineStrip::minimumSizeHint() const { return QSize(1, static_cast<int>(workspace::kStripHeight)); }

void IssueTimelineStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double width = this->width();

    QPainterPath track;
    track.addRoundedRect(QRectF(0, (workspace::kStripHeight - workspace::kTrackHeight) / 2, width,
                                workspace::kTrackHeight),
                         5, 5);
    painter.fillPath(track, LVTheme::elevated());

    const std::optional<ScanReport>& report = vm_.report();
    if (report) {
        const double duration = report->mediaInfo.durationSeconds;
        const std::optional<QCIssue>& selected = vm_.selectedIssue();
        // Report order: a later marker covers an earlier one.
        for (const QCIssue& issue : report->issues) {
            // Findings are matched by id, since the selection is held apart from the report's own
            // list.
            const bool isSelected = selected && selected->id == issue.id;
            QPainterPath marker;
            marker.addRoundedRect(workspace::markerRect(issue.startSeconds, duration, width, isSelected), 2, 2);
            painter.fillPath(marker, LVTheme::color(issue.severity));
        }
        painter.fillRect(workspace::playheadRect(vm_.currentTimeSeconds(), duration, width), Qt::white);
    } else {
        // With no report there is no duration to scale by, so the playhead is drawn for time 0 of
        // a movie of length 0.
        painter.fillRect(workspace::playheadRect(0, 0, width), Qt::white);
    }
}

void IssueTimelineStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The origin has to be stored before any move arrives, because each later dx is measured from
    // it. The press itself counts as a drag of 0.
    pressX_ = event->position().x();
    handlePointer(pressX_, 0);
}

void IssueTimelineStrip::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no button of its own, so the held buttons are tested instead. A press
    // at x = 100 dragged to 130 gives dx = 30, and dragging back to 90 gives -10.
    if (!(event->buttons() & Qt::LeftButton)) return;
    const double x = event->position().x();
    handlePointer(x, x - pressX_);
}

// Runs for the press and again for each move of the drag. The workspace rule decides between the
// two outcomes: an index into the report's issues means select, no index means seek to the time it
// worked out. Without a report the pointer does nothing.
void IssueTimelineStrip::handlePointer(double x, double dx) {
    const std::optional<ScanReport>& report = vm_.report();
    if (!report) return;
    const workspace::TimelinePress press =
        workspace::timelinePress(report->issues, x, dx, width(), report->mediaInfo.durationSeconds);
    if (press.selectIndex) {
        const QCIssue issue = report->issues[*press.selectIndex];  // a copy: the call may publish a new report
        vm_.selectIssue(issue);
    } else {
        vm_.seek(press.seekSeconds);
    }
}

bool IssueTimelineStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<ScanReport>& report = vm_.report();
        std::optional<std::size_t> under;
        if (report) {
            const std::optional<QCIssue>& selected = vm_.selectedIssue();
            // The selected id is passed along because a selected marker has its own rectangle, and
            // the hit test has to know which one that is.
            under = workspace::markerUnder(report->issues, selected ? std::optional<Uuid>(selected->id) : std::nullopt,
                                           help->pos(), width(), report->mediaInfo.durationSeconds);
        }
        if (under) {
            QToolTip::showText(help->globalPos(), workspace::markerTooltip(report->issues[*under]), this);
        } else {
            // Hiding removes a tip left from a marker the pointer has moved off. Ignoring the
            // event lets Qt offer it to the parent widget.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    // Everything else must reach the base class, which dispatches to the paint and mouse handlers
    // above; without this call none of them would run.
    return QWidget::event(event);
}

// ---- Timeline -------------------------------------------------------------------------

InteractiveIssueTimeline::InteractiveIssueTimeline(LumivaneViewModel& vm, QWidget* parent)
    : QWidget(parent), vm_(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(label(QString::fromUtf8(workspace::kTimelineHeading), LVTheme::font(10, QFont::Bold), this));
    header->addStretch(1);
    // Created empty and filled by refreshHeader(), so it must exist before the call at the end of
    // the constructor.
    range_ = label(QString(), LVTheme::font(10.5, QFont::Normal, LVFontDesign::monospaced), this);
    header->addWidget(range_);
    column->addLayout(header);

    strip_ = new IssueTimelineStrip(vm_, this);
    column->addWidget(strip_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(&vm_, &LumivaneViewModel::reportChanged, this, &InteractiveIssueTimeline::refreshHeader);
    // The signal reports later changes only; this call shows a report that was already loaded when
    // the timeline was built.
    refreshHeader();
}

QString InteractiveIssueTimeline::rangeText() const { return range_->text(); }

void InteractiveIssueTimeline::refreshHeader() {
    const std::optional<ScanReport>& report = vm_.report();
    // Clearing the text when the report goes away keeps an old movie's range from staying in the
    // header.
    range_->setText(report ? workspace::timelineRangeLabel(report->mediaInfo.durationSeconds,
                                                           report->mediaInfo.frameRate)
                           : QString());
}

void InteractiveIssueTimeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::surface());
}

}  // namespace lumivane
