#pragma once
// The audition player's audio pull path: one ring buffer per audio track, filled by the
// decode thread and emptied by the audio output's thread, which folds the first track
// down to mono when asked (MonoFoldDown) and then sums every track into the device's
// interleaved stereo float.
//
// Threads: one producer (the decode thread) installs sessions and writes the rings; one
// consumer (the output's thread) calls pull(). The pull path takes no lock and allocates
// nothing: its scratch buffers are made with the session, sessions are handed over
// through an atomic pointer, and a retired session is freed only once the consumer is
// past it. Any thread may read the clock figures.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "LumivaneKit/state/MonoFoldDown.h"

namespace lumivane {

/// A single-producer, single-consumer ring of interleaved float frames.
class AudioRing {
public:
    AudioRing(std::size_t capacityFrames, int channels);

    int channels() const { return channels_; }
    std::size_t capacityFrames() const { return capacity_; }

    // Producer side.
    std::size_t writableFrames() const;
    /// Writes up to `frames` frames; returns how many fitted.
    std::size_t write(const float* interleaved, std::size_t frames);
    /// No more frames will come.
    void markFinished() { finished_.store(true, std::memory_order_release); }

    // Consumer side.
    std::size_t readableFrames() const;
    std::size_t read(float* interleaved, std::size_t frames);
    std::size_t discard(std::size_t frames);
    bool finished() const { return finished_.load(std::memory_order_acquire); }

private:
    std::vector<float> buffer_;
    std::size_t capacity_;
    int channels_;
    std::atomic<std::uint64_t> written_{0};  // frames, ever
    std::atomic<std::uint64_t> read_{0};
    std::atomic<bool> finished_{false};
};

/// Channels per track the pull path mixes; further channels of a track are dropped.
constexpr int kMaxMixChannels = 8;

/// Sound for one run of forward play from one position at one speed.
class AudioPlaybackSession {
public:
    struct Track {
        int channels = 0;
        std::vector<int> channelIds;  // FFmpeg channel ids (enum AVChannel)
    };

    /// `ringFrames` frames of room per track; pulls are rendered in pieces of at most
    /// `maxPullFrames` frames.
    AudioPlaybackSession(std::uint64_t id, const std::vector<Track>& tracks, std::size_t ringFrames,
                         std::size_t maxPullFrames = 2048);

    std::uint64_t id() const { return id_; }
    int trackCount() const { return static_cast<int>(tracks_.size()); }
    AudioRing& ring(int track) { return *tracks_[static_cast<std::size_t>(track)].ring; }

    /// Producer: the rings hold enough; sound starts with the next pull.
    void arm() { armed_.store(true, std::memory_order_release); }
    bool armed() const { return armed_.load(std::memory_order_acquire); }

    /// Consumer: renders `frames` device frames (stereo, interleaved) into `out`.
    void render(float* out, std::size_t frames, const MonoFoldDownState& fold);

    /// Left and right gain of each channel id when a track is summed into stereo.
    static std::array<float, 2> stereoGains(int channelId, int channelCount);

private:
    struct TrackState {
        std::unique_ptr<AudioRing> ring;
        int channels = 0;  // mixed channels (at most kMaxMixChannels)
        std::vector<std::array<float, 2>> gains;
        std::vector<float> interleaved;  // scratch: ring channels × maxPullFrames
        std::vector<float> planar;       // scratch: channels × maxPullFrames
        std::uint64_t debt = 0;          // frames played as silence while the ring was late
    };

    std::uint64_t id_;
    std::vector<TrackState> tracks_;
    std::size_t maxPull_;
    std::atomic<bool> armed_{false};
};

class AuditionAudioMixer {
public:
    static constexpr int kDeviceChannels = 2;

    AuditionAudioMixer(MonoFoldDownState& fold, int deviceRate);
    ~AuditionAudioMixer();
    AuditionAudioMixer(const AuditionAudioMixer&) = delete;
    AuditionAudioMixer& operator=(const AuditionAudioMixer&) = delete;

    int deviceRate() const { return deviceRate_; }

    // Producer (decode thread).

    /// Makes `session` (or none) the one the pull path plays; the previous one is freed
    /// once no pull uses it any more.
    void install(std::unique_ptr<AudioPlaybackSession> session);

    // Consumer (the output's thread).

    /// Fills `frames` interleaved stereo frames: the current session's sound once it is
    /// armed, silence otherwise.
    void pull(float* out, std::size_t frames);
    /// The output's estimate of frames pulled but not yet heard.
    void setLatencyFrames(std::int64_t frames) { latency_.store(frames, std::memory_order_relaxed); }

    // Clock figures (any thread).

    /// Device frames pulled so far.
    std::int64_t pulledFrames() const { return pulled_.load(std::memory_order_acquire); }
    std::int64_t latencyFrames() const { return latency_.load(std::memory_order_relaxed); }
    /// The device frame at which session `id` started sounding, or −1 before it has.
    std::int64_t startFrameOf(std::uint64_t sessionId) const;

private:
    MonoFoldDownState& fold_;
    int deviceRate_;
    std::atomic<AudioPlaybackSession*> current_{nullptr};
    std::unique_ptr<AudioPlaybackSession> owned_;  // producer side: keeps `current_` alive
    std::atomic<bool> inPull_{false};
    std::atomic<std::uint64_t> pullSerial_{0};
    std::atomic<std::int64_t> pulled_{0};
    std::atomic<std::int64_t> latency_{0};
    /// Session id (high 16 bits) and start frame (low 48 bits) of the last session that
    /// started sounding.
    std::atomic<std::uint64_t> started_{0};
    std::uint64_t startedId_ = 0;  // consumer side
};

}  // namespace lumivane
