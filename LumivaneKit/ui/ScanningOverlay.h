#pragma once
// The dim layer and progress card over the whole window while a scan runs. It takes every
// pointer event, so nothing beneath can be clicked; menus and the transport keys stay in
// force. Cancel stops the running scan task (if any) and hides the overlay at once.
//
// A child of the window's content; it covers its parent and follows its size.
// Main thread only.

#include <QLabel>
#include <QWidget>

namespace lumivane {

class LumivaneViewModel;
class LVButton;

class ScanningOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ScanningOverlay(LumivaneViewModel& vm, QWidget* parent);

    LVButton* cancelButton() const { return cancelButton_; }
    QString phaseText() const;
    /// The rate line while it shows, else empty.
    QString rateText() const;
    double fraction() const;
    /// The card in the overlay's coordinates.
    QRect cardGeometry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void refresh();
    void cancel();

    LumivaneViewModel& vm_;
    QWidget* card_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* phase_ = nullptr;
    QLabel* rate_ = nullptr;
    LVButton* cancelButton_ = nullptr;
};

}  // namespace lumivane
