/*
 * Builds a column with the monitor picture on top and one row of transport controls below, and
 * wires the row to the view model and the audition player. Clicks travel one way: a slot calls an
 * operation of one of those two objects and leaves icon, title and tint alone. The look comes back
 * the other way, through change signals that lead to refreshTransport(), which reads the current
 * state afresh. So a change made elsewhere shows here just as a click does. buildTransport() has
 * to run before the first refresh, which dereferences the controls it creates.
 */
#include "LumivaneKit/ui/QCFrameMonitor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/QCMonitorPicture.h"
#include "LumivaneKit/ui/WorkspaceRules.h"

namespace lumivane {
namespace {

LVButton* smallButton(const QString& title, std::optional<QString> icon, QWidget* parent,
                      LVButton::Style style = LVButton::Style::bordered) {
    return new LVButton(title, std::move(icon), style, LVButton::ControlSize::small, parent);
}

}  // namespace

QCFrameMonitor::QCFrameMonitor(LumivaneViewModel& vm, AuditionPlayerController& audition, QWidget* parent)
    : QWidget(parent), vm_(vm), player_(audition) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 10);
    column->setSpacing(10);
    picture_ = new QCMonitorPicture(vm_, player_, this);
    // The picture's stretch of 1 gives it the spare height; the transport row has stretch 0.
    column->addWidget(picture_, 1);
    column->addWidget(buildTransport());

    connect(&player_, &AuditionPlayerController::isPlayingChanged, this, &QCFrameMonitor::refreshTransport);
    connect(&player_, &AuditionPlayerController::isMonoSpeakerModeChanged, this, &QCFrameMonitor::refreshTransport);
    connect(&vm_, &LumivaneViewModel::activeSafeZoneOverlayChanged, this, &QCFrameMonitor::refreshTransport);
    refreshTransport();
}

QWidget* QCFrameMonitor::buildTransport() {
    auto* transport = new QWidget(this);
    auto* row = new QHBoxLayout(transport);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    playPause_ = smallButton(QString(), QStringLiteral("play.fill"), transport);
    playPause_->setLabelWidth(14);
    playPause_->setToolTip(QStringLiteral("Play / Pause (Space)"));
    connect(playPause_, &LVButton::clicked, this, [this] { player_.togglePlayPause(); });
    row->addWidget(playPause_);

    // Makes one step button and appends it to the row, so the order of the four calls below is the
    // order on screen. The slot copies `frames`, because it runs long after this function has
    // returned.
    const auto stepper = [this, transport, row](const QString& title, std::optional<QString> icon, int frames) {
        LVButton* button = smallButton(title, std::move(icon), transport);
        connect(button, &LVButton::clicked, this, [this, frames] {
            // A playing audition stops first and the playhead moves to where it stopped.
            player_.pause(true);
            vm_.stepFrames(frames);
        });
        row->addWidget(button);
        return button;
    };
    stepBack10_ = stepper(QStringLiteral("-10f"), std::nullopt, -10);
    stepBack1_ = stepper(QString(), QStringLiteral("chevron.left"), -1);
    stepForward1_ = stepper(QString(), QStringLiteral("chevron.right"), 1);
    stepForward10_ = stepper(QStringLiteral("+10f"), std::nullopt, 10);

    row->addWidget(new LVDivider(Qt::Vertical, 16, transport));

    audition_ = smallButton(QString::fromUtf8("Audition ±2s"), QStringLiteral("gobackward.5"), transport);
    audition_->setTint(LVTheme::accent());
    audition_->setToolTip(QStringLiteral("Play 2 seconds before and after the selected alert"));
    connect(audition_, &LVButton::clicked, this, [this] { vm_.auditionSelectedOrCurrentIssue(std::nullopt); });
    row->addWidget(audition_);

    mono_ = smallButton(QString(), QStringLiteral("iphone.radiowaves.left.and.right"), transport,
                        LVButton::Style::prominent);
    mono_->setToolTip(
        QStringLiteral("Fold stereo L+R to mono in real time to hear phase cancellation on phone speakers (M)"));
    // The slot asks for the opposite of the player's present mode; title and tint follow in
    // refreshTransport() once the player signals the change.
    connect(mono_, &LVButton::clicked, this, [this] { player_.setMonoSpeakerMode(!player_.isMonoSpeakerMode()); });
    row->addWidget(mono_);

    row->addStretch(1);

    auto* safeZone = new QHBoxLayout();
    safeZone->setContentsMargins(0, 0, 0, 0);
    safeZone->setSpacing(5);
    safeZone->addWidget(
        makeLabel(QStringLiteral("Safe Zone:"), LVTheme::font(11, QFont::DemiBold), LVTheme::secondaryText(), transport));
    safeZone_ = new LVPopUpPicker(transport);
    safeZone_->setAccessibleName(QStringLiteral("Safe Zone"));
    safeZone_->setFixedWidth(165);
    for (const SafeZonePlatform platform : SafeZonePlatform::allCases()) {
        safeZone_->addItem(QString::fromStdString(platform.rawValue()));
    }
    // QComboBox::activated reports a user's choice and not setCurrentIndex(), so
    // refreshTransport() can set the picker without writing back to the view model.
    connect(safeZone_, &QComboBox::activated, this, [this](int index) {
        // The check comes before the cast: an index of -1 as std::size_t would be far beyond the
        // list's end.
        if (index < 0 || index >= static_cast<int>(SafeZonePlatform::allCases().size())) return;
        vm_.setActiveSafeZoneOverlay(SafeZonePlatform::allCases()[static_cast<std::size_t>(index)]);
    });
    safeZone->addWidget(safeZone_);
    row->addLayout(safeZone);
    return transport;
}

LVButton* QCFrameMonitor::stepButton(int frames) const {
    switch (frames) {
        case -10: return stepBack10_;
        case -1: return stepBack1_;
        case 1: return stepForward1_;
        case 10: return stepForward10_;
        default: return nullptr;
    }
}

void QCFrameMonitor::refreshTransport() {
    playPause_->setIconName(player_.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    const bool mono = player_.isMonoSpeakerMode();
    mono_->setText(workspace::monoButtonTitle(mono));
    mono_->setTint(mono ? LVTheme::warning() : LVTheme::elevated());
    // A new title can need another width, so the layout is told to ask for the size hint again.
    mono_->updateGeometry();
    // The picker was filled in the order of allCases(), so position i there is also the picker's
    // index. If no case equals the overlay, the picker keeps its present entry.
    const SafeZonePlatform overlay = vm_.activeSafeZoneOverlay();
    for (std::size_t i = 0; i < SafeZonePlatform::allCases().size(); ++i) {
        if (SafeZonePlatform::allCases()[i] == overlay) safeZone_->setCurrentIndex(static_cast<int>(i));
    }
}

void QCFrameMonitor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::canvas());
}

}  // namespace lumivane
