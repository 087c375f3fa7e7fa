#pragma once
// The short notice at the bottom centre of the window, 22 pt above its bottom edge, above
// the scanning overlay. It ignores the pointer (a click reaches whatever lies beneath)
// and has no close control: the view model clears the message after a while. It slides
// in from the bottom edge and fades; a new text replaces the old one without animation.
//
// A child of the window's content; main thread only.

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void place();
    void animateTo(double presence);

    LumivaneViewModel& vm_;
    QString text_;
    double presence_ = 0;  // 0 hidden … 1 fully shown
    QVariantAnimation animation_;
};

}  // namespace lumivane
