/*
 * Paints one of three contents, chosen by diffview::monitorContent() from the heatmap switch and
 * from which images exist, on a black rounded plate with a thin outline. The pointer handlers
 * neither paint nor store anything: moveDivider() writes a split position to the view model, whose
 * change signal asks for the repaint that shows the new divider.
 */
#include "LumivaneKit/ui/RevisionDiffMonitor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/RevisionDiffRules.h"
#include "LumivaneKit/ui/ViewGeometry.h"

namespace lumivane {

RevisionDiffMonitor::RevisionDiffMonitor(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    setCursor(Qt::SplitHCursor);
    const auto redraw = [this] { update(); };
    connect(&vm_, &LumivaneViewModel::diffFrameAChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::diffFrameBChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::diffHeatmapChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::diffSplitPositionChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::showDiffHeatmapChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::diffReportChanged, this, redraw);
}

void RevisionDiffMonitor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(shape, Qt::black);

    painter.save();
    painter.setClipPath(shape);
    const QImage& frameA = vm_.diffFrameA();
    const QImage& frameB = vm_.diffFrameB();
    const QImage& heatmap = vm_.diffHeatmap();
    // The branches below draw without testing for null images again, so they rely on this choice.
    switch (diffview::monitorContent(vm_.showDiffHeatmap(), !heatmap.isNull(), !frameA.isNull(), !frameB.isNull())) {
        case diffview::MonitorContent::heatmap:
            painter.drawImage(view::aspectFitRect(heatmap.size(), bounds), heatmap);
            break;
        case diffview::MonitorContent::wipe: {
            const diffview::WipeGeometry wipe =
                diffview::wipeGeometry(frameA.size(), bounds.size(), vm_.diffSplitPosition());
            // B takes A's fitted rectangle whatever its own size; A covers the left part.
            painter.drawImage(wipe.fitted, frameB);
            painter.save();
            // IntersectClip narrows the rounded clip set above; replacing it would let A's corners
            // reach past the plate. The inner save and restore end this clip before the divider
            // and badges are drawn.
            painter.setClipRect(wipe.frameAClip, Qt::IntersectClip);
            painter.drawImage(wipe.fitted, frameA);
            painter.restore();
            painter.setPen(QPen(Qt::white, dividerWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(wipe.divider);
            if (const auto& report = vm_.diffReport()) {
                const QString left = diffview::versionABadgeText(*report);
                const QString right = diffview::versionBBadgeText(*report);
                const QPointF top = wipe.fitted.topLeft() + QPointF(badgeInset, badgeInset);
                LVPillBadge::paint(painter, top, left, LVTheme::warning(), std::nullopt);
                // The right badge is placed by its left edge, so its width is measured first: with
                // the picture's right edge at 900 and a badge 120 wide, x is 900 - 10 - 120 = 770.
                const double rightWidth = LVPillBadge::layout(right, false).size.width();
                LVPillBadge::paint(painter, QPointF(wipe.fitted.right() - badgeInset - rightWidth, top.y()), right,
                                   LVTheme::accent(), std::nullopt);
            }
            break;
        }
        case diffview::MonitorContent::placeholder:
            painter.setFont(LVTheme::font(12));
            painter.setPen(LVTheme::secondaryText());
            painter.drawText(bounds, Qt::AlignCenter | Qt::TextWordWrap, diffview::placeholderText());
            break;
    }
    painter.restore();

    // The hairline outline: its inner half shows, like the clipped stroke of a card.
    QPainterPath outline;
    // The path runs half a unit inside the plate, and its radius shrinks by the same 0.5 to 9.5,
    // so both curves keep the same centre.
    outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(LVTheme::border(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void RevisionDiffMonitor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    moveDivider(event->position().x());
}

void RevisionDiffMonitor::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no single button, so the held ones are tested with buttons(); a drag
    // without the left button goes to the base class.
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    moveDivider(event->position().x());
}

// Measures x against the whole widget's width, not the picture's. Qt keeps sending moves to the
// widget that took the press, so during a drag x can be negative or larger than width().
void RevisionDiffMonitor::moveDivider(double x) { vm_.setDiffSplitPosition(diffview::splitForPointer(x, width())); }

}  // namespace lumivane
