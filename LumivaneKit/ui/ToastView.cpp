/*
 * Shows the view model's toast message in a widget that slides and fades between hidden and shown.
 * A changed message leads to refresh, which sets text and size and starts the animation towards 1
 * or 0; each step of it stores presence_, from which place() derives the position and paintEvent
 * the opacity. An event filter on the parent and on the widget to keep clear of calls place()
 * again when their geometry changes. The parent must not be null, because positions are relative
 * to it.
 */
#include "LumivaneKit/ui/ToastView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ShellRules.h"

namespace lumivane {
namespace {

// Room for the shadow on each side of the box: sizeHint adds it, boxRect takes it off, and place()
// allows for it, so the three must agree.
constexpr double shadowRoom = 14.0;
constexpr double bottomGap = 22.0;
constexpr int transitionMilliseconds = 220;

QFont toastFont() { return LVTheme::font(12.5, QFont::DemiBold); }

}  // namespace

ToastView::ToastView(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    animation_.setDuration(transitionMilliseconds);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        presence_ = value.toDouble();
        place();
        update();
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        // The end of the slide-in arrives here too, with presence_ at 1; only a finished slide-out
        // hides the widget.
        if (presence_ <= 0) {
            hide();
        }
    });
    connect(&vm_, &LumivaneViewModel::toastMessageChanged, this, &ToastView::refresh);
    parent->installEventFilter(this);
    // Picks up a message that was set before this view existed.
    refresh();
}

QSize ToastView::sizeHint() const {
    const QFontMetricsF metrics(toastFont());
    const double width = metrics.horizontalAdvance(text_) + 32 + 2 * shadowRoom;
    const double height = metrics.height() + 20 + 2 * shadowRoom;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QRectF ToastView::boxRect() const {
    return QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

void ToastView::refresh() {
    const std::optional<QString>& message = vm_.toastMessage();
    if (message) {
        text_ = *message;  // a new text replaces the old one at once
        resize(sizeHint());
        // Starts the entrance only when the toast is hidden or on its way out; while it is shown
        // or coming in, a new text leaves the animation alone.
        if (isHidden() || animation_.endValue().toDouble() < 1) {
            show();
            raise();
            animateTo(1);
        }
        place();
        update();
    } else if (isVisible()) {
        animateTo(0);
    }
}

void ToastView::animateTo(double presence) {
    animation_.stop();
    // Starts from the current value, so a toast called back at 0.4 while leaving goes on from
    // there without a jump.
    animation_.setStartValue(presence_);
    animation_.setEndValue(presence);
    animation_.start();
}

void ToastView::keepClearOf(QWidget* widget) {
    // The QPointer is null once the old widget is destroyed, so only a living one is touched.
    // Passing null ends the avoidance.
    if (keepClear_) keepClear_->removeEventFilter(this);
    keepClear_ = widget;
    if (widget) widget->installEventFilter(this);
    place();
}

void ToastView::place() {
    const QWidget* host = parentWidget();
    const QSize size = sizeHint();
    std::optional<double> clearTop;
    // The widget may be nested deeper, so its top is converted to the host's coordinates; mapTo
    // needs the host to be one of its ancestors.
    if (keepClear_ && keepClear_->isVisible()) clearTop = keepClear_->mapTo(host, QPoint(0, 0)).y();
    // The rule works on the visible box, so the shadow room is taken off the height and then off
    // the result. With a host 800 high and a widget 63 high, the box is 35 high with its top at
    // 743, and the widget goes to 729.
    const double restingTop =
        shell::toastBoxTop(host->height(), size.height() - 2 * shadowRoom, bottomGap, clearTop) - shadowRoom;
    // Slides in from (and out to) the bottom edge.
    const double hiddenTop = host->height();
    // With a resting top of 729 and a host 800 high, presence 0.5 gives 764.5, and presence 0
    // gives 800, just below the visible area.
    const double top = restingTop + (hiddenTop - restingTop) * (1 - presence_);
    move((host->width() - size.width()) / 2, static_cast<int>(std::lround(top)));
    raise();
}

bool ToastView::eventFilter(QObject* watched, QEvent* event) {
    const bool moves = event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                       event->type() == QEvent::Show || event->type() == QEvent::Hide;
    // The parent's own moves do not matter, since the toast's position is relative to it.
    if ((watched == parentWidget() && event->type() == QEvent::Resize) || (watched == keepClear_ && moves)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(std::clamp(presence_, 0.0, 1.0));
    const QRectF box = boxRect();
    paintSoftShadow(painter, box, 10, 12, QColor::fromRgbF(0, 0, 0, 0.33f));
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, LVTheme::elevated());
    painter.setPen(QPen(LVTheme::withOpacity(LVTheme::accent(), 0.6), 2.0));  // half inside the clip: 1 pt
    painter.drawPath(shape);
    painter.restore();
    painter.setFont(toastFont());
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text_);
}

}  // namespace lumivane
