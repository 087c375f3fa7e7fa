#include "LumivaneKit/state/AuditionPlayerController.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumivane {

namespace {

/// Movies at most this long never jump back to the start when play is pressed at the end.
constexpr double kRestartMinimumDuration = 0.2;
/// Play pressed this close to the end starts again from 0.
constexpr double kRestartNearEnd = 0.12;
/// Pre-roll and post-roll of an audition.
constexpr double kAuditionMargin = 2.0;

/// A seek target: at least 0, and 0 for a value that is not a number.
double clampedTarget(double seconds) { return seconds >= 0 ? seconds : 0.0; }

}  // namespace

AuditionPlayerController::AuditionPlayerController(QObject* parent)
    : AuditionPlayerController(nullptr, parent) {}

AuditionPlayerController::AuditionPlayerController(std::unique_ptr<AuditionEngine> engine, QObject* parent)
    : QObject(parent), player_(new AuditionPlayer(std::move(engine), this)) {
    wirePlayer();
}

AuditionPlayerController::~AuditionPlayerController() = default;

void AuditionPlayerController::wirePlayer() {
    connect(player_, &AuditionPlayer::ticked, this, &AuditionPlayerController::onTick);
    connect(player_, &AuditionPlayer::reachedEnd, this, &AuditionPlayerController::onEnd);
    connect(player_, &AuditionPlayer::seekCompleted, this, &AuditionPlayerController::onSeekCompleted);
    connect(player_, &AuditionPlayer::itemReady, this, &AuditionPlayerController::onItemReady);
}

double AuditionPlayerController::knownDuration() const {
    const double own = player_->itemDuration();
    return own > 0 ? own : loadedDuration_;
}

// ---- published state ------------------------------------------------------------------

void AuditionPlayerController::setPlaying(bool on) {
    if (isPlaying_ == on) return;
    isPlaying_ = on;
    emit isPlayingChanged(on);
}

void AuditionPlayerController::setRate(float rate) {
    if (playbackRate_ == rate) return;
    playbackRate_ = rate;
    emit playbackRateChanged(rate);
}

void AuditionPlayerController::setLabel(std::optional<QString> label) {
    if (auditionRangeLabel_ == label) return;
    auditionRangeLabel_ = std::move(label);
    emit auditionRangeLabelChanged(auditionRangeLabel_);
}

void AuditionPlayerController::setMonoSpeakerMode(bool on) {
    const bool changed = isMonoSpeakerMode_ != on;
    isMonoSpeakerMode_ = on;
    // The fold-down stage sits in the audio output for every item, so the switch acts at
    // once, also right after a load.
    player_->setMonoFoldDown(on);
    if (changed) emit isMonoSpeakerModeChanged(on);
}

// ---- operations -----------------------------------------------------------------------

void AuditionPlayerController::load(const std::filesystem::path& url, double duration, bool forceReload) {
    if (!forceReload && currentURL_ == url && hasItem()) {
        if (duration > 0) loadedDuration_ = duration;
        return;
    }
    pause(false);
    currentURL_ = url;
    loadedDuration_ = duration;
    seekCompletions_.clear();
    item_ = player_->open(url);
    if (pendingSeekTime_) {
        const double target = clampedTarget(*pendingSeekTime_);
        pendingSeekTime_.reset();
        player_->seek(target);
    }
    // What the engine finds while opening (its duration) arrives through onItemReady,
    // which ignores the results of any load but the latest.
}

void AuditionPlayerController::unload() {
    pause(false);
    player_->close();
    seekCompletions_.clear();
    item_ = 0;
    currentURL_.reset();
    loadedDuration_ = 0;
}

void AuditionPlayerController::pause(bool notifyFrameSync) {
    const bool wasPlaying = isPlaying_;
    ++transportGeneration_;
    player_->setRate(0);
    setPlaying(false);
    setRate(0);
    stopAtSeconds_.reset();
    setLabel(std::nullopt);
    if (notifyFrameSync && wasPlaying) {
        const double t = player_->currentTime();
        if (std::isfinite(t) && t >= 0 && onDidPause) onDidPause(t);
    }
}

