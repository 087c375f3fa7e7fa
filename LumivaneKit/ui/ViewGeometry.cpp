/*
 * Computes where pictures, boxes and times land on screen; the functions hold no state, and
 * timelineSpan gives both time conversions the same positive divisor, so a press maps back to the
 * time drawn there.
 */
#include "LumivaneKit/ui/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumivane::view {

QRectF aspectFitRect(QSizeF picture, const QRectF& area) {
    const double w = picture.width() > 0 ? picture.width() : 1.0;
    const double h = picture.height() > 0 ? picture.height() : 1.0;
    // The limiting side takes the area's size exactly, so edges land on whole points.
    const bool widthLimits = area.width() / w <= area.height() / h;
    const double fittedWidth = widthLimits ? area.width() : w * (area.height() / h);
    const double fittedHeight = widthLimits ? h * (area.width() / w) : area.height();
    return QRectF(area.x() + (area.width() - fittedWidth) / 2.0, area.y() + (area.height() - fittedHeight) / 2.0,
                  fittedWidth, fittedHeight);
}

QRectF mapNormalizedBox(const NormalizedBox& box, const QRectF& fitted) {
    return QRectF(fitted.x() + box.x * fitted.width(), fitted.y() + box.y * fitted.height(),
                  box.width * fitted.width(), box.height * fitted.height());
}

double timelineSpan(double durationSeconds) {
    const double duration = std::isfinite(durationSeconds) ? durationSeconds : 0.0;
    // Zero, negative and non-finite durations end up as 0.1, which keeps timeToX from dividing by
    // zero.
    return std::max(duration, 0.1);
}

double timeToX(double seconds, double durationSeconds, double width) {
    // The result is not clamped: a time past the span lies beyond `width`.
    return seconds / timelineSpan(durationSeconds) * width;
}

double seekTimeForPress(double x, double width, double durationSeconds) {
    const double fraction = std::clamp(x / std::max(width, 1.0), 0.0, 1.0);
    // std::clamp lets a NaN through, so it is turned into the start here.
    return timelineSpan(durationSeconds) * (std::isnan(fraction) ? 0.0 : fraction);
}

}  // namespace lumivane::view
