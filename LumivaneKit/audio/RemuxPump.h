#pragma once
// The interleaving loop of the loudness fix. It moves every stored sample of the
// video track from the reader to the writer untouched and every decoded buffer of each
// audio track through the buffer processing, keeping the write positions of video and
// audio within a quarter of a second of each other. It polls (pull style), sleeps 2 ms
// when nothing can move and gives up when nothing has moved for 20 s.
//
// The media side is behind RemuxPumpIO so the loop can be driven by fakes.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "LumivaneKit/audio/AudioBufferProcessing.h"

namespace lumivane {

/// One stored video sample, opaque to the pump.
struct RemuxVideoSample {
    std::optional<double> presentationSeconds;  // absent when the sample has no valid time
    std::shared_ptr<void> payload;              // what the writer side needs to append it
};

/// One decoded audio buffer: interleaved float PCM at the lane's rate and channel count.
struct DecodedAudioBuffer {
    std::vector<float> samples;
    std::optional<double> presentationSeconds;  // the source's time of the first frame
};

/// The reader outputs and writer inputs of one remux, seen from the pump.
/// copyNext… returns nothing when a source is exhausted and throws when it fails.
class RemuxPumpIO {
public:
    virtual ~RemuxPumpIO() = default;

    /// True while the writer accepts media.
    virtual bool writerIsWriting() = 0;
    /// The writer's own error text, when it has one.
    virtual std::optional<std::string> writerError() = 0;
    /// Cancels the writer if it is still writing and the reader if it is still reading.
    virtual void cancelPending() = 0;

    virtual bool videoReady() = 0;
    virtual std::optional<RemuxVideoSample> copyNextVideoSample() = 0;
    virtual bool appendVideoSample(const RemuxVideoSample& sample) = 0;
    virtual void finishVideo() = 0;

    virtual bool audioReady(std::size_t lane) = 0;
    virtual std::optional<DecodedAudioBuffer> copyNextAudioBuffer(std::size_t lane) = 0;
    virtual bool appendAudioBuffer(std::size_t lane, const ProcessedAudioBuffer& buffer) = 0;
    virtual void finishAudio(std::size_t lane) = 0;

    /// Monotonic clock and the idle sleep; tests replace both.
    virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    /// Sleeps about 2 ms; throws CancellationError when the stop token is triggered meanwhile.
    virtual void idleSleep(std::stop_token stop);
};

struct RemuxPumpSettings {
    float linearGain = 1.0f;
    float ceilingLinear = 1.0f;
    bool fixInvertedPhase = false;
};

/// The pacing window between video and audio write positions, in seconds.
inline constexpr double kRemuxPacingWindowSeconds = 0.25;
/// How long the pump waits without any progress before it gives up.
inline constexpr std::chrono::seconds kRemuxStallTimeout{20};

/// Runs the pump until every source is finished (every writer input then marked
/// finished). `lanes` hold one entry per audio track, in the order of the IO's lane
/// indexes; `fixedPhaseBlocks` counts buffers judged polarity-inverted, all lanes
/// together. On failure or cancellation it calls io.cancelPending() and throws:
/// LumivaneError "Lumivane.AudioFix" codes 3 (a source failed part-way), 6, 7, 8, 9,
/// or CancellationError.
void runRemuxPump(RemuxPumpIO& io, std::vector<AudioLane>& lanes, const RemuxPumpSettings& settings,
                  int& fixedPhaseBlocks, std::stop_token stop);

/// The stall message of the pump (code 9), built from its state.
std::string remuxStallMessage(bool videoDone, bool videoReady, double lastVideoPTS,
                              const std::vector<AudioLane>& lanes, const std::vector<bool>& laneReady);

}  // namespace lumivane
