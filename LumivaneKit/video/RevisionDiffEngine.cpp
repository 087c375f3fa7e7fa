/*
 * Finds out where two movies differ by turning per-frame-pair difference samples into changed
 * segments and a report. The comparison loads both movies for their durations and frame rate,
 * splits the shorter duration into chunks and samples these on parallel threads. Once all threads
 * have joined, the samples are put together in plan order, renumbered and grouped into segments,
 * so grouping needs no locking. While the threads run they share a pair counter, the first failure
 * and one stop source per chunk. The heatmap is separate from this path and works on two pictures
 * the caller already has.
 */
#include "LumivaneKit/video/RevisionDiffEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/LockedCounter.h"
#include "LumivaneKit/model/Timecode.h"

namespace lumivane {

namespace {

// Two thresholds keep a value hovering near the limit from splitting one change into many. Means
// of 0.015, 0.012, 0.013 form one segment although the middle one could not open it; a sample at
// exactly either threshold does not count as above it.
constexpr float kOpenThreshold = 0.014f;
constexpr float kHoldThreshold = 0.011f;

// The steady clock does not jump when the system time is set, so elapsed times cannot turn
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calling an empty std::function throws, so a caller without a progress callback is handled here
// once for all phases.
void report(const RevisionDiffProgress& onProgress, double fraction, const std::string& phase) {
    if (onProgress) onProgress(fraction, phase);
}

}  // namespace

// --- values ------------------------------------------------------------------------

std::int64_t RevisionChangeSegment::frameCount() const {
    // A segment of one frame has equal start and end, hence the + 1: frames 10 to 14 are 5. An end
    // before the start still gives 1.
    return std::max<std::int64_t>(endFrame - startFrame + 1, 1);
}

// The keys must stay in step with fromJson, which asks for the same ten names.
Json RevisionChangeSegment::toJson() const {
    Json out = Json::object();
    out["id"] = id.uuidString();
    out["startFrame"] = startFrame;
    out["endFrame"] = endFrame;
    out["startSeconds"] = json::number(startSeconds, "RevisionChangeSegment.startSeconds");
    out["endSeconds"] = json::number(endSeconds, "RevisionChangeSegment.endSeconds");
    out["startTimecode"] = startTimecode;
    out["endTimecode"] = endTimecode;
    out["peakDeltaPercent"] = json::number(peakDeltaPercent, "RevisionChangeSegment.peakDeltaPercent");
    out["regionDescription"] = regionDescription;
    out["changedBox"] = changedBox.toJson();
    return out;
}

RevisionChangeSegment RevisionChangeSegment::fromJson(const Json& value) {
    json::ObjectReader reader(value, "RevisionChangeSegment");
    RevisionChangeSegment segment;
    const std::string idText = reader.string("id");
    auto id = Uuid::fromString(idText);
    // The next line dereferences id, so this relies on fail not returning.
    if (!id) reader.fail("\"id\" is not a UUID: " + idText);
    segment.id = *id;
    segment.startFrame = reader.int64("startFrame");
    segment.endFrame = reader.int64("endFrame");
    segment.startSeconds = reader.number("startSeconds");
    segment.endSeconds = reader.number("endSeconds");
    segment.startTimecode = reader.string("startTimecode");
    segment.endTimecode = reader.string("endTimecode");
    segment.peakDeltaPercent = reader.number("peakDeltaPercent");
    segment.regionDescription = reader.string("regionDescription");
    segment.changedBox = NormalizedBox::fromJson(reader.required("changedBox"));
    return segment;
}

double RevisionDiffReport::unchangedPercent() const {
    if (framesCompared <= 0) return 100;
    // With 250 pairs compared and 50 changed this gives 80. The clamp matters for reports whose
    // counts were filled in inconsistently, since the fields are public.
    const double percent =
        static_cast<double>(framesCompared - changedFrameCount) / static_cast<double>(framesCompared) * 100;
    return std::clamp(percent, 0.0, 100.0);
}

double RevisionDiffReport::effectiveFPS() const {
    return elapsedSeconds > 0 ? static_cast<double>(framesCompared) / elapsedSeconds : 0;
}

namespace RevisionDiffEngine {

// --- chunking -------------------------------------------------------------------------

std::vector<std::optional<RevisionDiffTimeRange>> planChunks(double d) {
    // Written as a negated comparison so that a NaN duration also ends up in the single chunk
    // without a range.
    if (!(d >= kTwoChunkFromSeconds)) return {std::nullopt};
    const double half = d / 2;
    // The second argument is a length, not an end: for d = 60 the chunks are (0, 30) and (30,
    // 30.5), so the last one runs to 60.5.
    return {RevisionDiffTimeRange::fromSeconds(0, half), RevisionDiffTimeRange::fromSeconds(half, d - half + 0.5)};
}

// --- segments and regions ---------------------------------------------------------------

std::string describeRegion(const NormalizedBox& box) {
    // Both sides must exceed three quarters; a full-width strip that is low in height goes on to
    // be named by its position.
    if (box.width > 0.75 && box.height > 0.75) return "Full-Frame Cut / Grade Change";
    // The centre of the box picks the name, with exactly 0.35 and 0.65 still counting as Center. A
    // box at x 0.25, y 0.75, width 0.5, height 0.125 has its centre at 0.5, 0.8125 and becomes
    // "Lower-Third / Bottom-Center Graphic / Region".
    const double cy = box.y + box.height / 2;
    const double cx = box.x + box.width / 2;
    const std::string vertical = cy < 0.35 ? "Top" : (cy > 0.65 ? "Lower-Third / Bottom" : "Center");
    const std::string horizontal = cx < 0.35 ? "Left" : (cx > 0.65 ? "Right" : "Center");
    if (vertical == "Center" && horizontal == "Center") return vertical + " Region";
    return vertical + "-" + horizontal + " Graphic / Region";
}

// Walks the samples once: i looks for a sample that opens a segment, j runs on to the first that
// no longer holds it. Samples must already be in playing order, because start and end are taken
// from the first and last of a run.
std::pair<std::vector<RevisionChangeSegment>, std::int64_t> buildChangedSegments(
    const std::vector<FrameDiffSample>& s, std::int64_t nominalFPS) {
    std::vector<RevisionChangeSegment> segments;
    std::int64_t changedFrameCount = 0;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        if (!(s[i].meanDiff > kOpenThreshold)) {
            ++i;
            continue;
        }
        float peak = 0;
        // The start values are reversed on purpose, so the first sample with cells replaces all
        // four, and maxC still being -1 afterwards means no sample in the run had any.
        std::int64_t minC = kDiffGridSize, maxC = -1, minR = kDiffGridSize, maxR = -1;
        std::size_t j = i;
        // The body runs before the hold test because sample i has already passed the higher
        // threshold; j therefore ends beyond i and the outer loop moves forward.
        do {
            peak = std::max(peak, s[j].meanDiff);
            // A negative maxC marks a sample without changed cells. It still counts for the peak
            // and the length, but must not pull the region's bounds.
            if (s[j].maxC >= 0) {
                minC = std::min(minC, s[j].minC);
                maxC = std::max(maxC, s[j].maxC);
                minR = std::min(minR, s[j].minR);
                maxR = std::max(maxR, s[j].maxR);
            }
            ++j;
        } while (j < n && s[j].meanDiff > kHoldThreshold);

        RevisionChangeSegment segment;
        // The mean rose without any cell being marked, so there is no place to point at and the
        // whole picture is given.
        if (maxC < 0) {
            segment.changedBox = NormalizedBox{0, 0, 1, 1};
            segment.regionDescription = "Full Frame / Color Shift";
        } else {
            // Cell indices become fractions of the picture. The maxima are inclusive, hence the +
            // 1: columns 8 to 15 give x = 0.25 and width = 0.25.
            segment.changedBox = NormalizedBox{static_cast<double>(minC) / 32, static_cast<double>(minR) / 32,
                                               static_cast<double>(maxC - minC + 1) / 32,
                                               static_cast<double>(maxR - minR + 1) / 32};
            segment.regionDescription = describeRegion(segment.changedBox);
        }
        segment.id = Uuid::random();
        segment.startFrame = s[i].frame;
        // j is one past the run, so its last sample is j - 1.
        segment.endFrame = s[j - 1].frame;
        segment.startSeconds = s[i].time;
        segment.endSeconds = s[j - 1].time;
        segment.startTimecode = Timecode::formatFrame(segment.startFrame, nominalFPS, false);
        segment.endTimecode = Timecode::formatFrame(segment.endFrame, nominalFPS, false);
        segment.peakDeltaPercent = std::min(static_cast<double>(peak) * 100, 100.0);
        segments.push_back(std::move(segment));
        // Counts samples, not frame numbers. Runs never overlap because i continues at j, so no
        // pair is counted twice.
        changedFrameCount += static_cast<std::int64_t>(j - i);
        i = j;
    }
    return {std::move(segments), changedFrameCount};
}

// --- the comparison ------------------------------------------------------------------------

RevisionDiffReport compare(const std::filesystem::path& versionA, const std::filesystem::path& versionB,
                           const RevisionDiffProgress& onProgress, std::stop_token stopToken) {
    // Both functions in a default Environment are empty, which selects the FFmpeg opener and
    // planChunks in the overload below.
    return compare(versionA, versionB, onProgress, std::move(stopToken), Environment{});
}

RevisionDiffReport compare(const std::filesystem::path& versionA, const std::filesystem::path& versionB,
                           const RevisionDiffProgress& onProgress, std::stop_token stopToken,
                           const Environment& environment) {
    const auto start = std::chrono::steady_clock::now();
    const DiffMovieOpener opener = environment.opener ? environment.opener : ffmpegDiffMovieOpener();
    report(onProgress, 0.03, "Loading V1 & V2 metadata in parallel…");

    // Both movies load at once; A's failure is reported before B's.
    struct LoadedMovie {
        std::unique_ptr<DiffMovie> movie;
        double duration = 0;
        bool video = false;
        std::exception_ptr error;
    };
    // Errors are stored rather than thrown because one of the two calls runs on its own thread,
    // where an escaping exception would terminate the program.
    const auto load = [&opener](const std::filesystem::path& path, LoadedMovie& into) {
        try {
            into.movie = opener(path);
            into.duration = into.movie->durationSeconds();
            into.video = into.movie->hasVideoTrack();
        } catch (...) {
            into.error = std::current_exception();
        }
    };
    LoadedMovie a;
    LoadedMovie b;
    {
        // B loads on a second thread while A loads on this one, so the opener must cope with two
        // calls at once. The jthread joins at the closing brace, and only then may b be read.
        std::jthread loadB([&] { load(versionB, b); });
        load(versionA, a);
    }
    if (a.error) std::rethrow_exception(a.error);
    if (b.error) std::rethrow_exception(b.error);
    if (!a.video || !b.video) {
        throw LumivaneError(kErrorDomain, 1, "Both files must contain a video track.");
    }
    const double durationA = a.duration;
    const double durationB = b.duration;

    // Version A's rate is used for both movies. The unrounded rate goes to the chunks and the pair
    // estimate, the whole number only to the timecodes.
    double fps = a.movie->nominalFrameRate();
    if (!(fps >= 1)) fps = 1;  // also NaN
    const std::int64_t nominalFPS = Timecode::roundToInt64(fps);
    // The chunks are given the paths and the opener, not these objects, so both movies are
    // released before the workers start.
    a.movie.reset();
    b.movie.reset();

    // Only the shared length can be compared. The lower bound also catches NaN and keeps the
    // progress estimate meaningful for very short movies; 10 s at 25 fps gives 250 expected pairs.
    double d = std::min(durationA, durationB);
    if (!(d >= 0.01)) d = 0.01;
    const std::int64_t expectedPairs = std::max<std::int64_t>(Timecode::roundToInt64(d * fps), 1);

    const auto chunks = environment.chunkPlan ? environment.chunkPlan(d) : planChunks(d);

    LockedCounter counter;
    // Shared by the chunks, so total covers all of them together. Reports are thinned out to
    // totals divisible by 24 until the estimate is reached: 120 of 250 reports 0.48. The estimate
    // can be exceeded, so the fraction stops at 0.96 and 1.0 is left to the final report.
    auto onBatch = [&](std::int64_t n) {
        const std::int64_t total = counter.add(n);
        if (!(total >= expectedPairs || total % 24 == 0)) return;
        const auto speed = static_cast<std::int64_t>(static_cast<double>(total) / std::max(secondsSince(start), 0.001));
        const double fraction = std::min(static_cast<double>(total) / static_cast<double>(expectedPairs), 0.96);
        report(onProgress, fraction,
               "Comparing " + std::to_string(total) + "/" + std::to_string(expectedPairs) + " frames (" +
                   std::to_string(speed) + " fps · parallel NV12)…");
    };

    // The chunks run at once, each on its own thread. The first failure stops the
    // others; a stop request of the caller reaches every chunk.
    std::vector<std::vector<FrameDiffSample>> results(chunks.size());
    // Each chunk has its own source because a failure inside must stop the others as well, which
    // the caller's token alone cannot do.
    std::vector<std::stop_source> chunkStops(chunks.size());
    std::mutex failureLock;
    std::exception_ptr firstFailure;
    {
        // If the caller has already requested a stop, the callback runs right here, before any
        // worker exists, and the workers then start with stopped tokens. Declared before workers,
        // it is destroyed after they have joined, so a stop request still gets through while they
        // finish.
        std::stop_callback forwardStop(stopToken, [&] {
            for (auto& source : chunkStops) source.request_stop();
        });
        std::vector<std::jthread> workers;
        workers.reserve(chunks.size());
        for (std::size_t index = 0; index < chunks.size(); ++index) {
            // The index is captured by copy since the loop goes on changing it. Each worker writes
            // only its own element of results, which therefore needs no lock.
            workers.emplace_back([&, index] {
                try {
                    results[index] = compareChunkParallel(versionA, versionB, chunks[index], fps, onBatch,
                                                          chunkStops[index].get_token(), opener);
                } catch (...) {
                    std::lock_guard guard(failureLock);
                    // Only the first failure is kept; errors that other chunks raise afterwards
                    // must not replace it.
                    if (!firstFailure) {
                        firstFailure = std::current_exception();
                        for (auto& source : chunkStops) source.request_stop();
                    }
                }
            });
        }
    }  // all chunks joined
    // Rethrown only after the join, as the workers hold references to locals of this function.
    if (firstFailure) std::rethrow_exception(firstFailure);

    std::vector<FrameDiffSample> joined;
    for (auto& chunk : results) joined.insert(joined.end(), chunk.begin(), chunk.end());
    // Frame numbers become positions in the joined list: after a first chunk of 250 samples, the
    // second one starts at 250. This has to happen before the segments are built, which copy the
    // numbers and derive timecodes from them.
    for (std::size_t k = 0; k < joined.size(); ++k) joined[k].frame = static_cast<std::int64_t>(k);

    RevisionDiffReport result;
    result.urlA = versionA;
    result.urlB = versionB;
    result.fileNameA = versionA.filename().string();
    result.fileNameB = versionB.filename().string();
    result.fps = fps;
    result.framesCompared = static_cast<std::int64_t>(joined.size());
    auto [segments, changed] = buildChangedSegments(joined, nominalFPS);
    result.segments = std::move(segments);
    result.changedFrameCount = changed;
    // Positive when version B is longer: 60 s against 62.5 s gives 2.5.
    result.durationDeltaSeconds = durationB - durationA;
    // The lower bound keeps the division for the final speed text away from zero.
    result.elapsedSeconds = std::max(secondsSince(start), 0.01);
    report(onProgress, 1.0,
           "Revision Diff complete (" +
               std::to_string(static_cast<std::int64_t>(static_cast<double>(result.framesCompared) /
                                                        result.elapsedSeconds)) +
               " fps)");
    return result;
}

// --- heatmap -------------------------------------------------------------------------------------

namespace {

/// Bilinear resampling of an RGB image to exactly width x height (pixel centres aligned).
RgbImage resample(const RgbImage& source, int width, int height) {
    RgbImage out(width, height);
    const double sx = static_cast<double>(source.width) / width;
    const double sy = static_cast<double>(source.height) / height;
    for (int y = 0; y < height; ++y) {
        // Maps the centre of an output pixel into source coordinates. Going from 4 rows to 2, row
        // 0 lands at 0.5 and mixes source rows 0 and 1 equally. When enlarging, the outermost
        // positions fall outside the source and are clamped to the edge.
        const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(source.height - 1));
        const int y0 = static_cast<int>(fy);
        // On the last row there is no neighbour below, so the row is blended with itself.
        const int y1 = std::min(y0 + 1, source.height - 1);
        const double wy = fy - y0;
        std::uint8_t* row = out.row(y);
        for (int x = 0; x < width; ++x) {
            const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(source.width - 1));
            const int x0 = static_cast<int>(fx);
            const int x1 = std::min(x0 + 1, source.width - 1);
            const double wx = fx - x0;
            for (int c = 0; c < 3; ++c) {
                const double top = source.at(x0, y0)[c] * (1 - wx) + source.at(x1, y0)[c] * wx;
                const double bottom = source.at(x0, y1)[c] * (1 - wx) + source.at(x1, y1)[c] * wx;
                row[x * 3 + c] = static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
            }
        }
    }
    return out;
}

}  // namespace

