#pragma once
// The loudness fix: writes a new movie beside the source in which the first video
// track's stored samples pass through untouched and every audio track is decoded,
// brought to the delivery preset's target loudness by one fixed gain, peak-limited
// below the preset's true-peak ceiling less 0.2 dB, optionally repaired where its right
// channel is polarity-inverted, and encoded again (24-bit PCM in a QuickTime movie, AAC
// in MPEG-4). The new file is then measured again. The source is only ever read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/DeliveryPreset.h"
#include "LumivaneKit/model/ScanReport.h"

namespace lumivane {

struct AudioFixResult {
    std::filesystem::path outputURL;
    double previousLUFS = 0;         // the report's integrated loudness
    double updatedLUFS = 0;          // measured again on the new file
    double previousTruePeakdBTP = 0;
    double updatedTruePeakdBTP = 0;
    double appliedGainDB = 0;        // the clamped gain, -24 ... +18 dB
    std::int64_t fixedPhaseBlocks = 0;
    double elapsedSeconds = 0.05;    // at least 0.05
};

/// Integrated loudness and true peak of a written file.
struct LoudnessFigures {
    double integratedLUFS = -70.0;
    double truePeakdBTP = -96.0;
};

namespace AudioRemuxNormalizer {

inline constexpr const char* kErrorDomain = "Lumivane.AudioFix";

/// Measures a finished copy; the default is the program's own loudness analysis.
using FixedCopyMeasurer =
    std::function<LoudnessFigures(const std::filesystem::path& output, DeliveryPreset preset, std::stop_token stop)>;

/// Writes the loudness-fixed copy of the report's movie and measures it again. The copy's
/// colour tags follow the movie's tags as they are when the fix runs, not as the report
/// found them.
/// Throws LumivaneError in the "Lumivane.AudioFix" domain (codes 1 to 11), errors of
/// the media layer passed on, or CancellationError. Whatever fails, the source is left
/// as it was and no partial output remains; only a failing re-measurement leaves the
/// finished output in place.
AudioFixResult normalizeAudioLosslessVideo(const ScanReport& report, bool fixInvertedPhase, std::stop_token stop = {},
                                           const FixedCopyMeasurer& measure = {});

/// The default re-measurement: probe the file, run the loudness analysis with the preset.
LoudnessFigures measureFixedCopy(const std::filesystem::path& output, DeliveryPreset preset, std::stop_token stop);

// ---- The rules of the fix, exposed for tests and for the window's texts.

/// True when the source's extension (any letter case) is mp4 or m4v: the copy is MPEG-4.
bool writesMPEG4(const std::filesystem::path& source);
/// Beside the source: its name without extension, every "_AudioFixed" removed, then
/// "_AudioFixed." and "mp4" or "mov"; shortened as fittedFileName does when that would
/// be too long for the file system.
std::filesystem::path outputLocation(const std::filesystem::path& source);

/// The preset's true-peak ceiling less 0.2 dB.
double ceilingdBTP(DeliveryPreset preset);

struct GainPlan {
    double appliedGainDB = 0;  // target - previous when previous is above -65, clamped to -24 ... +18
    float linearGain = 1;
    float ceilingLinear = 1;
};
GainPlan gainPlan(double previousLUFS, DeliveryPreset preset);

/// AAC bit rate of a track: 128 kbit/s per channel, at most 1.28 Mbit/s.
std::int64_t aacBitRate(int channels);

/// Sample rate and channel count a track is decoded to and written at.
struct TrackFormat {
    int sampleRate = 48000;
    int channels = 2;
};
/// From the track's own description (when it has one) and the report's rate.
TrackFormat trackFormat(bool hasDescription, double trackSampleRate, int trackChannels, double reportSampleRate);

/// The colour tags the copy carries: a source that already matches QuickTime gets the
/// 1-1-1 tags; any other keeps its own tags as they are. A `gama` atom only where the
/// source had one.
struct ColorCarryOver {
    bool writeColr = false;
    std::uint16_t primaries = 2, transfer = 2, matrix = 2;  // 2: unspecified
    std::optional<bool> fullRange;
    std::optional<double> gamma;
};
ColorCarryOver colorCarryOver(const ColorMetadata& source);

/// "Audio track <i+1> (<channels> channels) <reason>. Nothing was changed — fix this
/// file's loudness in your editor instead." (code 11).
std::string audioTrackErrorMessage(std::size_t trackIndex, int channels, const std::string& reason);

}  // namespace AudioRemuxNormalizer
}  // namespace lumivane
