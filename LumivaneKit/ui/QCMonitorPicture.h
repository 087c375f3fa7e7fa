#pragma once
// The frame monitor's picture area, painted in one widget: black backdrop, the exact frame
// the view model decoded for the playhead (or, while the audition plays, the player's
// latest picture), the safe-zone regions, the selected finding's box with its label, the
// playing pills, and a spinner while no frame is decoded yet.
//
// It keeps nothing but the spinner's angle: what it draws comes from
// workspace::composeMonitorScene over the view model's and the audition player's published
// state, read at paint time. It takes no pointer input. Main thread only.

#include <QTimer>
#include <QWidget>

#include "LumivaneKit/ui/WorkspaceGeometry.h"

namespace lumivane {

class LumivaneViewModel;
class AuditionPlayerController;

class QCMonitorPicture : public QWidget {
    Q_OBJECT
public:
    QCMonitorPicture(LumivaneViewModel& vm, AuditionPlayerController& audition, QWidget* parent = nullptr);

    /// What the next paint draws.
    workspace::MonitorScene scene() const;

    QSize sizeHint() const override { return QSize(960, 540); }
    QSize minimumSizeHint() const override { return QSize(120, 80); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    /// Tells the player how large its pictures are shown, so it scales them for it.
    void reportSurfaceSize();

    LumivaneViewModel& vm_;
    AuditionPlayerController& audition_;
    QTimer spinnerTimer_;
    int spinnerStep_ = 0;
};

}  // namespace lumivane
