#pragma once
// The QC inspector: the frame monitor's picture area over the transport row (play and
// pause, frame steps, audition of the selected finding, mono fold-down, safe-zone
// overlay). Every control calls one operation of the view model or the audition player;
// the frame steps pause with notification first, so a step while playing counts from
// where playback stopped. Main thread only.

#include <QWidget>

class QComboBox;

namespace lumivane {

class AuditionPlayerController;
class LumivaneViewModel;
class LVButton;
class QCMonitorPicture;

class QCFrameMonitor : public QWidget {
    Q_OBJECT
public:
    QCFrameMonitor(LumivaneViewModel& vm, AuditionPlayerController& audition, QWidget* parent = nullptr);

    QCMonitorPicture* picture() const { return picture_; }
    LVButton* playPauseButton() const { return playPause_; }
    /// The frame-step button for `frames` (−10, −1, 1 or 10); null for any other count.
    LVButton* stepButton(int frames) const;
    LVButton* auditionButton() const { return audition_; }
    LVButton* monoButton() const { return mono_; }
    QComboBox* safeZonePicker() const { return safeZone_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTransport();
    void refreshTransport();

    LumivaneViewModel& vm_;
    AuditionPlayerController& player_;
    QCMonitorPicture* picture_ = nullptr;
    LVButton* playPause_ = nullptr;
    LVButton* stepBack10_ = nullptr;
    LVButton* stepBack1_ = nullptr;
    LVButton* stepForward1_ = nullptr;
    LVButton* stepForward10_ = nullptr;
    LVButton* audition_ = nullptr;
    LVButton* mono_ = nullptr;
    QComboBox* safeZone_ = nullptr;
};

}  // namespace lumivane
