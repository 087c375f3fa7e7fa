/*
 * Keeps a table of symbol builders, turns a name into a filled outline and paints that outline in
 * one colour. An icon handed to a widget holds just a name and a colour; when it is painted, the
 * name is looked up, its builder runs on first use, and the resulting path is kept for later
 * calls. The path is then scaled from the design square to the target box. The second half holds
 * the geometry helpers: strokes become filled areas there, so they can be united and subtracted
 * like other shapes.
 */
#include "LumivaneKit/ui/LVIcons.h"

#include <QFont>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

#include "LumivaneKit/ui/LVIconShapes.h"

namespace lumivane {
namespace {

struct Entry {
    LVIcons::Builder build;
    std::optional<QPainterPath> cached;
};

// The table is filled from the built-in list on the first call, so a symbol added at start-up
// lands on top of the built-ins and is not overwritten by them. The transparent comparator allows
// lookups by string_view without building a string.
std::map<std::string, Entry, std::less<>>& registry() {
    static std::map<std::string, Entry, std::less<>> entries = [] {
        std::map<std::string, Entry, std::less<>> table;
        for (const auto& [name, build] : detail::builtInIcons()) {
            table[name] = Entry{build, std::nullopt};
        }
        return table;
    }();
    return entries;
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(std::string name, QColor color) : name_(std::move(name)), color_(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        if (mode == QIcon::Disabled) {
            // Multiplies the alpha instead of replacing it: a colour at 0.8 is drawn at 0.28.
            color.setAlphaF(color.alphaF() * 0.35f);
        }
        LVIcons::paint(*painter, rect, name_, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // Allocated in device pixels but painted in logical ones: size 16 × 16 at scale 2 gives 32
        // × 32 pixels, and the device pixel ratio lets the painter still draw into a 16 × 16
        // rectangle.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined content, so it must be cleared before the symbol is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(name_, color_); }
    QString key() const override { return QStringLiteral("LVSymbol"); }

private:
    std::string name_;
    QColor color_;
};

}  // namespace

// The fresh entry also drops a cached outline, so a replaced symbol is rebuilt by its new builder
// on next use.
void LVIcons::add(std::string name, Builder build) { registry()[std::move(name)] = Entry{std::move(build), std::nullopt}; }

bool LVIcons::contains(std::string_view name) { return registry().find(name) != registry().end(); }

std::vector<std::string> LVIcons::names() {
    std::vector<std::string> result;
    for (const auto& entry : registry()) {
        result.push_back(entry.first);
    }
    return result;
}

QPainterPath LVIcons::fallbackPath() {
    using namespace iconshape;
    // Built once with the application font of that moment; later font changes do not reach it.
    // Dashes are 2.0 × 1.6 = 3.2 units long, gaps 2.4.
    static const QPainterPath fallback = [] {
        QPainterPath square;
        square.addRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
        return unite({dashedStrokeOf(square, 1.6, {2.0, 1.5}), text(QStringLiteral("?"), {12, 12.5}, 13)});
    }();
    return fallback;
}

QPainterPath LVIcons::path(std::string_view name) {
    auto found = registry().find(name);
    if (found == registry().end()) {
        return fallbackPath();
    }
    // The result is stored only after the builder returns, so one that throws leaves the cache
    // empty and runs again on the next call.
    if (!found->second.cached) {
        QPainterPath built = found->second.build();
        found->second.cached = built;
    }
    return *found->second.cached;
}

void LVIcons::paint(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color) {
    if (box.isEmpty()) {
        return;
    }
    const double side = std::min(box.width(), box.height());
    const double scale = side / designSize;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Centres the square in the box before scaling, so the offset is in box units: a 48 × 30 box
    // at the origin gives side 30, scale 1.25 and an offset of (9, 0).
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(scale, scale);
    // The outline already contains its stroke widths; a pen would thicken it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path(name));
    painter.restore();
}

QIcon LVIcons::icon(std::string_view name, const QColor& color) {
    // The icon owns the engine. The name is copied because the view may not outlive the icon, and
    // it is looked up at paint time, so it may be registered later.
    return QIcon(new SymbolIconEngine(std::string(name), color));
}

namespace iconshape {

QPainterPath strokeOf(const QPainterPath& path, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    // The raw stroke can overlap itself, which odd-even filling would show as holes; simplifying
    // merges the overlaps.
    QPainterPath result = stroker.createStroke(path).simplified();
    return result;
}

QPainterPath dashedStrokeOf(const QPainterPath& path, double width, const QList<qreal>& pattern) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // Flat caps keep each dash at its pattern length; round caps would eat into the gaps.
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setDashPattern(pattern);
    QPainterPath result = stroker.createStroke(path).simplified();
    return result;
}

QPainterPath line(QPointF from, QPointF to, double width) {
    QPainterPath path(from);
    path.lineTo(to);
    return strokeOf(path, width);
}

QPainterPath polyline(std::initializer_list<QPointF> points, double width, bool closed) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    if (closed) {
        // Closing gives the first point a join like the other corners, where an open line has two
        // caps.
        path.closeSubpath();
    }
    return strokeOf(path, width);
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    // Areas that a self-crossing outline winds around twice stay filled.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath roundedPolygon(std::initializer_list<QPointF> points, double radius) {
    // Shrink the polygon by the radius, then grow it back with round joins.
    const QPolygonF corners(QList<QPointF>{points});
    QPointF centre;
    for (const QPointF& point : corners) {
        centre += point;
    }
    // The mean of the corners; the lower bound of 1 avoids dividing by zero for an empty list.
    centre /= std::max<qsizetype>(corners.size(), 1);
    QPolygonF inner;
    for (const QPointF& point : corners) {
        const QPointF toCentre = centre - point;
        const double length = std::hypot(toCentre.x(), toCentre.y());
        // Each corner moves 1.6 radii towards the centre. For a square with radius 1 that is 1.13
        // inwards on each axis, and the stroke below grows it back by 1. Keep 1.6 radii below the
        // distance to the centre, or the corner passes it.
        inner << (length > 0 ? point + toCentre * (radius * 1.6 / length) : point);
    }
    QPainterPath core;
    core.addPolygon(inner);
    core.closeSubpath();
    QPainterPath result = core.united(strokeOf(core, radius * 2));
    return result;
}

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath ring(QPointF centre, double radius, double width) {
    // The width is centred on the radius: radius 8 and width 2 leave the area between 7 and 9.
    return circle(centre, radius + width / 2).subtracted(circle(centre, radius - width / 2));
}

QPainterPath roundRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath roundRectOutline(const QRectF& rect, double radius, double width) {
    const double half = width / 2;
    // Both corner radii shift by half the width, so the curves stay concentric: radius 3 and width
    // 2 give 4 outside and 2 inside. A radius below half the width gives square inner corners.
    return roundRect(rect.adjusted(-half, -half, half, half), radius + half)
        .subtracted(roundRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
}

QPainterPath arc(QPointF centre, double radius, double startDegrees, double sweepDegrees, double width) {
    const QRectF box(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
    QPainterPath path;
    // Without this move, arcTo would first draw a line from the origin to the start of the arc.
    path.arcMoveTo(box, startDegrees);
    path.arcTo(box, startDegrees, sweepDegrees);
    return strokeOf(path, width);
}

QPainterPath text(const QString& content, QPointF centre, double height) {
    QFont font = QGuiApplication::font();
    // Outlined large and scaled down afterwards, so the result depends on the measured ink and not
    // on the application font's size.
    font.setPixelSize(100);
    font.setWeight(QFont::Bold);
    QPainterPath path;
    path.addText(0, 0, font, content);
    const QRectF bounds = path.boundingRect();
    if (bounds.isEmpty()) {
        return {};
    }
    const double factor = height / std::max(bounds.height(), 1.0);
    QTransform transform;
    // The transform added last applies first: the ink centre moves to the origin, is scaled there,
    // then goes to the target. Ink 70 high with a requested height of 14 is scaled by 0.2.
    transform.translate(centre.x(), centre.y());
    transform.scale(factor, factor);
    transform.translate(-bounds.center().x(), -bounds.center().y());
    QPainterPath result = transform.map(path);
    result.setFillRule(Qt::WindingFill);
    return result;
}

QPainterPath scaled(const QPainterPath& path, double factor, QPointF centre) {
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.scale(factor, factor);
    transform.translate(-centre.x(), -centre.y());
    return transform.map(path);
}

QPainterPath translated(const QPainterPath& path, double dx, double dy) { return path.translated(dx, dy); }

QPainterPath rotated(const QPainterPath& path, double degrees, QPointF centre) {
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    // With y pointing down, positive degrees turn clockwise on screen, the opposite of arc().
    transform.rotate(degrees);
    transform.translate(-centre.x(), -centre.y());
    return transform.map(path);
}

QPainterPath knockout(const QPainterPath& base, const QPainterPath& cut) {
    QPainterPath result = base.subtracted(cut);
    return result;
}

QPainterPath withBadge(const QPainterPath& base, const QPainterPath& badge, double gap) {
    // The pen straddles the badge's outline, so twice the gap is needed to reach one gap outwards.
    // Uniting with the badge clears its interior too.
    const QPainterPath clearance = badge.united(strokeOf(badge, gap * 2));
    QPainterPath result = base.subtracted(clearance).united(badge);
    return result;
}

QPainterPath unite(std::initializer_list<QPainterPath> parts) {
    QPainterPath result;
    for (const QPainterPath& part : parts) {
        // A union keeps overlaps filled, where merely appending paths could make them cancel out
        // under odd-even filling.
        result = result.united(part);
    }
    return result;
}

QPainterPath exclamation(QPointF top, double height, double width) {
    const double dot = width * 0.62;
    // Leaves room for the dot: with height 10 and width 2, the bar's round cap ends at 7.2 and the
    // dot spans 7.52 to 10. The upper cap rises 1 above the top point. Height must exceed 1.9
    // widths.
    const QPointF barEnd(top.x(), top.y() + height - width * 1.9);
    return line(top, barEnd, width).united(circle({top.x(), top.y() + height - dot}, dot));
}

QPainterPath checkmark(QPointF centre, double size, double width) {
    // The points lie on a grid of 10 units: size 5 halves the offsets, while the stroke width
    // stays as given.
    const double s = size / 10.0;
    return polyline({{centre.x() - 4.2 * s, centre.y() + 0.3 * s},
                     {centre.x() - 1.2 * s, centre.y() + 3.3 * s},
                     {centre.x() + 4.4 * s, centre.y() - 3.4 * s}},
                    width);
}

QPainterPath plus(QPointF centre, double size, double width) {
    // Round caps add half the width at each end, so size 8 with width 2 measures 10 across.
    const double h = size / 2;
    return line({centre.x() - h, centre.y()}, {centre.x() + h, centre.y()}, width)
        .united(line({centre.x(), centre.y() - h}, {centre.x(), centre.y() + h}, width));
}

QPainterPath bolt(const QRectF& box) {
    // Maps fractions of the box to points, so the bolt stretches with it; the corner radius stays
    // at 0.35 units.
    auto at = [&](double x, double y) { return QPointF(box.x() + x * box.width(), box.y() + y * box.height()); };
    return roundedPolygon({at(0.62, 0.0), at(0.05, 0.58), at(0.45, 0.58), at(0.36, 1.0), at(0.95, 0.4),
                           at(0.55, 0.4)},
                          0.35);
}

QPainterPath playTriangle(const QRectF& box) {
    return roundedPolygon({box.topLeft(), {box.right(), box.center().y()}, box.bottomLeft()}, box.width() * 0.08);
}

QPainterPath gear(QPointF centre, double radius) {
    QPainterPath teeth = circle(centre, radius * 0.74);
    for (int tooth = 0; tooth < 8; ++tooth) {
        QPainterPath bar;
        bar.addRect(QRectF(centre.x() - radius * 0.2, centre.y() - radius, radius * 0.4, radius * 2));
        teeth = teeth.united(rotated(bar, tooth * 22.5, centre));
    }
    // The hole is cut last because every bar crosses the centre and would fill it again.
    return knockout(teeth, circle(centre, radius * 0.32));
}

QPainterPath sparkle(QPointF centre, double radius) {
    const double x = centre.x();
    const double y = centre.y();
    // Control points close to the centre pull the sides in: for radius 10 they sit 1.2 off each
    // axis, and each curve's midpoint is 3.1 off.
    const double pull = radius * 0.12;
    QPainterPath path({x, y - radius});
    path.quadTo({x + pull, y - pull}, {x + radius, y});
    path.quadTo({x + pull, y + pull}, {x, y + radius});
    path.quadTo({x - pull, y + pull}, {x - radius, y});
    path.quadTo({x - pull, y - pull}, {x, y - radius});
    path.closeSubpath();
    return path;
}

QPainterPath warningTriangle(QPointF centre, double size) {
    // Makes the sides nearly equal: size 10 gives height 8.7 and slanted sides of about 10.03.
    const double h = size * 0.87;
    const QPainterPath shape = roundedPolygon({{centre.x(), centre.y() - h * 0.58},
                                               {centre.x() + size / 2, centre.y() + h * 0.42},
                                               {centre.x() - size / 2, centre.y() + h * 0.42}},
                                              size * 0.07);
    return knockout(shape, exclamation({centre.x(), centre.y() - h * 0.2}, h * 0.52, size * 0.14));
}

QPainterPath exclamationDisc(QPointF centre, double radius) {
    // For radius 10 the mark's ink runs from 7 above the centre, cap included, to 5.7 below it.
    return knockout(circle(centre, radius),
                    exclamation({centre.x(), centre.y() - radius * 0.55}, radius * 1.12, radius * 0.3));
}

}  // namespace iconshape
}  // namespace lumivane
