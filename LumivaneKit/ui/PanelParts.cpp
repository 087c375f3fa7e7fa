/*
 * Supplies small self-drawn widgets for panels: a rounded background, single-line and wrapping
 * text, a compact switch and a row that breaks its items over several lines. The widgets measure
 * themselves from font metrics or from their children's size hints, and layouts use those figures
 * to assign the geometry that painting then works from. The wrapping row takes both its reported
 * height and its real item positions from one placement function, so the two cannot disagree for
 * the same width and items.
 */
#include "LumivaneKit/ui/PanelParts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/WorkspaceGeometry.h"

namespace lumivane::panel {
namespace {

/// The mini switch's track and the gap between title and track.
constexpr double kTrackWidth = 26.0;
constexpr double kTrackHeight = 15.0;
constexpr double kTitleGap = 6.0;

}  // namespace

RoundedPanel::RoundedPanel(QColor fill, QColor outline, double radius, Outline mode, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), outline_(std::move(outline)), radius_(radius), mode_(mode) {
}

void RoundedPanel::setColors(QColor fill, QColor outline) {
    fill_ = std::move(fill);
    outline_ = std::move(outline);
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A one-pixel pen is centred on its path. Moving the path in by 0.5 keeps the whole line
    // inside the widget; in the other mode the path lies on the edge itself.
    const double inset = mode_ == Outline::whole ? 0.5 : 0.0;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
    // The clip cuts off the half of the line outside the shape, also round the corners, leaving a
    // line half a pixel wide.
    if (mode_ == Outline::innerHalf) painter.setClipPath(shape);
    painter.fillPath(shape, fill_);
    painter.setPen(QPen(outline_, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

ElidedLabel::ElidedLabel(QFont font, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), color_(std::move(color)), mode_(mode) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    // Setting the same text again costs no new layout pass or repaint.
    if (text == text_) return;
    text_ = text;
    // The tool tip holds the full text, so it can still be read when the label shortens it.
    setToolTip(text);
    updateGeometry();
    update();
}

// Worked out from the current width on each call, so a resize leaves no stale shortened text
// behind.
QString ElidedLabel::shownText() const { return QFontMetricsF(font_).elidedText(text_, mode_, width()); }

QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(font_);
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                 static_cast<int>(std::ceil(metrics.height())));
}

// The zero width lets a layout squeeze the label below its text's length; the text is then elided
// instead of forcing the panel wider.
QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, static_cast<int>(std::ceil(QFontMetricsF(font_).height())));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

WrappingLabel::WrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(text, parent) {
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
    // Without this, text that looks like markup would be rendered as rich text.
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);  // setSizePolicy would otherwise drop what setWordWrap set
    setSizePolicy(policy);
    setWordWrap(true);
}

// Asks for the width that holds the text on one line. A layout giving less gets the taller,
// wrapped height through heightForWidth. The extra pixel keeps rounding from wrapping the last
// word.
QSize WrappingLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int oneLine = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1 +
                        margins.left() + margins.right();
    return QSize(oneLine, heightForWidth(oneLine));
}

