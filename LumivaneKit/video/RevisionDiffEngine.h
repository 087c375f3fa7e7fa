#pragma once
// Compares two exports of the same programme frame by frame and lists the ranges of
// frames whose picture changed, with where on the picture the change lies; also
// draws a boosted difference picture of two frames of the same moment.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/Image.h"
#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/video/RevisionDiffPipeline.h"

namespace lumivane {

/// One changed run of compared frame pairs.
struct RevisionChangeSegment {
    Uuid id;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    double startSeconds = 0;
    double endSeconds = 0;
    std::string startTimecode;
    std::string endTimecode;
    double peakDeltaPercent = 0;
    std::string regionDescription;
    NormalizedBox changedBox;

    /// endFrame - startFrame + 1, at least 1.
    std::int64_t frameCount() const;

    friend bool operator==(const RevisionChangeSegment&, const RevisionChangeSegment&) = default;

    Json toJson() const;
    static RevisionChangeSegment fromJson(const Json& json);
};

/// The result of one comparison.
struct RevisionDiffReport {
    std::filesystem::path urlA;
    std::filesystem::path urlB;
    std::string fileNameA;
    std::string fileNameB;
    double fps = 1;
    std::int64_t framesCompared = 0;
    std::int64_t changedFrameCount = 0;
    double durationDeltaSeconds = 0;
    std::vector<RevisionChangeSegment> segments;
    double elapsedSeconds = 0.01;

    /// Share of compared pairs outside every segment, 0 to 100 (100 when none compared).
    double unchangedPercent() const;
    /// Pairs compared per second of wall-clock time (0 without elapsed time).
    double effectiveFPS() const;
};

/// Receives (fraction done, phase text); may be called from any thread, also from two
/// at once.
using RevisionDiffProgress = std::function<void(double, const std::string&)>;

namespace RevisionDiffEngine {

inline constexpr const char* kErrorDomain = "Lumivane.Diff";

/// Compared durations from this length on are split into two chunks.
inline constexpr double kTwoChunkFromSeconds = 20.0;

/// The time ranges compared for a compared duration: one chunk without range below
/// 20 s; from 20 s two chunks [0, d/2) and [d/2, d + 0.5).
std::vector<std::optional<RevisionDiffTimeRange>> planChunks(double comparedDurationSeconds);

/// What the comparison reads movies with and how it splits them; the defaults are the
/// FFmpeg reader and planChunks.
struct Environment {
    DiffMovieOpener opener;
    std::function<std::vector<std::optional<RevisionDiffTimeRange>>(double)> chunkPlan;
};

/// Compares version A with version B. A stop request ends the comparison early with a
/// report over the pairs compared so far. Fails with code 1 when either file has no
/// video track, and with the first error of any chunk.
RevisionDiffReport compare(const std::filesystem::path& versionA, const std::filesystem::path& versionB,
                           const RevisionDiffProgress& onProgress, std::stop_token stopToken = {});

RevisionDiffReport compare(const std::filesystem::path& versionA, const std::filesystem::path& versionB,
                           const RevisionDiffProgress& onProgress, std::stop_token stopToken,
                           const Environment& environment);

/// Groups joined samples (frame numbers over the whole comparison) into changed
/// segments; returns them with the number of pairs they cover.
std::pair<std::vector<RevisionChangeSegment>, std::int64_t> buildChangedSegments(
    const std::vector<FrameDiffSample>& samples, std::int64_t nominalFPS);

/// Plain-language name of a changed region.
std::string describeRegion(const NormalizedBox& box);

/// |A - B| per channel, boosted 4.5 times and clamped, at version A's size (B is
/// scaled to it when the sizes differ). Null when either frame has no picture.
ImageRef makeDifferenceHeatmap(const ImageRef& frameA, const ImageRef& frameB);

}  // namespace RevisionDiffEngine

}  // namespace lumivane
