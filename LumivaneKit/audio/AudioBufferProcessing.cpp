/*
 * Turns one decoded buffer of interleaved samples into a gained and limited copy, with the right
 * channel flipped where a stereo buffer measures as inverted. Polarity is judged once over the
 * whole buffer, then a per-frame loop applies polarity, gain and limiter in that order. The lane
 * carries the limiter gain and the polarity from one buffer to the next, so the buffers of a track
 * must arrive in playing order with a lane of their own.
 */
#include "LumivaneKit/audio/AudioBufferProcessing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivane {

namespace {
constexpr std::size_t kPhaseTestMinFrames = 256;  // also the length of a polarity ramp
constexpr float kInvertedBelow = -0.35f;
constexpr float kNormalAbove = 0.1f;
constexpr float kSilenceDenominator = 1e-5f;
}  // namespace

float limiterReleaseCoefficient(double sampleRate) {
    // The negated test also catches NaN. A coefficient of 0 lets the limiter gain return to 1 in a
    // single frame; at 48000 Hz the result is exp(-1/3840), about 0.99974.
    if (!(sampleRate > 0.0)) return 0.0f;
    return static_cast<float>(std::exp(-1.0 / (sampleRate * 0.08)));
}

AudioLane AudioLane::make(int channels, double sampleRate) {
    AudioLane lane;
    lane.channels = std::max(channels, 1);
    lane.sampleRate = sampleRate;
    lane.releaseCoeff = limiterReleaseCoefficient(sampleRate);
    return lane;
}

std::optional<ProcessedAudioBuffer> processAudioSampleBuffer(std::span<const float> interleaved, AudioLane& lane,
                                                             float linearGain, float ceilingLinear,
                                                             bool fixInvertedPhase, int& fixedPhaseBlocks) {
    const std::size_t channels = static_cast<std::size_t>(std::max(lane.channels, 1));
    const std::size_t frames = interleaved.size() / channels;
    if (frames < 1) return std::nullopt;

    ProcessedAudioBuffer out;
    out.channels = static_cast<int>(channels);
    out.frameCount = static_cast<int64_t>(frames);
    out.samples.assign(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    float* x = out.samples.data();

    // Polarity of the right channel: measured on the samples as decoded.
    const float oldPolarity = lane.phasePolarityR;
    // Between the two thresholds, in near silence or in a short buffer the earlier polarity
    // stands, so a weak correlation such as 0.0 doesn't toggle the channel.
    float target = oldPolarity;
    if (fixInvertedPhase && channels == 2 && frames >= kPhaseTestMinFrames) {
        float sumL = 0.0f, sumR = 0.0f, cross = 0.0f;
        for (std::size_t i = 0; i < frames; ++i) {
            const float l = x[2 * i];
            const float r = x[2 * i + 1];
            sumL += l * l;
            sumR += r * r;
            cross += l * r;
        }
        const float den = std::sqrt(sumL * sumR);
        if (den > kSilenceDenominator) {
            const float correlation = cross / den;
            if (correlation < kInvertedBelow) {
                target = -1.0f;
                ++fixedPhaseBlocks;
            } else if (correlation > kNormalAbove) {
                target = 1.0f;
            }
        }
    }

    const std::size_t rampFrames = std::min(frames, kPhaseTestMinFrames);
    const bool ramping = target != oldPolarity;
    float g = lane.limiterGain;
    const float release = lane.releaseCoeff;
    for (std::size_t i = 0; i < frames; ++i) {
        float* frame = x + i * channels;
        if (channels == 2) {
            float p = target;
            if (ramping && i < rampFrames) {
                // Starts at the old polarity so the sign change makes no step: going from 1 to -1
                // over 256 frames, frame 64 gets 0.5 and frame 128 gets 0.
                p = oldPolarity + (target - oldPolarity) * (static_cast<float>(i) / static_cast<float>(rampFrames));
            }
            frame[1] *= p;
        }
        float peak = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) {
            frame[c] *= linearGain;
            peak = std::max(peak, std::fabs(frame[c]));
        }
        const float need = (peak > ceilingLinear && peak > 1e-6f) ? ceilingLinear / peak : 1.0f;
        // A louder frame pulls the gain down at once: ceiling 0.8 and peak 1.6 give 0.5. Recovery
        // heads for 1 rather than for need, so it can land slightly above need, and the clamp
        // below then holds the ceiling.
        if (need < g) {
            g = need;
        } else {
            g = release * g + (1.0f - release);
        }
        for (std::size_t c = 0; c < channels; ++c) {
            const float limited = frame[c] * g;
            // A non-numeric sample (a damaged decode) becomes silence rather than noise.
            frame[c] = std::isnan(limited) ? 0.0f : std::clamp(limited, -ceilingLinear, ceilingLinear);
        }
    }
    lane.limiterGain = g;
    lane.phasePolarityR = target;

    const double rate = std::round(lane.sampleRate);
    out.timescale = static_cast<int32_t>(std::clamp(rate, 1.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
    out.presentationFrame = lane.sampleOffset;
    return out;
}

}  // namespace lumivane
