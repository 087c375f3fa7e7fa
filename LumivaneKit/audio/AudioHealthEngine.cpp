/*
 * Measures the audio of one movie and packs the result as summary, findings and speech envelope.
 * analyze picks a rate and channel count, feeds decoded buffers from the reader into a BlockMeter,
 * and hands the finished series to makeResult. That step computes loudness first, since both the
 * summary and the findings draw on it. The per-block series are parallel: index k stands for the
 * 100 ms starting at 0.1 k seconds.
 */
#include "LumivaneKit/audio/AudioHealthEngine.h"

#include <algorithm>
#include <cmath>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ffmpeg/AudioReader.h"

namespace lumivane::AudioHealthEngine {

namespace {

AudioScanResult emptyResult() { return AudioScanResult{AudioHealthSummary::empty(), {}, {}}; }

AudioHealthSummary summarizeWith(const BlockSeries& series, const LoudnessFigures& figures) {
    AudioHealthSummary s;
    const std::size_t n = series.blockCount();
    s.hasAudio = true;
    s.integratedLUFS = figures.integratedLUFS;
    s.shortTermMaxLUFS = figures.shortTermMaxLUFS;
    s.momentaryMaxLUFS = figures.momentaryMaxLUFS;
    s.loudnessRangeLU = figures.loudnessRangeLU;
    s.truePeakdBTP = peakToDecibels(series.maxTruePeak);
    // With no measured samples the division would be 0/0, so both levels take -96 instead.
    if (series.measuredSamples > 0) {
        const double t = static_cast<double>(series.measuredSamples);
        s.leftRMSdBFS = meanSquareToDecibels(series.sumLeftSquares / t);
        s.rightRMSdBFS = meanSquareToDecibels(series.sumRightSquares / t);
    } else {
        s.leftRMSdBFS = s.rightRMSdBFS = -96.0;
    }

    // Correlation only where there is sound (K-weighted energy above about -60.7 LUFS).
    double lowest = 1.0, sum = 0;
    std::size_t counted = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (series.energy[k] > 1e-6) {
            lowest = std::min(lowest, series.phase[k]);
            sum += series.phase[k];
            ++counted;
        }
    }
    // Without a block above the gate there is nothing to compare, and 1.0 (fully in phase) keeps
    // silence from looking like a phase problem.
    s.minPhaseCorrelation = counted ? lowest : 1.0;
    s.avgPhaseCorrelation = counted ? sum / static_cast<double>(counted) : 1.0;

    const std::size_t stride = timelineStride(n);
    s.timeline.reserve(std::min<std::size_t>(185, n));
    // A stride of 3 puts points at 0.0, 0.3 and 0.6 s. The three levels are floored at -65; the
    // phase is copied as it is.
    for (std::size_t k = 0; k < n; k += stride) {
        s.timeline.push_back(LoudnessTimelinePoint{0.1 * static_cast<double>(k),
                                                   std::max(figures.momentaryLUFS[k], -65.0),
                                                   std::max(figures.shortTermLUFS[k], -65.0),
                                                   std::max(peakToDecibels(series.truePeak[k]), -65.0),
                                                   series.phase[k]});
    }
    return s;
}

}  // namespace

double analysisSampleRate(double sourceSampleRate) {
    // A rate of 0 or NaN fails the comparison and gives 48000.
    return sourceSampleRate >= 44100.0 ? sourceSampleRate : 48000.0;
}

int analysisChannels(std::int64_t sourceChannels) { return sourceChannels >= 2 ? 2 : 1; }

std::vector<AudioOnsetPoint> speechEnvelope(const BlockSeries& series) {
    std::vector<AudioOnsetPoint> points;
    points.reserve(series.envelope.size());
    for (std::size_t i = 0; i < series.envelope.size(); ++i) {
        // Integer division pairs the entries: 6 and 7 both belong to block 3 and land at 0.325 and
        // 0.375 s.
        const double blockStart = 0.1 * static_cast<double>(i / 2);
        points.push_back(AudioOnsetPoint{blockStart + (i % 2 == 0 ? 0.025 : 0.075), series.envelope[i]});
    }
    return points;
}

AudioScanResult makeResult(const BlockSeries& series, int channels, double fps, DeliveryPreset preset) {
    if (series.blockCount() == 0) return emptyResult();
    const LoudnessFigures figures = computeLoudness(series.energy);
    AudioHealthSummary summary = summarizeWith(series, figures);
    std::vector<QCIssue> issues = evaluateAudioIssues(summary, series.truePeak, series.phase, series.leftMS,
                                                      series.rightMS, figures.shortTermLUFS, channels, fps, preset);
    // The summary is moved only now, after the findings have read it.
    return AudioScanResult{std::move(summary), std::move(issues), speechEnvelope(series)};
}

AudioScanResult analyze(const VideoMediaInfo& mediaInfo, const ScanConfiguration& config,
                        const ProgressCallback& onProgress, std::stop_token stop) {
    if (!mediaInfo.hasAudioTrack) return emptyResult();
    const double fs = analysisSampleRate(mediaInfo.audioSampleRate);
    const int channels = analysisChannels(mediaInfo.audioChannels);

    ffmpeg::AudioReader reader(mediaInfo.url, static_cast<int>(std::lround(fs)), channels);
    if (reader.trackCount() == 0) return emptyResult();
    if (onProgress) onProgress(ScanProgress(kProgressPhase, 0.58, 0, 0, 0));

    // Takes the rate the reader reports, not the one asked for, so block lengths follow the
    // samples delivered.
    BlockMeter meter(static_cast<double>(reader.sampleRate()), channels);
    // Sized from the probed duration, within reason: a bogus duration must not reserve gigabytes.
    const double duration = std::isfinite(mediaInfo.durationSeconds) ? mediaInfo.durationSeconds : 0.0;
    // A 60 s movie reserves 616 blocks; the upper bound is 360000 blocks, or ten hours.
    const double expectedBlocks = std::clamp(std::round(duration * 10.0) + 16.0, 16.0, 36000.0 * 10.0);
    meter.reserveBlocks(static_cast<std::size_t>(expectedBlocks));

    std::vector<float> buffer;
    for (;;) {
        if (stop.stop_requested()) throw CancellationError();
        if (!reader.read(buffer)) break;
        meter.pushInterleaved(buffer.data(), buffer.size() / static_cast<std::size_t>(channels));
    }
    // A stop requested during the last read would otherwise pass as a finished analysis.
    if (stop.stop_requested()) throw CancellationError();
    return makeResult(meter.series(), channels, mediaInfo.frameRate, config.preset);
}

}  // namespace lumivane::AudioHealthEngine