ImageRef makeDifferenceHeatmap(const ImageRef& frameA, const ImageRef& frameB) {
    if (!frameA || !frameB || frameA->empty() || frameB->empty()) return nullptr;
    const RgbImage& a = *frameA;
    // Declared outside the if because b may point to it until the end of the function.
    RgbImage scaled;
    const RgbImage* b = frameB.get();
    if (b->width != a.width || b->height != a.height) {
        scaled = resample(*b, a.width, a.height);
        b = &scaled;
    }
    // Every channel's absolute difference, boosted so that about 22 % of full scale
    // already saturates.
    std::array<std::uint8_t, 256> boost{};
    // A table saves the rounding for each byte. A difference of 10 becomes 45 and 56 becomes 252;
    // from 57 on (256.5) the result is held at 255, which also keeps the cast to a byte from
    // wrapping.
    for (int d = 0; d < 256; ++d) boost[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(std::min(255L, std::lround(d * 4.5)));
    RgbImage out(a.width, a.height);
    const std::size_t bytes = out.pixels.size();
    for (std::size_t k = 0; k < bytes; ++k) {
        // Widened to int before subtracting so the difference can be negative; its absolute value
        // lies within 0 to 255 and always fits the table.
        out.pixels[k] = boost[static_cast<std::size_t>(std::abs(int{a.pixels[k]} - int{b->pixels[k]}))];
    }
    return makeImage(std::move(out));
}

}  // namespace RevisionDiffEngine

}  // namespace lumivane
