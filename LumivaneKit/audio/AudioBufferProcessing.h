#pragma once
// Sample-level stage of the loudness fix: polarity repair of an inverted right
// channel, the normalisation gain, a peak limiter toward the delivery ceiling with a
// final hard clamp, and the restamping of every buffer on its track's own sample
// clock. Pure functions over interleaved 32-bit float PCM; no media library involved.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumivane {

/// The per-track state of one remux. The pump owns `done`, `sampleOffset` and
/// `lastPTS`; the buffer processing owns `limiterGain` and `phasePolarityR`.
struct AudioLane {
    int channels = 1;             // samples per frame, at least 1
    double sampleRate = 48000.0;  // Hz
    float releaseCoeff = 1.0f;    // limiter release factor per frame (80 ms time constant)

    bool done = false;
    int64_t sampleOffset = 0;  // frames written so far: the time of the next buffer in 1/rate units
    double lastPTS = -1.0;     // end of the audio written so far, in seconds; -1 before the first append
    float limiterGain = 1.0f;
    float phasePolarityR = 1.0f;

    /// A lane with its initial values; channels below 1 count as 1.
    static AudioLane make(int channels, double sampleRate);
};

/// exp(-1 / (sampleRate * 0.08)) computed in double precision, stored as float.
float limiterReleaseCoefficient(double sampleRate);

/// A processed buffer: whole frames of interleaved float PCM stamped on the lane's
/// sample clock (presentation time = presentationFrame / timescale).
struct ProcessedAudioBuffer {
    std::vector<float> samples;  // frameCount * channels values
    int channels = 1;
    int64_t frameCount = 0;
    int64_t presentationFrame = 0;
    int32_t timescale = 48000;  // the lane's rate rounded to a whole number
};

/// Processes one decoded buffer of interleaved float samples for `lane`. A trailing
/// partial frame is ignored. Returns nothing when the buffer holds less than one whole
/// frame. Updates the lane's limiter gain and right-channel polarity, and adds one to
/// `fixedPhaseBlocks` for every stereo buffer judged polarity-inverted. It leaves
/// `sampleOffset` alone: the caller advances it by the returned frame count.
std::optional<ProcessedAudioBuffer> processAudioSampleBuffer(std::span<const float> interleaved, AudioLane& lane,
                                                             float linearGain, float ceilingLinear,
                                                             bool fixInvertedPhase, int& fixedPhaseBlocks);

}  // namespace lumivane
