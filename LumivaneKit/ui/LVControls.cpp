/*
 * Draws a small set of widgets by hand with QPainter instead of leaving their look to the desktop
 * style. Setters store a value and request a repaint, and those that can change the button's size
 * also tell the layout. The button's size calculation and its painting share the same font and
 * symbol measurements, so a change to spacing has to be made in both. Colours come from the theme
 * or the caller, and symbols go through the icon painter. Two free functions at the end set up
 * text labels and draw layered shadows.
 */
#include "LumivaneKit/ui/LVControls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVTheme.h"

namespace lumivane {
namespace {

constexpr double iconGap = 5.0;

double pointsFor(LVButton::ControlSize size) {
    switch (size) {
        case LVButton::ControlSize::mini: return 9.5;
        case LVButton::ControlSize::small: return 11.0;
        case LVButton::ControlSize::regular: return 13.0;
    }
    // Reached only if the value matches none of the enumerators; the regular size is the fallback,
    // as in paddingFor.
    return 13.0;
}

QMarginsF paddingFor(LVButton::ControlSize size) {
    switch (size) {
        case LVButton::ControlSize::mini: return {6, 2, 6, 2};
        case LVButton::ControlSize::small: return {8, 3.5, 8, 3.5};
        case LVButton::ControlSize::regular: return {11, 5, 11, 5};
    }
    return {11, 5, 11, 5};
}

}  // namespace

// The fixed size policy makes a layout give the button exactly its sizeHint. WA_Hover makes Qt
// repaint the button as the pointer enters or leaves.
LVButton::LVButton(const QString& title, std::optional<QString> icon, Style style, ControlSize size, QWidget* parent)
    : QAbstractButton(parent), style_(style), size_(size), iconName_(std::move(icon)) {
    setText(title);
    // Like the desktop's own buttons on a Mac: reachable by Tab, but a click leaves the
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

void LVButton::setTint(std::optional<QColor> tint) {
    tint_ = std::move(tint);
    update();
}

void LVButton::setIconName(std::optional<QString> name) {
    iconName_ = std::move(name);
    updateGeometry();
    update();
}

void LVButton::setLabelFont(const QFont& font) {
    font_ = font;
    updateGeometry();
    update();
}

void LVButton::setPadding(const QMarginsF& padding) {
    padding_ = padding;
    updateGeometry();
    update();
}

void LVButton::setLabelWidth(std::optional<double> width) {
    labelWidth_ = width;
    updateGeometry();
    update();
}

// A font set through setLabelFont wins over the one for the control size. Text width, height and
// symbol side all derive from this result, so the symbol scales with the font.
QFont LVButton::labelFont() const { return font_.value_or(LVTheme::font(pointsFor(size_), QFont::Normal)); }

double LVButton::iconSide() const {
    return iconName_ ? LVIcons::symbolSide(LVTheme::logicalSize(labelFont())) : 0.0;
}

// Adds symbol, gap and text, then the padding, and rounds up so that fractions are not cut off. A
// regular button with 40 wide text and a 15 wide symbol needs 15 + 5 + 40 = 60, plus 22 of
// padding, so 82.
QSize LVButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double side = iconSide();
    double labelWidth = metrics.horizontalAdvance(text());
    if (iconName_) {
        labelWidth += side + (text().isEmpty() ? 0.0 : iconGap);
    }
    // A fixed label width replaces the whole sum, symbol and gap included, not just the text part.
    // The padding is still added outside it.
    labelWidth = labelWidth_.value_or(labelWidth);
    const double labelHeight = std::max(metrics.height(), side);
    const QMarginsF padding = padding_.value_or(paddingFor(size_));
    return QSize(static_cast<int>(std::ceil(labelWidth + padding.left() + padding.right())),
                 static_cast<int>(std::ceil(labelHeight + padding.top() + padding.bottom())));
}

void LVButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LVButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Paints back to front: background by style, focus ring, then symbol and text. The label colour is
// settled in the style switch because the last step needs it.
void LVButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!isEnabled()) {
        // The opacity stays on the painter, so a disabled button fades as a whole, label included.
        painter.setOpacity(0.4);
    }
    // A 1 wide pen straddles the path, so the half unit inset keeps the border inside the widget.
    // At a width of 60 the path runs from 0.5 to 59.5 and the stroke covers 0 to 60.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = size_ == ControlSize::regular ? 6.0 : 5.0;
    const bool pressed = isDown();

    QColor labelColor = Qt::white;
    switch (style_) {
        case Style::prominent: {
            QColor fill = tint_.value_or(LVTheme::accent());
            if (pressed) {
                fill = fill.darker(125);
            } else if (hovered_) {
                fill = fill.lighter(112);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(bounds, radius, radius);
            break;
        }
        case Style::bordered: {
            // Press and hover raise the alpha instead of changing the hue. Untinted white goes
            // from 0.09 to 0.14 on hover and 0.21 when pressed; a press takes precedence over
            // hover.
            QColor fill = tint_ ? LVTheme::withOpacity(*tint_, 0.14) : QColor::fromRgbF(1, 1, 1, 0.09f);
            if (pressed) {
                fill.setAlphaF(fill.alphaF() + 0.12f);
            } else if (hovered_) {
                fill.setAlphaF(fill.alphaF() + 0.05f);
            }
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.13f), 1.0));
            painter.setBrush(fill);
            painter.drawRoundedRect(bounds, radius, radius);
            labelColor = tint_.value_or(Qt::white);
            break;
        }
        case Style::plain:
            labelColor = tint_.value_or(LVTheme::secondaryText());
            if (pressed) {
                labelColor = labelColor.darker(130);
            }
            break;
    }
    if (hasFocus()) {
        painter.setPen(QPen(LVTheme::withOpacity(LVTheme::accent(), 0.85), 2.0));
        painter.setBrush(Qt::NoBrush);
        // The ring's pen is 2 wide, so it needs an inset of 1 to stay inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double side = iconSide();
    const double textWidth = metrics.horizontalAdvance(text());
    // Must match the sum in sizeHint. It ignores the fixed label width, so spare room is split
    // evenly: at a width of 100 with 60 of content, drawing starts at x = 20.
    const double contentWidth = textWidth + (iconName_ ? side + (text().isEmpty() ? 0.0 : iconGap) : 0.0);
    double x = (width() - contentWidth) / 2;
    const double centreY = height() / 2.0;
    if (iconName_) {
        LVIcons::paint(painter, QRectF(x, centreY - side / 2, side, side), iconName_->toStdString(), labelColor);
        x += side + iconGap;
    }
    painter.setFont(font);
    painter.setPen(labelColor);
    // The extra unit of width keeps rounding from clipping the last glyph.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

LVFilledPane::LVFilledPane(QColor fill, QWidget* parent) : QWidget(parent), fill_(std::move(fill)) {}

void LVFilledPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
}

