#pragma once
// Shape helpers for the symbol drawings of LVIcons: everything returns a filled outline in
// the 24 × 24 design box, so strokes, cut-outs and badges combine with path operations.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/ui/LVIcons.h"

namespace lumivane::iconshape {

/// The usual stroke width of outline symbols.
inline constexpr double stroke = 1.9;

/// The filled area of `path` drawn with a pen of `width` (round caps and joins unless told).
QPainterPath strokeOf(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::RoundCap,
                      Qt::PenJoinStyle join = Qt::RoundJoin);
/// As strokeOf, with a dash pattern in multiples of the width.
QPainterPath dashedStrokeOf(const QPainterPath& path, double width, const QList<qreal>& pattern);

QPainterPath line(QPointF from, QPointF to, double width = stroke);
QPainterPath polyline(std::initializer_list<QPointF> points, double width = stroke, bool closed = false);
QPainterPath polygon(std::initializer_list<QPointF> points);
/// A filled polygon with its corners rounded by `radius`.
QPainterPath roundedPolygon(std::initializer_list<QPointF> points, double radius);
QPainterPath circle(QPointF centre, double radius);
QPainterPath ring(QPointF centre, double radius, double width = stroke);
QPainterPath roundRect(const QRectF& rect, double radius);
QPainterPath roundRectOutline(const QRectF& rect, double radius, double width = stroke);
/// An arc of `radius` around `centre` from `startDegrees` over `sweepDegrees`
/// (counter-clockwise positive, 0 at three o'clock), stroked.
QPainterPath arc(QPointF centre, double radius, double startDegrees, double sweepDegrees, double width = stroke);
/// Text outlined in the application font (bold), centred on `centre`, its ink `height` tall.
QPainterPath text(const QString& text, QPointF centre, double height);

/// `path` scaled by `factor` about `centre`.
QPainterPath scaled(const QPainterPath& path, double factor, QPointF centre = {12, 12});
QPainterPath translated(const QPainterPath& path, double dx, double dy);
QPainterPath rotated(const QPainterPath& path, double degrees, QPointF centre = {12, 12});

/// `base` with `cut` removed.
QPainterPath knockout(const QPainterPath& base, const QPainterPath& cut);
/// `base` with room cleared around `badge` (its outline grown by `gap`), then the badge added.
QPainterPath withBadge(const QPainterPath& base, const QPainterPath& badge, double gap = 1.6);
QPainterPath unite(std::initializer_list<QPainterPath> parts);

// Glyphs used inside several symbols.
/// An exclamation mark: a bar from `top` down `height`, then a dot below it.
QPainterPath exclamation(QPointF top, double height, double width = 2.2);
QPainterPath checkmark(QPointF centre, double size, double width = 2.4);
QPainterPath plus(QPointF centre, double size, double width = stroke);
/// A lightning bolt filling `box`.
QPainterPath bolt(const QRectF& box);
QPainterPath playTriangle(const QRectF& box);
QPainterPath gear(QPointF centre, double radius);
/// A four-pointed star with concave sides.
QPainterPath sparkle(QPointF centre, double radius);
/// A triangle warning badge with its exclamation mark cut out.
QPainterPath warningTriangle(QPointF centre, double size);
/// A round badge with its exclamation mark cut out.
QPainterPath exclamationDisc(QPointF centre, double radius);

}  // namespace lumivane::iconshape

namespace lumivane::detail {
/// The symbols the program ships with, name and builder.
const std::vector<std::pair<std::string, LVIcons::Builder>>& builtInIcons();
}  // namespace lumivane::detail
