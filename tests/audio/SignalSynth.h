#pragma once
// Test signals synthesised in memory: sines at given peak levels, stepped in segments
// with a continuous phase, fed to the block meter in uneven chunks.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "LumivaneKit/audio/LoudnessMeter.h"

namespace lumivane::test {

/// One stretch of a stepped sine: peak level in dBFS (per channel) and length.
struct SineSegment {
    double peakDbfs;
    double seconds;
};

/// Interleaved frames of a sine stepped through the segments. rightSign -1 inverts the
/// right channel; rightGain scales it (0 silences it).
inline std::vector<float> steppedSine(double sampleRate, int channels, double frequency,
                                      const std::vector<SineSegment>& segments, double rightSign = 1.0,
                                      double rightGain = 1.0, double phaseRadians = 0.0) {
    std::vector<float> out;
    std::size_t n = 0;
    for (const auto& seg : segments) {
        const double amp = std::pow(10.0, seg.peakDbfs / 20.0);
        const auto frames = static_cast<std::size_t>(std::llround(seg.seconds * sampleRate));
        for (std::size_t i = 0; i < frames; ++i, ++n) {
            const double v =
                amp * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / sampleRate + phaseRadians);
            out.push_back(static_cast<float>(v));
            if (channels == 2) out.push_back(static_cast<float>(v * rightSign * rightGain));
        }
    }
    return out;
}

/// Runs interleaved frames through a meter in chunks of varying size.
inline AudioHealthEngine::BlockSeries meter(double sampleRate, int channels, const std::vector<float>& frames,
                                            std::size_t chunk = 1777) {
    AudioHealthEngine::BlockMeter m(sampleRate, channels);
    const std::size_t total = frames.size() / static_cast<std::size_t>(channels);
    std::size_t at = 0, step = chunk;
    while (at < total) {
        const std::size_t n = std::min(step, total - at);
        m.pushInterleaved(frames.data() + at * static_cast<std::size_t>(channels), n);
        at += n;
        step = step % 3000 + 501;  // uneven chunks, as a decoder hands them out
    }
    return m.takeSeries();
}

}  // namespace lumivane::test
