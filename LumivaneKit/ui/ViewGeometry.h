#pragma once
// The two drawing conventions every picture and timeline view shares, as pure functions:
// fitting a picture into an area with its aspect kept, and mapping times to positions along
// a strip or graph (and a press back to a time). Views only paint what these return.

#include <QRectF>
#include <QSizeF>

#include "LumivaneKit/model/Finding.h"

namespace lumivane::view {

/// The rectangle a picture of `picture` pixels takes in `area`: w × s by h × s with
/// s = min(W / w, H / h), centred. A picture side that is not positive counts as 1.
QRectF aspectFitRect(QSizeF picture, const QRectF& area);

/// A picture-relative box (origin top-left, 0 to 1) placed on the fitted picture `fitted`.
QRectF mapNormalizedBox(const NormalizedBox& box, const QRectF& fitted);

/// The duration a strip or graph spans: the movie's duration, at least 0.1 s
/// (a duration that is not a finite number counts as 0).
double timelineSpan(double durationSeconds);

/// Where time `seconds` lies along a strip `width` wide: seconds / span × width.
double timeToX(double seconds, double durationSeconds, double width);

/// The time a press at `x` on a strip `width` wide seeks to:
/// span × clamp(x / max(width, 1), 0, 1).
double seekTimeForPress(double x, double width, double durationSeconds);

}  // namespace lumivane::view
