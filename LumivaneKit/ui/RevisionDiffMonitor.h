#pragma once
// The comparison monitor of the revision diff page: the difference heatmap, or the wipe of
// version A over version B with a white divider and the two version badges, or a hint
// while no pair of frames is decoded. A press or drag anywhere on it moves the wipe's
// divider (also while the heatmap shows).
//
// Main thread only. Holds no state: it paints what the view model publishes.

#include <QWidget>

namespace lumivane {

class LumivaneViewModel;

class RevisionDiffMonitor : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 10.0;
    static constexpr double badgeInset = 10.0;
    static constexpr double dividerWidth = 2.0;

    explicit RevisionDiffMonitor(LumivaneViewModel& vm, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void moveDivider(double x);

    LumivaneViewModel& vm_;
};

}  // namespace lumivane
