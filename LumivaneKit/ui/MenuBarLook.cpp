/*
 * Builds the status item's look as two callbacks, one turning a symbol name into an icon and one
 * painting the drop window into the area it is given. Neither captures anything, so the look stays
 * usable after this call returns.
 */
#include "LumivaneKit/ui/MenuBarLook.h"

#include <QPainter>
#include <QPainterPath>

#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVTheme.h"

namespace lumivane {
namespace {

const QColor& statusIconColor() {
    static const QColor color(0xF2, 0xF2, 0xF2);
    return color;
}

}  // namespace

StatusItemLook menuBarLook() {
    StatusItemLook look;
    look.icon = [](const QString& symbol) { return LVIcons::icon(symbol.toStdString(), statusIconColor()); };
    look.paintDropWindow = [](QPainter& painter, const QRectF& area, const QString& symbol, bool dragAccepted) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The one-pixel inset keeps the outline, which straddles its path, inside the area.
        const QRectF box = area.adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        painter.fillPath(shape, dragAccepted ? LVTheme::withOpacity(LVTheme::accent(), 0.35) : LVTheme::elevated());
        painter.setPen(QPen(dragAccepted ? LVTheme::accent() : LVTheme::border(), 1.0));
        painter.drawPath(shape);
        const double iconSide = 24;
        // Centres the icon: in an area 64 wide it starts (64 - 24) / 2 = 20 in.
        LVIcons::paint(painter,
                       QRectF(area.x() + (area.width() - iconSide) / 2, area.y() + (area.height() - iconSide) / 2,
                              iconSide, iconSide),
                       symbol.toStdString(), statusIconColor());
    };
    return look;
}

}  // namespace lumivane