void AuditionPlayerController::stop() { pause(false); }

void AuditionPlayerController::togglePlayPause() {
    if (!hasItem()) return;
    if (isPlaying_) {
        pause(true);
        return;
    }
    const std::uint64_t generation = ++transportGeneration_;
    stopAtSeconds_.reset();
    setLabel(std::nullopt);
    const double t = player_->currentTime();
    const double d = knownDuration();
    if (d > kRestartMinimumDuration && std::isfinite(t) && t >= d - kRestartNearEnd) {
        // Back to the start first. A pause, shuttle, audition, load or unload before the
        // seek lands wins: the completion then starts nothing.
        seekThen(0, [this, generation](bool) {
            if (generation != transportGeneration_) return;
            player_->setRate(1);
            setRate(1);
            setPlaying(true);
        });
        return;
    }
    player_->setRate(1);
    setRate(1);
    setPlaying(true);
}

void AuditionPlayerController::shuttleReverse() {
    if (!hasItem()) return;
    ++transportGeneration_;
    stopAtSeconds_.reset();
    setLabel(std::nullopt);
    const float rate = playbackRate_ <= -1 ? -2.0f : -1.0f;
    player_->setRate(rate);
    setRate(rate);
    setPlaying(true);
}

void AuditionPlayerController::shuttleForward() {
    if (!hasItem()) return;
    ++transportGeneration_;
    stopAtSeconds_.reset();
    setLabel(std::nullopt);
    const float rate = playbackRate_ >= 1 ? 2.0f : 1.0f;
    player_->setRate(rate);
    setRate(rate);
    setPlaying(true);
}

void AuditionPlayerController::auditionAround(double startSeconds, double endSeconds, double duration,
                                             const QString& label) {
    if (!hasItem()) return;
    const double total = std::max(duration, knownDuration());
    const double from = std::max(startSeconds - kAuditionMargin, 0.0);
    double until = std::max(startSeconds + kAuditionMargin, endSeconds + kAuditionMargin);
    if (total > 0 && total <= until) until = total;
    const std::uint64_t generation = ++transportGeneration_;
    stopAtSeconds_ = until;
    setLabel(label);
    setPlaying(true);
    setRate(1);
    // The player stands still until the pre-roll position is reached; a pause (or any
    // other transport action) in between wins.
    player_->setRate(0);
    seekThen(from, [this, generation](bool) {
        if (!isPlaying_ || generation != transportGeneration_) return;
        player_->setRate(1);
        setRate(1);
    });
}

void AuditionPlayerController::seek(double seconds) {
    const double target = clampedTarget(seconds);
    if (hasItem()) {
        player_->seek(target);
    } else {
        pendingSeekTime_ = target;
    }
}

// ---- engine reports (GUI thread, from the event loop) -----------------------------------

void AuditionPlayerController::seekThen(double seconds, std::function<void(bool)> then) {
    const std::uint64_t id = player_->seek(seconds);
    seekCompletions_[id] = std::move(then);
}

void AuditionPlayerController::onSeekCompleted(std::uint64_t seek, bool finished) {
    const auto it = seekCompletions_.find(seek);
    if (it == seekCompletions_.end()) return;
    auto then = std::move(it->second);
    seekCompletions_.erase(it);
    then(finished);
}

void AuditionPlayerController::onTick(double seconds) {
    if (!std::isfinite(seconds) || !isPlaying_) return;
    if (onTimeUpdate) onTimeUpdate(seconds);
    // onTimeUpdate may have paused or unloaded.
    if (isPlaying_ && stopAtSeconds_ && seconds >= *stopAtSeconds_) pause(true);
}

void AuditionPlayerController::onEnd() {
    // The engine has stopped itself already.
    pause(true);
}

void AuditionPlayerController::onItemReady(std::uint64_t item, const AuditionItemInfo& info) {
    if (item != item_ || !hasItem()) return;
    if (loadedDuration_ <= 0 && std::isfinite(info.durationSeconds)) loadedDuration_ = info.durationSeconds;
}

}  // namespace lumivane
