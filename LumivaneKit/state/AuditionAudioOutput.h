#pragma once
// Where the audition player's sound goes: something that pulls the mixer at the device's
// pace on a thread of its own. The program uses the default audio device through Qt
// Multimedia (openQtAudioOutput); when none can be opened (a machine without sound, CI),
// NullAudioOutput keeps pulling at the clock's pace so that playback keeps time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "LumivaneKit/state/AuditionAudioMixer.h"

namespace lumivane {

/// A monotonic time source in seconds; the program's is the steady clock, tests inject
/// one they move by hand.
class PlaybackTimeSource {
public:
    virtual ~PlaybackTimeSource() = default;
    virtual double now() const = 0;
};

/// The steady clock.
std::shared_ptr<const PlaybackTimeSource> steadyTimeSource();

class AudioOutput {
public:
    /// Stops pulling before it returns.
    virtual ~AudioOutput() = default;
};

/// Pulls the mixer from a thread of its own, as much as the time source says has passed
/// since it started, in pieces of at most 1024 frames, and can keep what it pulled.
class NullAudioOutput : public AudioOutput {
public:
    NullAudioOutput(AuditionAudioMixer& mixer, std::shared_ptr<const PlaybackTimeSource> time);
    ~NullAudioOutput() override;

    /// Keep every pulled sample (interleaved stereo) from now on, at most `maxFrames`.
    void record(std::size_t maxFrames);
    /// The pulls kept so far, one vector each, oldest first; the record is emptied.
    std::vector<std::vector<float>> takeRecorded();
    /// Frames pulled since the start.
    std::int64_t pulledFrames() const { return pulled_.load(std::memory_order_acquire); }

private:
    void run();

    AuditionAudioMixer& mixer_;
    std::shared_ptr<const PlaybackTimeSource> time_;
    std::atomic<std::int64_t> pulled_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::size_t recordLimit_ = 0;
    std::size_t recordedFrames_ = 0;
    std::vector<std::vector<float>> recorded_;
    std::thread thread_;
};

/// The default audio device through Qt Multimedia, started on a thread of its own;
/// null when there is no device or it cannot play stereo float at the mixer's rate.
std::unique_ptr<AudioOutput> openQtAudioOutput(AuditionAudioMixer& mixer);

}  // namespace lumivane