LVPopUpPicker::LVPopUpPicker(QWidget* parent) : QComboBox(parent) {}

// Asks the style for the room left beside the arrow and frame, then shortens the text to it, so
// the result follows the widget's current size and font.
QString LVPopUpPicker::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width());
}

void LVPopUpPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Swapped in after the frame is drawn and before the label, so only the painted text is
    // shortened; the stored item keeps its full text.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// The length applies only to a vertical line; without it the line expands with the layout.
LVDivider::LVDivider(Qt::Orientation orientation, std::optional<int> length, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        if (length) {
            setFixedHeight(*length);
        }
        setSizePolicy(QSizePolicy::Fixed, length ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    }
}

void LVDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::border());
}

LVSymbolView::LVSymbolView(QString name, QColor color, double side, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), color_(std::move(color)), side_(side) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The side stays the same, so a repaint is enough and the layout need not be told.
void LVSymbolView::setSymbol(QString name, QColor color) {
    name_ = std::move(name);
    color_ = std::move(color);
    update();
}

QSize LVSymbolView::sizeHint() const {
    // Rounds up so a fractional side fits: 13.5 asks for 14, and painting centres the square with
    // 0.25 to spare on each edge.
    const int side = static_cast<int>(std::ceil(side_));
    return {side, side};
}

void LVSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF square((width() - side_) / 2, (height() - side_) / 2, side_, side_);
    LVIcons::paint(painter, square, name_.toStdString(), color_);
}

// A parent, if given, owns the label; with none, the caller does.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void paintSoftShadow(QPainter& painter, const QRectF& rect, double cornerRadius, double blur, const QColor& color) {
    // Layers of growing, fading rounded rectangles approximate a Gaussian blur.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // At least four layers, even for a small blur: 20 gives ten, while 6 would give three and is
    // raised to four.
    const int layers = std::max(4, static_cast<int>(blur / 2));
    for (int layer = layers; layer >= 1; --layer) {
        const double spread = blur * layer / layers;
        const double weight = 1.0 - static_cast<double>(layer - 1) / layers;
        QColor shade = color;
        // Alpha falls with the square of the weight. With ten layers the innermost gets 0.2 of the
        // colour's alpha and the outermost 0.01 × 0.2 = 0.002. They overlap in the middle, so the
        // shadow is densest there and fades outwards, reaching blur / 2 beyond each edge.
        shade.setAlphaF(static_cast<float>(color.alphaF() * weight * weight * 2.0 / layers));
        painter.setBrush(shade);
        painter.drawRoundedRect(rect.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                                cornerRadius + spread / 2, cornerRadius + spread / 2);
    }
    painter.restore();
}

}  // namespace lumivane
