#pragma once
// The loudness analysis of a movie: every audio track mixed to one or two channels and
// measured in 100 ms blocks (BS.1770 / EBU R128 loudness, loudness range, 4x true peak,
// channel levels, phase correlation, speech-band envelope), then judged against the
// scan's delivery preset.
//
// Where this measurement departs from the published meters, on purpose:
//  - partial windows at the start of the file count as gating blocks and as short-term values;
//  - the loudness-range gate is 20 LU below the integrated loudness;
//  - the true peak is interpolated only in blocks whose sample peak exceeds 0.25, with a
//    12-tap interpolator of our own, each block on its own samples;
//  - more than two source channels reach the measurement only as a two-channel mix-down.

#include <cstddef>
#include <stop_token>
#include <vector>

#include "LumivaneKit/audio/LoudnessMeter.h"
#include "LumivaneKit/model/DeliveryPreset.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanProgress.h"

namespace lumivane::AudioHealthEngine {

/// Phase text of the single progress report of the analysis.
inline constexpr const char* kProgressPhase = "Measuring EBU R128 loudness, true-peak & phase (vDSP SIMD)...";

/// Reads and measures the audio of one movie. Of the media facts it uses hasAudioTrack,
/// url, audioSampleRate and audioChannels (analysis rate and channel count),
/// durationSeconds (to size its series) and frameRate (finding timecodes); of the
/// configuration only the preset.
///
/// Returns the empty result for a movie without audio, without an audio track or with
/// less than one 100 ms block of audio. Throws LumivaneError when the file or its audio
/// cannot be opened, or when decoding fails part-way (a partial read is never reported
/// as the whole programme), and CancellationError when stop is requested (checked once
/// per decoded buffer).
AudioScanResult analyze(const VideoMediaInfo& mediaInfo, const ScanConfiguration& config,
                        const ProgressCallback& onProgress, std::stop_token stop = {});

/// The analysis rate for a first-track rate: that rate from 44.1 kHz up, else 48 kHz.
double analysisSampleRate(double sourceSampleRate);
/// One channel for a mono (or unknown) first track, else two.
int analysisChannels(std::int64_t sourceChannels);

/// The speech envelope of a series: two points per block at 0.1 k + 0.025 and + 0.075 s.
std::vector<AudioOnsetPoint> speechEnvelope(const BlockSeries& series);

/// The whole result of a measured series: summary, findings against the preset, envelope.
/// An empty series gives the empty result.
AudioScanResult makeResult(const BlockSeries& series, int channels, double fps, DeliveryPreset preset);

/// The audio findings of one analysis, in this order: loudness (at most one), true-peak
/// runs, phase runs, dead-channel runs, volume jumps. Pure; reads only its arguments.
std::vector<QCIssue> evaluateAudioIssues(const AudioHealthSummary& summary, const std::vector<double>& blockTruePeak,
                                         const std::vector<double>& blockPhase,
                                         const std::vector<double>& blockLeftMS,
                                         const std::vector<double>& blockRightMS,
                                         const std::vector<double>& shortTermLUFS, int channels, double fps,
                                         DeliveryPreset preset);

/// The loudness deviation beyond which a loudness finding is critical, LU.
double loudnessCriticalLimit(DeliveryPreset preset);

}  // namespace lumivane::AudioHealthEngine