Switch::Switch(const QString& title, QFont titleFont, QWidget* parent)
    : QAbstractButton(parent), titleFont_(std::move(titleFont)) {
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const {
    const QFontMetricsF metrics(titleFont_);
    const double width = metrics.horizontalAdvance(text()) + kTitleGap + kTrackWidth;
    const double height = std::max(metrics.height(), kTrackHeight);
    // The extra pixel makes up for the half pixel the track stands off the right edge. A title 40
    // wide gives 40 + 6 + 26 + 1 = 73; the track then starts at 46.5 and leaves the title 40.5.
    return QSize(static_cast<int>(std::ceil(width)) + 1, static_cast<int>(std::ceil(height)));
}

bool Switch::hitButton(const QPoint& position) const { return rect().contains(position); }

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Set before anything is drawn, so title, track and knob fade together.
    if (!isEnabled()) painter.setOpacity(0.4);
    const QRectF track(width() - kTrackWidth - 0.5, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
    painter.setFont(titleFont_);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, track.left() - kTitleGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());

    const double radius = kTrackHeight / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? LVTheme::accent() : QColor::fromRgbF(1, 1, 1, 0.18f));
    painter.drawRoundedRect(track, radius, radius);
    const double knob = kTrackHeight - 3;
    // The knob is 12 across with 1.5 free on each side. With the track from 46.5 to 72.5 it sits
    // at 59 when checked and at 48 when not.
    const double knobX = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(isDown() ? QColor(220, 220, 220) : QColor(Qt::white));
    painter.drawEllipse(QRectF(knobX, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(LVTheme::withOpacity(LVTheme::accent(), 0.85), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}

WrappingRow::WrappingRow(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The row becomes the item's parent and so deletes it with itself. Items keep the order in which
// they were added.
void WrappingRow::addItem(QWidget* item) {
    item->setParent(this);
    items_.push_back(item);
    relayout();
}

// Gives one rectangle per item, in item order, for a row of the given width. It moves nothing, so
// the size queries can try out widths freely. Visibility is not looked at: a hidden item still
// takes its place.
std::vector<QRect> WrappingRow::placed(int width) const {
    std::vector<double> widths;
    for (const QWidget* item : items_) widths.push_back(item->sizeHint().width());
    // Rows first at the tallest item's height, then each item centred in its own row's height.
    int tallest = 0;
    for (const QWidget* item : items_) tallest = std::max(tallest, item->sizeHint().height());
    const std::vector<QPointF> corners = workspace::wrapItems(widths, width, tallest, spacing_);
    std::vector<QRect> rects;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const QSize size = items_[i]->sizeHint();
        int rowHeight = 0;
        for (std::size_t j = 0; j < items_.size(); ++j) {
            // Items with the same corner y form one row. Beside an item 20 high, one 14 high is
            // moved down by (20 - 14) / 2 = 3.
            if (corners[j].y() == corners[i].y()) rowHeight = std::max(rowHeight, items_[j]->sizeHint().height());
        }
        const QPoint corner = corners[i].toPoint();
        // An item wider than the row is narrowed to the row's width, but never below one pixel.
        rects.emplace_back(QPoint(corner.x(), corner.y() + (rowHeight - size.height()) / 2),
                           QSize(std::min(size.width(), std::max(width, 1)), size.height()));
    }
    return rects;
}

int WrappingRow::heightForWidth(int width) const {
    int height = 0;
    // QRect::bottom() is the last pixel inside, hence the + 1: an item at y 26 and 20 high ends at
    // 45 and needs a height of 46. Without items the height is 0.
    for (const QRect& rect : placed(width)) height = std::max(height, rect.bottom() + 1);
    return height;
}

QSize WrappingRow::sizeHint() const {
    int width = 0;
    for (const QWidget* item : items_) width += item->sizeHint().width() + spacing_;
    // Takes off the gap counted after the last item: 30, 40 and 50 with spacing 6 give 138 - 6 =
    // 132. The lower bound keeps an empty row from going negative.
    width = std::max(0, width - spacing_);
    return QSize(width, heightForWidth(width));
}

QSize WrappingRow::minimumSizeHint() const {
    // The widest item on a row of its own.
    int width = 0;
    for (const QWidget* item : items_) width = std::max(width, item->sizeHint().width());
    return QSize(width, heightForWidth(width));
}

void WrappingRow::relayout() {
    const std::vector<QRect> rects = placed(width());
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setGeometry(rects[i]);
    // The height depends on the width, so the parent layout must ask again. This only posts a
    // request, which makes it usable from within a resize.
    updateGeometry();
}

void WrappingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Keeps the widget's space in its layout while it is hidden, so its neighbours do not jump. The
// rest of its size policy is read first and left as it was.
void keepRoomWhenHidden(QWidget& widget) {
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
}

}  // namespace lumivane::panel
