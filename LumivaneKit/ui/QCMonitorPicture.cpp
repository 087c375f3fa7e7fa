/*
 * Paints the monitor in layers: black, the picture or the spinner, the regions, the finding's box,
 * the pills, and the border last. Change signals and the show event lead to refresh(), which
 * starts or stops the spinner and asks for a repaint; paintEvent() then gathers a fresh scene and
 * draws it, so no copy of the scene can grow stale. A second path runs the other way:
 * reportSurfaceSize() gives the player its target size when the widget is resized or shown, or
 * when the report changes.
 */
#include "LumivaneKit/ui/QCMonitorPicture.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ViewGeometry.h"
#include "LumivaneKit/ui/WorkspaceRules.h"

namespace lumivane {
namespace {

constexpr double kCornerRadius = 10.0;
constexpr double kRegionStroke = 1.2;
constexpr double kBoxStroke = 2.5;
constexpr double kPillInset = 10.0;
constexpr double kPillGap = 8.0;
constexpr double kLabelInset = 4.0;
constexpr int kSpinnerSpokes = 12;

/// Text on a rounded, filled plate centred on `centre`, moved inside `bounds` when it would
/// reach past them and shortened with "…" when it is wider than they are.
void paintTag(QPainter& painter, QPointF centre, const QString& text, const QFont& font, const QColor& ink,
              const QColor& plate, QMarginsF padding, double radius, const QRectF& bounds) {
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + padding.left() + padding.right(),
                      metrics.height() + padding.top() + padding.bottom());
    const QRectF placed = workspace::placeLabelPlate(centre, size, bounds);
    QPainterPath shape;
    shape.addRoundedRect(placed, radius, radius);
    painter.fillPath(shape, plate);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF textArea = placed.marginsRemoved(padding);
    painter.drawText(textArea, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, textArea.width()));
}

