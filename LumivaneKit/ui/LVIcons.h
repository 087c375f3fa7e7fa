#pragma once
// Symbol images by name. Every symbol is our own drawing: a filled outline in a 24 × 24
// design box, scaled to where it is drawn and filled in one colour. Names follow the
// symbol names the views use ("folder.badge.plus", "checkmark.seal.fill", ...); an
// unknown name draws a visible fallback (a dashed square with a question mark) instead
// of nothing.
//
// Adding a symbol: add one entry to the table in LVIconDrawings.cpp, built from the
// shape helpers of LVIconShapes.h, or call LVIcons::add at start-up.
//
// Main thread only (the registry and its cache are not locked).

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace lumivane {

class LVIcons {
public:
    LVIcons() = delete;

    /// Builds a symbol's outline in the 24 × 24 design box (origin top-left).
    using Builder = std::function<QPainterPath()>;

    static constexpr double designSize = 24.0;

    /// Registers a symbol, replacing one of the same name.
    static void add(std::string name, Builder build);
    static bool contains(std::string_view name);
    /// Every registered name, sorted.
    static std::vector<std::string> names();

    /// The outline of `name` in the design box; the fallback outline for an unknown name.
    static QPainterPath path(std::string_view name);
    /// The fallback outline drawn for names without a drawing.
    static QPainterPath fallbackPath();

    /// Fills the symbol into `box` (aspect kept, centred) in `color`.
    static void paint(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color);
    /// A scalable icon of the symbol in `color` (disabled: at reduced opacity), for buttons and menus.
    static QIcon icon(std::string_view name, const QColor& color);

    /// The side of the square a symbol takes beside text of `points` logical pixels.
    static double symbolSide(double points) { return points * 1.2; }
};

}  // namespace lumivane
