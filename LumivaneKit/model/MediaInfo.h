#pragma once
// The measured facts of one movie: the probed media facts, the audio summary with
// its loudness timeline, and the audio analysis result with its speech envelope.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/JsonFwd.h"

namespace lumivane {

/// What the media probe learns about a movie file.
struct VideoMediaInfo {
    std::filesystem::path url;
    std::string fileName;
    std::int64_t fileSizeBytes = 0;
    double durationSeconds = 0;
    double frameRate = 0;
    std::int64_t totalFrames = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string codecFourCC;
    std::string codecDisplayName;
    bool isVariableFrameRate = false;
    double videoBitrateMbps = 0;
    std::int64_t audioChannels = 0;
    double audioSampleRate = 0;
    bool hasAudioTrack = false;
    std::string containerExtension;
    ColorMetadata colorMetadata;
    std::string sha256Short;

    /// "4K UHD (3840×2160)", "2.5K (…)", "1080p (…)" by width, or the bare "1280×720".
    std::string resolutionLabel() const;
    /// fileSizeBytes as a file manager shows it (see formatByteCount).
    std::string formattedFileSize() const;

    friend bool operator==(const VideoMediaInfo&, const VideoMediaInfo&) = default;

    Json toJson() const;
    static VideoMediaInfo fromJson(const Json& json);
};

/// One point of the loudness timeline.
struct LoudnessTimelinePoint {
    double timeSeconds = 0;
    double momentaryLUFS = 0;
    double shortTermLUFS = 0;
    double truePeakdBTP = 0;
    double phaseCorrelation = 0;

    /// The identity in lists: the time.
    double id() const noexcept { return timeSeconds; }

    friend bool operator==(const LoudnessTimelinePoint&, const LoudnessTimelinePoint&) = default;

    Json toJson() const;
    static LoudnessTimelinePoint fromJson(const Json& json);
};

/// The figures of the loudness analysis; `empty()` stands for a movie without audio.
struct AudioHealthSummary {
    bool hasAudio = false;
    double integratedLUFS = -70.0;
    double shortTermMaxLUFS = -70.0;
    double momentaryMaxLUFS = -70.0;
    double loudnessRangeLU = 0.0;
    double truePeakdBTP = -96.0;
    double leftRMSdBFS = -96.0;
    double rightRMSdBFS = -96.0;
    double minPhaseCorrelation = 1.0;
    double avgPhaseCorrelation = 1.0;
    std::vector<LoudnessTimelinePoint> timeline;

    /// The one shared empty summary: no audio, -70 LUFS, -96 dB, range 0, correlation 1.
    static const AudioHealthSummary& empty();

    friend bool operator==(const AudioHealthSummary&, const AudioHealthSummary&) = default;

    Json toJson() const;
    static AudioHealthSummary fromJson(const Json& json);
};

/// One point of the speech-band envelope: RMS of the 300-3400 Hz band of the mid
/// signal over 50 ms; two points per 100 ms block, 0.05 s apart, in time order.
struct AudioOnsetPoint {
    double timeSeconds = 0;
    float energy = 0;
};

/// The result of the audio analysis of one movie.
struct AudioScanResult {
    AudioHealthSummary summary;
    std::vector<QCIssue> issues;
    std::vector<AudioOnsetPoint> speechEnvelope;
};

}  // namespace lumivane
