/*
 * Measures and draws a rounded label with an optional symbol before its text, either as a widget
 * or directly into another view's painter. One layout calculation serves both the size hint and
 * the drawing, so the space requested matches what is painted. The widget only stores text, colour
 * and symbol name; its paint event passes them to the static paint routine, which keeps no state
 * and restores the painter afterwards.
 */
#include "LumivaneKit/ui/LVPillBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVTheme.h"

namespace lumivane {
namespace {

constexpr double horizontalPadding = 8.0;
constexpr double verticalPadding = 3.5;
constexpr double iconGap = 4.0;
constexpr double cornerRadius = 6.0;

}  // namespace

LVPillBadge::LVPillBadge(QString text, QColor color, std::optional<QString> icon, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color)), icon_(std::move(icon)) {
    // The badge neither stretches nor shrinks in a layout; it keeps its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LVPillBadge::set(QString text, QColor color, std::optional<QString> icon) {
    text_ = std::move(text);
    color_ = std::move(color);
    icon_ = std::move(icon);
    // The new content may have another size, so the parent layout is told before the repaint is
    // requested.
    updateGeometry();
    update();
}

QFont LVPillBadge::textFont() { return LVTheme::font(11, QFont::DemiBold, LVFontDesign::rounded); }

LVPillBadge::Layout LVPillBadge::layout(const QString& text, bool hasIcon) {
    const QFontMetricsF metrics(textFont());
    // The font's line height is used, not the ink height, so badges stay equally tall whatever
    // letters they hold.
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    const double iconSide = hasIcon ? LVIcons::symbolSide(iconPoints) : 0.0;
    const double rowWidth = textSize.width() + (hasIcon ? iconSide + iconGap : 0.0);
    // The taller part sets the row and the other is centred in it. Text of 30 × 14 with a 12-unit
    // symbol gives a row of 46 × 14, a badge of 62 × 21, the symbol at (8, 4.5) and the text at
    // (24, 3.5).
    const double rowHeight = std::max(textSize.height(), iconSide);

    Layout result;
    result.size = QSizeF(rowWidth + 2 * horizontalPadding, rowHeight + 2 * verticalPadding);
    double x = horizontalPadding;
    if (hasIcon) {
        result.icon = QRectF(x, verticalPadding + (rowHeight - iconSide) / 2, iconSide, iconSide);
        x += iconSide + iconGap;
    }
    result.text = QRectF(x, verticalPadding + (rowHeight - textSize.height()) / 2, textSize.width(), textSize.height());
    return result;
}

void LVPillBadge::paint(QPainter& painter, QPointF origin, const QString& text, const QColor& color,
                        const std::optional<QString>& icon) {
    const Layout parts = layout(text, icon.has_value());
    const QRectF bounds(origin, parts.size);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Intersecting keeps a clip the caller has already set; the restore below brings it back.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, LVTheme::withOpacity(color, 0.16));
    // Set exactly when a symbol name was passed, so reading the name here is valid.
    if (parts.icon) {
        LVIcons::paint(painter, parts.icon->translated(origin), icon->toStdString(), color);
    }
    painter.setFont(textFont());
    painter.setPen(color);
    painter.drawText(parts.text.translated(origin), Qt::AlignCenter, text);
    // The clip keeps only the inner half of the 1 pt outline.
    QPen outline(LVTheme::withOpacity(color, 0.35), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

QSize LVPillBadge::sizeHint() const {
    const QSizeF size = layout(text_, icon_.has_value()).size;
    // Rounded up so that fractional text widths are not cut off: 46.2 becomes 47.
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void LVPillBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF size = layout(text_, icon_.has_value()).size;
    // Centres the badge in whatever the widget has left over, such as 0.4 on each side after
    // rounding 46.2 up to 47.
    paint(painter, QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), text_, color_, icon_);
}

}  // namespace lumivane
