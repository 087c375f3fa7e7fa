#pragma once
// The audition player: plays the scanned movie so that a finding can be heard and seen in
// context. Play and pause, audition of a range with 2 s before and after and a stop by
// itself, J/L shuttle at one or two times speed either way, exact seeks, and a mono
// speaker mode that folds the first audio track's left and right to (L + R) / 2 on both
// channels, live, so that phase cancellation can be heard.
//
// GUI thread only. The view model owns one for its whole life and installs the two
// callbacks: onTimeUpdate gets the position while playing (it moves the playhead),
// onDidPause the position where a playing player stopped (it decodes the still there).
// Engine reports (ticks, end of item, seek completions, load results) arrive as queued
// calls from the event loop; the controller only ever writes its published state here.

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "LumivaneKit/state/AuditionEngine.h"
#include "LumivaneKit/state/AuditionPlayer.h"

namespace lumivane {

class AuditionPlayerController : public QObject {
    Q_OBJECT
public:
    /// Plays with the program's engine (makeAuditionEngine()).
    explicit AuditionPlayerController(QObject* parent = nullptr);
    /// Plays with the given engine (tests pass a stand-in).
    explicit AuditionPlayerController(std::unique_ptr<AuditionEngine> engine, QObject* parent = nullptr);
    ~AuditionPlayerController() override;

    // Published state; each change emits the matching signal.

    /// The controller's own playing state, set only by its operations.
    bool isPlaying() const { return isPlaying_; }
    /// The rate last asked for: 0 after a pause, 1 for play and audition, ±1 or ±2 after a shuttle.
    float playbackRate() const { return playbackRate_; }
    /// Mono fold-down wanted. Setting it switches the fold-down at once, item or not.
    bool isMonoSpeakerMode() const { return isMonoSpeakerMode_; }
    void setMonoSpeakerMode(bool on);
    /// Caption of the range being auditioned; cleared by every other transport action.
    const std::optional<QString>& auditionRangeLabel() const { return auditionRangeLabel_; }

    /// The media player (shown by LivePlayerSurfaceView).
    AuditionPlayer* player() const { return player_; }
    /// Whether a movie is loaded.
    bool hasItem() const { return player_->hasItem(); }
    /// A seek asked for while nothing was loaded, applied by the next load.
    std::optional<double> pendingSeekTime() const { return pendingSeekTime_; }
    const std::optional<std::filesystem::path>& currentURL() const { return currentURL_; }
    /// Duration given by the caller or found by the load; 0 or less: not known yet.
    double loadedDuration() const { return loadedDuration_; }
    /// The item's own duration when known, else loadedDuration().
    double knownDuration() const;

    // Operations.

    /// Loads the movie stopped at 0 (or at pendingSeekTime), or, when the same movie is
    /// loaded and no reload is forced, only stores `duration` when it is positive.
    void load(const std::filesystem::path& url, double duration, bool forceReload = false);
    /// Stops and empties the player. pendingSeekTime stays.
    void unload();
    /// Pauses; with notifyFrameSync, reports the stop position through onDidPause if it was playing.
    void pause(bool notifyFrameSync);
    /// pause(false).
    void stop();
    /// Pause with notification, or play at rate 1 (from the start when within 0.12 s of the end).
    void togglePlayPause();
    /// J: rate −1, then −2.
    void shuttleReverse();
    /// L: rate 1, then 2.
    void shuttleForward();
    /// Plays from 2 s before the start to 2 s after the end (within the movie) and stops.
    void auditionAround(double startSeconds, double endSeconds, double duration, const QString& label);
    /// Exact seek, or remembered in pendingSeekTime until a movie is loaded.
    void seek(double seconds);

    // Callbacks to the owner (each replaced by assignment; empty: none).

    /// The position in seconds on every tick (1/30 s of media time) while playing.
    std::function<void(double)> onTimeUpdate;
    /// The position in seconds after a notifying pause of a playing controller.
    std::function<void(double)> onDidPause;

signals:
    void isPlayingChanged(bool isPlaying);
    void playbackRateChanged(float playbackRate);
    void isMonoSpeakerModeChanged(bool isMonoSpeakerMode);
    void auditionRangeLabelChanged(const std::optional<QString>& auditionRangeLabel);

private:
    void wirePlayer();
    void setPlaying(bool on);
    void setRate(float rate);
    void setLabel(std::optional<QString> label);
    /// An exact seek whose completion runs `then` on the GUI thread.
    void seekThen(double seconds, std::function<void(bool finished)> then);
    void onTick(double seconds);
    void onEnd();
    void onSeekCompleted(std::uint64_t seek, bool finished);
    void onItemReady(std::uint64_t item, const AuditionItemInfo& info);

    AuditionPlayer* player_;
    bool isPlaying_ = false;
    float playbackRate_ = 0;
    bool isMonoSpeakerMode_ = false;
    std::optional<QString> auditionRangeLabel_;

    std::optional<double> stopAtSeconds_;
    std::optional<std::filesystem::path> currentURL_;
    double loadedDuration_ = 0;
    std::optional<double> pendingSeekTime_;
    std::uint64_t item_ = 0;
    /// Bumped by every transport action (each pause, load and unload among them), so a
    /// seek completion can tell whether anything happened since it was asked for.
    std::uint64_t transportGeneration_ = 0;
    std::unordered_map<std::uint64_t, std::function<void(bool)>> seekCompletions_;
};

}  // namespace lumivane
