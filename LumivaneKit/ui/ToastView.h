#pragma once
// The short notice at the bottom centre of the window, 22 pt above its bottom edge (or
// above the issue timeline while one shows, so that its timecodes stay readable), above
// the scanning overlay. It ignores the pointer (a click reaches whatever lies beneath)
// and has no close control: the view model clears the message after a while. It slides
// in from the bottom edge and fades; a new text replaces the old one without animation.
//
// A child of the window's content; main thread only.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace lumivane {

class LumivaneViewModel;

class ToastView : public QWidget {
    Q_OBJECT
public:
    explicit ToastView(LumivaneViewModel& vm, QWidget* parent);

    const QString& text() const { return text_; }
    /// The message's rounded box in this widget's coordinates (the rest is shadow room).
    QRectF boxRect() const;

    QSize sizeHint() const override;

    /// Keeps the box above `widget` while that shows (the issue timeline).
    void keepClearOf(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void place();
    void animateTo(double presence);

    LumivaneViewModel& vm_;
    QPointer<QWidget> keepClear_;
    QString text_;
    double presence_ = 0;  // 0 hidden … 1 fully shown
    QVariantAnimation animation_;
};

}  // namespace lumivane
