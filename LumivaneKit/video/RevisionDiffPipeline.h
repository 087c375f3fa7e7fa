#pragma once
// The engine room of the revision diff: one time range (a chunk) of two movies is
// decoded on two threads into 32 x 32 luma thumbnails, the thumbnails are paired in
// decode order and every pair is measured for how much and where it differs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "LumivaneKit/video/RevisionDiffChannel.h"

namespace lumivane {

inline constexpr const char* kRevisionDiffErrorDomain = "Lumivane.Diff";

/// Side length of the thumbnail grid.
inline constexpr int kDiffGridSize = 32;
inline constexpr std::size_t kDiffGridCells = 1024;
/// Ring size of each decoder's channel and the most thumbnails taken per receive.
inline constexpr std::ptrdiff_t kDiffChannelCapacity = 96;
inline constexpr std::ptrdiff_t kDiffBatchSize = 64;

/// One decoded thumbnail: full-range luma (0 black, 255 white), row-major, row 0 at
/// the top.
struct CompactLumaFrame {
    double timeSeconds = 0;
    std::array<std::uint8_t, kDiffGridCells> luma{};
};

/// The comparison of one thumbnail pair. An empty changed-cell box is (32, -1, 32, -1).
struct FrameDiffSample {
    std::int64_t frame = 0;
    double time = 0;
    float meanDiff = 0;
    std::int64_t minC = kDiffGridSize;
    std::int64_t maxC = -1;
    std::int64_t minR = kDiffGridSize;
    std::int64_t maxR = -1;

    bool hasBox() const { return maxC >= 0; }
    friend bool operator==(const FrameDiffSample&, const FrameDiffSample&) = default;
};

/// A time range of a movie as media times of time scale 60000.
struct RevisionDiffTimeRange {
    static constexpr std::int64_t kTimescale = 60000;
    std::int64_t start = 0;     // in 1/60000 s
    std::int64_t duration = 0;  // in 1/60000 s

    /// Both values rounded to the nearest tick.
    static RevisionDiffTimeRange fromSeconds(double startSeconds, double durationSeconds);
    double startSeconds() const { return static_cast<double>(start) / kTimescale; }
    double durationSeconds() const { return static_cast<double>(duration) / kTimescale; }
    double endSeconds() const { return static_cast<double>(start + duration) / kTimescale; }
    friend bool operator==(const RevisionDiffTimeRange&, const RevisionDiffTimeRange&) = default;
};

// ---------------------------------------------------------------------------
// Where the pictures come from. The real movies are read through FFmpeg; tests
// hand in sources of their own.

/// How the 1024 grid bytes of a decoded picture are to be read.
enum class DiffLumaGrid {
    videoRange,  // 8-bit video-range luma (16 black, 235 white) sampled at the grid positions
    fullRange,   // already full-range luma (0 black, 255 white)
    none,        // the picture could not be read: the thumbnail stays black
};

/// One decoded picture, reduced to its 32 x 32 grid samples.
struct DiffDecodedPicture {
    /// Presentation time in seconds; absent when the stream gives none.
    std::optional<double> presentationSeconds;
    /// False for a sample that carries no picture at all (it is counted, never sent).
    bool hasImage = true;
    DiffLumaGrid gridKind = DiffLumaGrid::videoRange;
    std::array<std::uint8_t, kDiffGridCells> grid{};
};

/// A started reader of one movie's first video track.
class DiffFrameReader {
public:
    virtual ~DiffFrameReader() = default;
    /// The next picture in presentation order (within the time range, when one was
    /// given). False at the end of the stream or range. A read or decode failure
    /// throws.
    virtual bool next(DiffDecodedPicture& picture) = 0;
};

/// One opened movie.
class DiffMovie {
public:
    virtual ~DiffMovie() = default;
    virtual double durationSeconds() = 0;
    virtual bool hasVideoTrack() = 0;
    /// Nominal frame rate of the first video track (may be 0 or NaN when unknown).
    virtual double nominalFrameRate() = 0;
    /// Starts reading the first video track over the range (the whole track when
    /// absent): seeks before its start, drops earlier pictures and ends at its end.
    /// Throws when the reader cannot be set up or started.
    virtual std::unique_ptr<DiffFrameReader> startReading(const std::optional<RevisionDiffTimeRange>& range) = 0;
};

/// Opens a movie; throws when the file cannot be opened.
using DiffMovieOpener = std::function<std::unique_ptr<DiffMovie>(const std::filesystem::path&)>;

/// The FFmpeg-backed opener used by the engine.
DiffMovieOpener ffmpegDiffMovieOpener();

// ---------------------------------------------------------------------------
// Pieces of the pipeline.

/// Pixel row (of `height`) or column (of `width`) sampled by grid row or column
/// `index`: min(size/64 + size*index/32, size-1), integer arithmetic.
inline int diffGridPosition(int size, int index) {
    const long long s = size;
    const long long p = s / 64 + s * index / 32;
    return static_cast<int>(p < s - 1 ? p : s - 1);
}

/// Samples an 8-bit luma plane at the 32 x 32 grid positions:
/// y = min(H/64 + H*i/32, H-1), x = min(W/64 + W*j/32, W-1). A plane of zero size
/// leaves the grid at zero.
void sampleDiffGrid(const std::uint8_t* plane, int width, int height, std::ptrdiff_t bytesPerRow,
                    std::array<std::uint8_t, kDiffGridCells>& grid);

/// Video-range luma stretched to full range: 0 below 16, 255 from 235, otherwise
/// floor(255 * (Y - 16) / 219).
std::uint8_t videoToFullRangeLuma(std::uint8_t y);

/// The thumbnail of a decoded picture at the given time.
CompactLumaFrame makeCompactLumaFrame(const DiffDecodedPicture& picture, double timeSeconds);

/// Compares one pair: mean absolute difference over 1024 * 255, and the box of cells
/// differing by 12 or more when the mean is above 0.012.
FrameDiffSample compareLumaPair(const CompactLumaFrame& a, const CompactLumaFrame& b, std::int64_t frame);

/// Reads one track into the channel until the stream ends, the cancel flag is raised
/// or the channel refuses an item. Never closes the channel. Throws on failure to
/// start and on a read or decode failure.
void decodeDiffStream(DiffMovie& movie, const std::optional<RevisionDiffTimeRange>& range, double fps,
                      AtomicBool& cancelFlag, BoundedFrameChannel<CompactLumaFrame>& channel);

/// Called with the number of pairs of each batch just compared, on the chunk's
/// consumer thread.
using DiffBatchCallback = std::function<void(std::int64_t)>;

/// Compares one chunk of two movies and returns its samples in pairing order,
/// `frame` counted from 0 within the chunk. A stop request ends the comparison at
/// the next batch boundary with the samples so far. Fails with code 2 when a movie
/// has no video track, and with the first decoder error when either side fails.
std::vector<FrameDiffSample> compareChunkParallel(const std::filesystem::path& urlA, const std::filesystem::path& urlB,
                                                  const std::optional<RevisionDiffTimeRange>& timeRange, double fps,
                                                  const DiffBatchCallback& onBatchCompared, std::stop_token stopToken,
                                                  const DiffMovieOpener& opener);

std::vector<FrameDiffSample> compareChunkParallel(const std::filesystem::path& urlA, const std::filesystem::path& urlB,
                                                  const std::optional<RevisionDiffTimeRange>& timeRange, double fps,
                                                  const DiffBatchCallback& onBatchCompared,
                                                  std::stop_token stopToken = {});

}  // namespace lumivane
