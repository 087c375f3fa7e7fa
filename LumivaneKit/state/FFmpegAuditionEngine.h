#pragma once
// The audition player's engine: FFmpeg decoding on a thread of its own, sound pulled by an
// audio output through the mixer (with the mono fold-down), and the clock.
//
//  - Exact seeks: from the key frame at or before the target, decoded forward to the
//    picture that holds it; the sound starts at the target's sample. A seek asked for
//    while another is decoding interrupts it; a burst of seeks costs one more decode,
//    for the last target.
//  - Rates 1 and 2 forward with sound (at 2 the sound is resampled, so it plays an
//    octave up); −1 and −2 backwards, silent: one key-frame group at a time is decoded
//    and kept at the surface's size, within a memory cap, then shown last to first.
//  - Clock: the audio output's pulled frames while sound plays, else the monotonic time
//    source. Forward play stops itself at the end of the item, backward play at 0.
//
// Thread use as AuditionEngine says. Operations take one mutex briefly; the decode thread
// never holds it while it decodes.

#include <cstddef>
#include <functional>
#include <memory>

#include "LumivaneKit/state/AuditionAudioOutput.h"
#include "LumivaneKit/state/AuditionEngine.h"

namespace lumivane {

struct AuditionEngineOptions {
    /// Monotonic time source (null: the steady clock).
    std::shared_ptr<const PlaybackTimeSource> time;
    /// Opens the audio output on the mixer; when it is not set or gives null, a
    /// NullAudioOutput on `time` is used.
    std::function<std::unique_ptr<AudioOutput>(AuditionAudioMixer&)> makeOutput;
    int deviceRate = 48000;
    /// Most memory the pictures kept for backward play may take.
    std::size_t reverseCacheBytes = std::size_t{256} << 20;
    /// Decoding threads for the video (0: all cores).
    int videoThreads = 0;
    /// Called on the decode thread as the decode of each seek begins (tests hold it there).
    std::function<void(double target)> onSeekDecode;
};

class FFmpegAuditionEngine : public AuditionEngine {
public:
    explicit FFmpegAuditionEngine(AuditionEngineOptions options = {});
    ~FFmpegAuditionEngine() override;

    void setEventSink(EventSink sink) override;
    std::uint64_t open(const std::filesystem::path& path) override;
    void close() override;
    std::uint64_t seek(double seconds) override;
    void setRate(float rate) override;
    float rate() const override;
    double currentTime() const override;
    double itemDuration() const override;
    void setMonoFoldDown(bool on) override;
    ImageRef currentFrame() const override;
    void setSurfaceSize(int width, int height) override;

    /// The mixer the audio output pulls (tests read its clock figures).
    AuditionAudioMixer& mixer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumivane
