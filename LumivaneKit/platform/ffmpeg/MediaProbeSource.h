#pragma once
// The facts of a movie's tracks that the media probe needs, read through FFmpeg from a
// local file only. Each field says where it comes from in the .cpp.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lumivane::platform {

struct ProbedVideoTrack {
    /// The track's stored picture size in pixels, before its display transform.
    double naturalWidth = 0;
    double naturalHeight = 0;
    /// The display transform's linear part (a, b, c, d): x' = a·x + c·y, y' = b·x + d·y.
    std::array<double, 4> transform{1, 0, 0, 1};
    /// Frames per second over the whole track; 0 when unknown.
    float nominalFrameRate = 0;
    /// The shortest duration of one sample, in seconds; nothing when the timing has none.
    std::optional<double> minFrameDurationSeconds;
    /// Average data rate in bits per second.
    float estimatedDataRate = 0;
    /// The sample entry's four-character code, most significant byte first; nothing when
    /// the track has no sample description.
    std::optional<std::uint32_t> mediaSubType;
};

struct ProbedAudioTrack {
    /// False when the track's format cannot be described (rate and channels unknown).
    bool described = false;
    double sampleRate = 0;
    std::int64_t channels = 0;
};

struct ProbedMovie {
    /// The file was read as a QuickTime or MPEG-4 (ISO base media) file.
    bool isQuickTimeFamily = false;
    /// Seconds; NaN when the container states none.
    double durationSeconds = 0;
    std::vector<ProbedVideoTrack> videoTracks;
    std::vector<ProbedAudioTrack> audioTracks;
};

/// Opens the movie (file protocol only) and reads its tracks. Throws LumivaneError when
/// the file cannot be opened or is not a readable movie.
ProbedMovie probeMovie(const std::filesystem::path& path);

}  // namespace lumivane::platform