void paintRegions(QPainter& painter, const workspace::MonitorScene& scene, const QRectF& labelBounds) {
    const QColor warning = LVTheme::warning();
    QPen outline(LVTheme::withOpacity(warning, 0.75), kRegionStroke, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // 5.0 / 1.2 is about 4.17 pen widths, which draws a dash 5 units long; 4.0 / 1.2 gives a gap
    // of 4 units.
    outline.setDashPattern({5.0 / kRegionStroke, 4.0 / kRegionStroke});  // in units of the pen width
    outline.setMiterLimit(10);
    const QFont labelFont = LVTheme::font(9, QFont::Bold, LVFontDesign::monospaced);
    for (const workspace::MonitorRegion& region : scene.regions) {
        painter.fillRect(region.rect, LVTheme::withOpacity(warning, scene.regionFillOpacity));
        // The outline lies inside the region's edge.
        const double inset = kRegionStroke / 2;
        const QRectF inner = region.rect.adjusted(inset, inset, -inset, -inset);
        // Half the stroke, 0.6, goes off every side, so a region 1.2 or less in width or height
        // has no room for an outline and shows just its fill and its label, if it has one.
        if (inner.width() > 0 && inner.height() > 0) {
            painter.setPen(outline);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(inner);
        }
        if (region.label) {
            paintTag(painter, region.rect.center(), *region.label, labelFont, warning,
                     QColor::fromRgbF(0, 0, 0, 0.65f), QMarginsF(4, 4, 4, 4), 3, labelBounds);
        }
    }
}

void paintFindingBox(QPainter& painter, const workspace::MonitorFindingBox& box, const QRectF& labelBounds) {
    const QColor color = LVTheme::color(box.severity);
    painter.fillRect(box.rect, LVTheme::withOpacity(color, 0.14));
    QPen stroke(color, kBoxStroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    stroke.setMiterLimit(10);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the rectangle's edge, so 1.25 of its 2.5 lies outside the box,
    // unlike the regions' inset outline.
    painter.drawRect(box.rect);
    paintTag(painter, box.labelCentre, box.label, LVTheme::font(10, QFont::Bold, LVFontDesign::monospaced),
             Qt::white, color, QMarginsF(6, 2, 6, 2), 4, labelBounds);
}

void paintSpinner(QPainter& painter, QPointF centre, int step) {
    const double inner = 6, outer = 12;
    for (int i = 0; i < kSpinnerSpokes; ++i) {
        // Spoke i stands at i * 30 degrees. With y growing downwards, (sin, -cos) puts spoke 0 at
        // the top and goes clockwise: spoke 3, at 90 degrees, points right.
        const double angle = (i * 360.0 / kSpinnerSpokes) * M_PI / 180.0;
        // The spoke at `step` is brightest; the ones behind it fade out.
        const int age = (step - i + kSpinnerSpokes) % kSpinnerSpokes;
        // Adding the spoke count keeps the remainder from going negative: at step 2, spoke 11 has
        // age (2 - 11 + 12) % 12 = 3 and opacity 1.0 - 3 * 0.07 = 0.79. The oldest spoke, age 11,
        // still has 0.23.
        QPen pen(LVTheme::withOpacity(LVTheme::secondaryText(), 1.0 - age * 0.07), 2.4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(centre + QPointF(std::sin(angle) * inner, -std::cos(angle) * inner),
                         centre + QPointF(std::sin(angle) * outer, -std::cos(angle) * outer));
    }
}

// Wraps the frame's pixels without copying them, so the frame must outlive the returned QImage.
// The stride is passed because QImage would otherwise assume rows padded to 32 bits.
QImage viewOf(const RgbImage& frame) {
    return QImage(frame.pixels.data(), frame.width, frame.height, static_cast<qsizetype>(frame.stride()),
                  QImage::Format_RGB888);
}

}  // namespace

QCMonitorPicture::QCMonitorPicture(LumivaneViewModel& vm, AuditionPlayerController& audition, QWidget* parent)
    : QWidget(parent), vm_(vm), audition_(audition) {
    // The corners outside the rounded shape are not painted, so the widget must not claim to cover
    // its whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Twelve steps of 80 ms make one turn in 960 ms.
    spinnerTimer_.setInterval(80);
    connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
        spinnerStep_ = (spinnerStep_ + 1) % kSpinnerSpokes;
        update();
    });

    const auto changed = [this] { refresh(); };
    // The media size in the report goes into the picture's rectangle, so the player needs a new
    // target size even though the widget was not resized.
    connect(&vm_, &LumivaneViewModel::reportChanged, this, [this] {
        reportSurfaceSize();
        refresh();
    });
    connect(&vm_, &LumivaneViewModel::currentFrameImageChanged, this, changed);
    connect(&vm_, &LumivaneViewModel::currentTimeSecondsChanged, this, changed);
    connect(&vm_, &LumivaneViewModel::selectedIssueChanged, this, changed);
    connect(&vm_, &LumivaneViewModel::activeSafeZoneOverlayChanged, this, changed);
    connect(&audition_, &AuditionPlayerController::isPlayingChanged, this, changed);
    connect(&audition_, &AuditionPlayerController::playbackRateChanged, this, changed);
    connect(&audition_, &AuditionPlayerController::auditionRangeLabelChanged, this, changed);
    connect(&audition_, &AuditionPlayerController::isMonoSpeakerModeChanged, this, changed);
    connect(audition_.player(), &AuditionPlayer::frameChanged, this, [this] {
        if (audition_.isPlaying()) update();
    });
    refresh();
}

workspace::MonitorScene QCMonitorPicture::scene() const {
    workspace::MonitorInputs in;
    in.playing = audition_.isPlaying();
    in.area = QSizeF(size());
    if (const std::optional<ScanReport>& report = vm_.report()) {
        in.mediaWidth = report->mediaInfo.width;
        in.mediaHeight = report->mediaInfo.height;
    }
    const QImage& frame = vm_.currentFrameImage();
    if (!frame.isNull()) in.frameSize = frame.size();
    in.overlay = vm_.activeSafeZoneOverlay();
    in.selectedIssue = vm_.selectedIssue();
    in.playheadSeconds = vm_.currentTimeSeconds();
    return workspace::composeMonitorScene(in);
}

void QCMonitorPicture::refresh() {
    // The spinner turns only while it can be seen.
    const bool decoding = isVisible() && !audition_.isPlaying() && vm_.currentFrameImage().isNull();
    // start() on a running timer begins its interval again, so refreshes arriving faster than
    // every 80 ms would hold the spinner still.
    if (decoding && !spinnerTimer_.isActive()) spinnerTimer_.start();
    if (!decoding) spinnerTimer_.stop();
    update();
}

void QCMonitorPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF area(rect());
    QPainterPath frameShape;
    frameShape.addRoundedRect(area, kCornerRadius, kCornerRadius);
    painter.setClipPath(frameShape);
    painter.fillRect(area, Qt::black);

    const workspace::MonitorScene scene = this->scene();
    switch (scene.picture) {
        case workspace::MonitorScene::Picture::live: {
            const ImageRef frame = audition_.player()->currentFrame();
            // Until the player has a picture with pixels, the black fill stays.
            if (frame && !frame->empty()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                // The picture keeps its own shape inside R; `frame` holds the pixels until drawn.
                painter.drawImage(view::aspectFitRect(QSizeF(frame->width, frame->height), scene.pictureRect),
                                  viewOf(*frame));
            }
            break;
        }
        case workspace::MonitorScene::Picture::still:
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(scene.pictureRect, vm_.currentFrameImage());
            break;
        case workspace::MonitorScene::Picture::decoding: {
            const QFont font = LVTheme::font(13);
            const double textHeight = QFontMetricsF(font).height();
            const QPointF centre = area.center();
            // With a text height of 16 the spinner's centre lies 12 above the middle, so its
            // lowest spoke ends about at the middle, and the text starts 12 below it.
            paintSpinner(painter, centre - QPointF(0, textHeight / 2 + 4), spinnerStep_);
            painter.setFont(font);
            painter.setPen(LVTheme::secondaryText());
            painter.drawText(QRectF(area.x(), centre.y() + 12, area.width(), textHeight), Qt::AlignCenter,
                             QString::fromUtf8(workspace::kDecodingText));
            break;
        }
    }

    // Labels keep clear of the rounded edge of the area.
    const QRectF labelBounds = area.adjusted(kLabelInset, kLabelInset, -kLabelInset, -kLabelInset);
    paintRegions(painter, scene, labelBounds);
    if (scene.box) paintFindingBox(painter, *scene.box, labelBounds);

    if (scene.showsPills) {
        QPointF origin(kPillInset, kPillInset);
        const QString playing = workspace::playingPillText(audition_.playbackRate(), audition_.auditionRangeLabel());
        LVPillBadge::paint(painter, origin, playing, LVTheme::accent(), QStringLiteral("play.fill"));
        if (audition_.isMonoSpeakerMode()) {
            // The mono pill starts where the playing pill ends plus the gap: a playing pill 90
            // wide puts it at 10 + 90 + 8 = 108.
            origin.rx() += LVPillBadge::layout(playing, true).size.width() + kPillGap;
            LVPillBadge::paint(painter, origin, QString::fromUtf8(workspace::kMonoPillText), LVTheme::warning(),
                               QStringLiteral("iphone"));
        }
    }

    painter.setClipping(false);
    painter.setPen(QPen(LVTheme::border(), 1.0));
    painter.setBrush(Qt::NoBrush);
    QPainterPath border;
    // Moved in by half the pen width, the 1-wide line ends at the widget's edge instead of being
    // cut in half there.
    border.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.drawPath(border);
}

void QCMonitorPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportSurfaceSize();
}

void QCMonitorPicture::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reportSurfaceSize();
    // While the widget is hidden, refresh() does not start the spinner for a missing frame, so it
    // gets its chance to start here.
    refresh();
}

void QCMonitorPicture::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // No ticks are needed out of sight; showEvent() starts the timer again through refresh() if
    // the spinner is still wanted.
    spinnerTimer_.stop();
}

void QCMonitorPicture::reportSurfaceSize() {
    const std::optional<ScanReport>& report = vm_.report();
    const QRectF fitted = workspace::monitorPictureRect(
        workspace::liveSourceSize(report ? report->mediaInfo.width : 0, report ? report->mediaInfo.height : 0),
        QRectF(rect()));
    const qreal ratio = devicePixelRatioF();
    // The size is in device pixels: a fitted picture of 800 x 450 at ratio 2 asks for 1600 x 900.
    // expandedTo() keeps both sides at 1 or more, for a widget with no area yet.
    audition_.player()->setSurfaceSize(
        QSize(qRound(fitted.width() * ratio), qRound(fitted.height() * ratio)).expandedTo(QSize(1, 1)));
}

}  // namespace lumivane
