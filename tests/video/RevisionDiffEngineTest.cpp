/*
 * Checks how per-frame differences become changed segments, first on hand-made samples and then
 * through the whole comparison. The early tests feed samples straight into the segment builder,
 * the region naming and the chunk planner, so thresholds and rounding are pinned down without a
 * movie. The later ones run the comparison over in-memory movies that a library opens by name,
 * while it counts the readers still alive. The library and the progress log must outlive the call,
 * because their callbacks hold pointers to them. The heatmap tests at the end work on still
 * pictures alone.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/video/RevisionDiffEngine.h"
#include "video/RevisionDiffFakes.h"

using namespace lumivane;
using lumivane::test::FakeLibrary;
using lumivane::test::FakeMovieSpec;
using lumivane::test::uniformMovie;

namespace {

// The box is given as first column, last column, first row, last row, all inclusive. The default
// has each minimum above its maximum (32 and -1), which stands for a frame with no changed cell
// and leaves a union with other boxes unaffected. Times run at 25 frames per second whatever rate
// a test later passes for timecodes.
FrameDiffSample sample(std::int64_t frame, float meanDiff, std::array<std::int64_t, 4> box = {32, -1, 32, -1}) {
    FrameDiffSample s;
    s.frame = frame;
    s.time = static_cast<double>(frame) / 25;
    s.meanDiff = meanDiff;
    s.minC = box[0];
    s.maxC = box[1];
    s.minR = box[2];
    s.maxR = box[3];
    return s;
}

// The position in the list becomes the frame number, and no sample has a box, so only the mean
// difference decides the result.
std::vector<FrameDiffSample> run(const std::vector<float>& diffs) {
    std::vector<FrameDiffSample> out;
    for (std::size_t i = 0; i < diffs.size(); ++i) out.push_back(sample(static_cast<std::int64_t>(i), diffs[i]));
    return out;
}

/// A grid with rows r0..r1 and columns c0..c1 at `value`, the rest at `base`.
std::array<std::uint8_t, kDiffGridCells> patch(int r0, int r1, int c0, int c1, std::uint8_t base, std::uint8_t value) {
    // The array starts uninitialised, so the fill has to come before the patch is written. Both
    // bounds are inclusive: rows 26 to 31 and columns 0 to 7 make 6 x 8 = 48 cells.
    std::array<std::uint8_t, kDiffGridCells> grid;
    grid.fill(base);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) grid[static_cast<std::size_t>(r * 32 + c)] = value;
    return grid;
}

// Collects progress reports under a lock, so the callback may be called from several threads. The
// tests read the entries without the lock, which is fine only once the comparison has returned.
struct ProgressLog {
    std::mutex lock;
    std::vector<std::pair<double, std::string>> entries;
    RevisionDiffProgress callback() {
        // Captures this, so the log must not be moved or destroyed while the callback is in use.
        return [this](double f, const std::string& text) {
            std::lock_guard guard(lock);
            entries.emplace_back(f, text);
        };
    }
};

}  // namespace

// --- segments ---------------------------------------------------------------------------

TEST(RevisionDiffSegments, OpenAndHoldThresholds) {
    // Segments are expected as pairs of first and last frame, both inclusive.
    struct Case {
        std::vector<float> diffs;
        std::vector<std::pair<std::int64_t, std::int64_t>> segments;
    };
    // Opening needs a value above 0.014, while an open segment survives lower values such as
    // 0.012. In the first case 0.02 opens at frame 0, 0.013 and 0.012 hold, and 0.005 closes,
    // giving frames 0 to 2.
    const std::vector<Case> cases = {
        {{0.02f, 0.013f, 0.012f, 0.005f}, {{0, 2}}},          // held by values between hold and open
        {{0.013f, 0.013f, 0.012f, 0.005f}, {}},               // never opened
        {{0.0f, 0.014f, 0.0141f, 0.011f, 0.02f}, {{2, 2}, {4, 4}}},  // 0.014 does not open, 0.011 does not hold
        {{0.5f}, {{0, 0}}},                                   // one frame is a segment
        {{0.02f, 0.02f, 0.02f}, {{0, 2}}},                    // runs to the end
        {{}, {}},
    };
    for (const auto& c : cases) {
        auto [segments, changed] = RevisionDiffEngine::buildChangedSegments(run(c.diffs), 25);
        ASSERT_EQ(segments.size(), c.segments.size());
        std::int64_t covered = 0;
        for (std::size_t k = 0; k < segments.size(); ++k) {
            EXPECT_EQ(segments[k].startFrame, c.segments[k].first);
            EXPECT_EQ(segments[k].endFrame, c.segments[k].second);
            covered += segments[k].frameCount();
        }
        // The changed count includes frames that were merely held, so it equals the summed
        // lengths: 3 in the first case, 1 + 1 = 2 in the third.
        EXPECT_EQ(changed, covered);
    }
}

TEST(RevisionDiffSegments, BoxTimesTimecodesAndPeak) {
    std::vector<FrameDiffSample> s;
    for (int i = 0; i < 60; ++i) s.push_back(sample(i, 0));
    // Frames 50-54 changed in the lower-left corner (a changed pair without box in between).
    s[50] = sample(50, 0.05f, {0, 7, 26, 31});
    s[51] = sample(51, 0.25f, {1, 6, 27, 31});
    s[52] = sample(52, 0.02f);
    s[53] = sample(53, 0.03f, {0, 5, 28, 30});
    s[54] = sample(54, 0.012f);
    // The rate of 30 differs on purpose from the 25 behind the sample times. Seconds come from the
    // samples (50 / 25 = 2.0), timecodes from frame number and rate (50 = 1 x 30 + 20).
    auto [segments, changed] = RevisionDiffEngine::buildChangedSegments(s, 30);
    ASSERT_EQ(segments.size(), 1u);
    const auto& seg = segments[0];
    EXPECT_EQ(changed, 5);
    EXPECT_EQ(seg.startFrame, 50);
    EXPECT_EQ(seg.endFrame, 54);
    EXPECT_DOUBLE_EQ(seg.startSeconds, 2.0);
    EXPECT_DOUBLE_EQ(seg.endSeconds, 54.0 / 25);
    EXPECT_EQ(seg.startTimecode, "00:00:01:20");
    EXPECT_EQ(seg.endTimecode, "00:00:01:24");
    EXPECT_DOUBLE_EQ(seg.peakDeltaPercent, 25.0);
    // The union of the boxes is columns 0 to 7 and rows 26 to 31 of a 32 x 32 grid: top 26/32 =
    // 0.8125, width 8/32 = 0.25, height 6/32 = 0.1875. The empty boxes of frames 52 and 54 add
    // nothing.
    EXPECT_EQ(seg.changedBox, (NormalizedBox{0, 0.8125, 0.25, 0.1875}));
    EXPECT_EQ(seg.regionDescription, "Lower-Third / Bottom-Left Graphic / Region");
    EXPECT_FALSE(seg.id.isNil());

    // Without any changed cell: the whole picture, a colour shift; the peak never exceeds 100.
    auto [shift, n] = RevisionDiffEngine::buildChangedSegments({sample(0, 0.0157f), sample(1, 1.5f)}, 24);
    ASSERT_EQ(shift.size(), 1u);
    EXPECT_EQ(shift[0].changedBox, (NormalizedBox{0, 0, 1, 1}));
    EXPECT_EQ(shift[0].regionDescription, "Full Frame / Color Shift");
    EXPECT_DOUBLE_EQ(shift[0].peakDeltaPercent, 100.0);
    EXPECT_NE(shift[0].id, segments[0].id);
}

TEST(RevisionDiffSegments, RegionNames) {
    // Boxes are x, y, width, height as fractions of the picture. The second row counts as full
    // frame because 26/32 = 0.8125 and 29/32 = 0.906 are both above 0.75, while in the last row a
    // height of exactly 0.75 is not.
    const std::vector<std::pair<NormalizedBox, std::string>> table = {
        {{0, 0.8125, 0.25, 0.1875}, "Lower-Third / Bottom-Left Graphic / Region"},
        {{4.0 / 32, 2.0 / 32, 26.0 / 32, 29.0 / 32}, "Full-Frame Cut / Grade Change"},
        {{0.4, 0.4, 0.2, 0.2}, "Center Region"},
        {{0.8, 0.05, 0.15, 0.1}, "Top-Right Graphic / Region"},
        {{0.4, 0.05, 0.2, 0.1}, "Top-Center Graphic / Region"},
        {{0.0, 0.4, 0.1, 0.2}, "Center-Left Graphic / Region"},
        {{0.7, 0.8, 0.3, 0.2}, "Lower-Third / Bottom-Right Graphic / Region"},
        {{0, 0, 1, 0.75}, "Center Region"},  // only one side above 0.75
    };
    for (const auto& [box, name] : table) EXPECT_EQ(RevisionDiffEngine::describeRegion(box), name);
}

TEST(RevisionDiffReportValues, UnchangedPercentAndFrameCount) {
    RevisionDiffReport report;
    // With no frames compared the share would be 0 / 0, so an empty report has to answer 100.
    EXPECT_DOUBLE_EQ(report.unchangedPercent(), 100.0);
    report.framesCompared = 1000;
    report.changedFrameCount = 37;
    EXPECT_NEAR(report.unchangedPercent(), 96.3, 1e-9);
    report.elapsedSeconds = 2;
    EXPECT_DOUBLE_EQ(report.effectiveFPS(), 500.0);
    RevisionChangeSegment segment;
    segment.startFrame = segment.endFrame = 7;
    EXPECT_EQ(segment.frameCount(), 1);
    // An end before the start would give 3 - 7 + 1 = -3, and the count is held at 1 instead.
    segment.endFrame = 3;
    EXPECT_EQ(segment.frameCount(), 1);
}

TEST(RevisionDiffReportValues, SegmentJsonRoundTripsWithKeysInOrder) {
    auto [segments, n] = RevisionDiffEngine::buildChangedSegments({sample(3, 0.3f, {0, 7, 26, 31})}, 25);
    const RevisionChangeSegment& segment = segments.at(0);
    Json json = segment.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // Compares the order as well as the names, so reordering the writes in toJson fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "startFrame", "endFrame", "startSeconds", "endSeconds",
                                              "startTimecode", "endTimecode", "peakDeltaPercent",
                                              "regionDescription", "changedBox"}));
    // Unknown keys are ignored on reading, whereas a missing key or a malformed id must throw.
    json["extra"] = 1;
    EXPECT_EQ(RevisionChangeSegment::fromJson(json), segment);
    Json missing = segment.toJson();
    missing.erase("endTimecode");
    EXPECT_THROW(RevisionChangeSegment::fromJson(missing), LumivaneError);
    Json badId = segment.toJson();
    badId["id"] = "not-a-uuid";
    EXPECT_THROW(RevisionChangeSegment::fromJson(badId), LumivaneError);
}

// --- chunk plan --------------------------------------------------------------------------------

TEST(RevisionDiffChunking, TwoChunksFromTwentySeconds) {
    // A single empty range means one pass over the whole movie with no time limits.
    EXPECT_EQ(RevisionDiffEngine::planChunks(19.9), (std::vector<std::optional<RevisionDiffTimeRange>>{std::nullopt}));
    auto two = RevisionDiffEngine::planChunks(20.0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (RevisionDiffTimeRange{0, 600000}));
    // Ranges hold start and duration, not start and end, at 60000 units per second. The second
    // chunk therefore reaches 20.5 s, half a second past the given duration.
    EXPECT_EQ(two[1], (RevisionDiffTimeRange{600000, 630000}));  // 10.0 s lasting 10.5 s
}

// --- the driver over fake movies -----------------------------------------------------------------

TEST(RevisionDiffCompare, ReportsProgressAndBuildsTheReport) {
    FakeLibrary library;
    FakeMovieSpec a = uniformMovie(100, 29.97);
    FakeMovieSpec b = uniformMovie(100, 29.97);
    // Only the stated duration grows. Both movies still hold 100 pictures, so the pair count stays
    // 100 while the duration difference becomes 2.5 s.
    b.duration = a.duration + 2.5;
    // 48 of 1024 cells differ by 100 levels, about 4.7 levels averaged over the grid, which is
    // enough to open a segment on 25 frames.
    for (int i = 50; i < 75; ++i) b.pictures[static_cast<std::size_t>(i)].grid = patch(26, 31, 0, 7, 100, 200);
    library.add("/x/v1.mov", a);
    library.add("/y/v2.mov", b);
    ProgressLog log;
    auto report = RevisionDiffEngine::compare("/x/v1.mov", "/y/v2.mov", log.callback(), {}, {library.opener(), {}});
    EXPECT_EQ(report.fileNameA, "v1.mov");
    EXPECT_EQ(report.fileNameB, "v2.mov");
    EXPECT_DOUBLE_EQ(report.fps, 29.97);
    EXPECT_EQ(report.framesCompared, 100);
    EXPECT_EQ(report.changedFrameCount, 25);
    EXPECT_NEAR(report.durationDeltaSeconds, 2.5, 1e-9);
    // The in-memory run can finish in less than 10 ms, so this checks a lower limit that keeps the
    // frames-per-second division away from zero.
    EXPECT_GE(report.elapsedSeconds, 0.01);
    ASSERT_EQ(report.segments.size(), 1u);
    EXPECT_EQ(report.segments[0].startTimecode, "00:00:01:20");  // nominal 30, non-drop
    EXPECT_EQ(report.segments[0].endTimecode, "00:00:02:14");
    EXPECT_NEAR(report.unchangedPercent(), 75.0, 1e-9);

    // The checks below read the first, the last and the second-last entry, so a shorter log must
    // end the test here.
    ASSERT_GE(log.entries.size(), 3u);
    EXPECT_EQ(log.entries.front(), (std::pair<double, std::string>{0.03, "Loading V1 & V2 metadata in parallel…"}));
    EXPECT_DOUBLE_EQ(log.entries.back().first, 1.0);
    // Searching backwards from position 0 is a prefix test. The rest of the text depends on the
    // speed of the run.
    EXPECT_EQ(log.entries.back().second.rfind("Revision Diff complete (", 0), 0u);
    // 100 pairs expected (3.3367 s x 29.97); reports at multiples of 24 and at the end.
    const auto& last = log.entries[log.entries.size() - 2];
    EXPECT_EQ(last.second.rfind("Comparing 100/100 frames (", 0), 0u) << last.second;
    EXPECT_NE(last.second.find(" fps · parallel NV12)…"), std::string::npos);
    EXPECT_DOUBLE_EQ(last.first, 0.96);
}

TEST(RevisionDiffCompare, MissingVideoIsCode1AndLoadErrorsPassThrough) {
    FakeLibrary library;
    library.add("video", uniformMovie(10));
    FakeMovieSpec noVideo;
    noVideo.hasVideo = false;
    library.add("audio", noVideo);
    // Both orders are tried, so a check on version A alone would not pass.
    for (auto [a, b] : std::vector<std::pair<const char*, const char*>>{{"audio", "video"}, {"video", "audio"}}) {
        try {
            RevisionDiffEngine::compare(a, b, nullptr, {}, {library.opener(), {}});
            ADD_FAILURE() << "no error";
        } catch (const LumivaneError& error) {
            EXPECT_EQ(error.domain(), "Lumivane.Diff");
            EXPECT_EQ(error.code(), 1);
            EXPECT_STREQ(error.what(), "Both files must contain a video track.");
        }
    }
    // The library throws a plain runtime_error for an unknown name.
    EXPECT_THROW(RevisionDiffEngine::compare("video", "missing", nullptr, {}, {library.opener(), {}}),
                 std::runtime_error);
}

TEST(RevisionDiffCompare, NoPairsIsAnEmptyReportAndZeroRateCountsAsOne) {
    FakeLibrary library;
    // Zero pictures at rate zero give a duration of 0 / 0.0, which is not a number, so the
    // comparison has to cope with that as well as with the zero rate.
    FakeMovieSpec empty = uniformMovie(0, 0);
    library.add("empty", empty);
    library.add("full", uniformMovie(10));
    auto report = RevisionDiffEngine::compare("empty", "full", nullptr, {}, {library.opener(), {}});
    EXPECT_EQ(report.framesCompared, 0);
    EXPECT_TRUE(report.segments.empty());
    EXPECT_DOUBLE_EQ(report.unchangedPercent(), 100.0);
    EXPECT_DOUBLE_EQ(report.fps, 1.0);
}

TEST(RevisionDiffConcurrency, TwoChunksGiveTheSameSegmentsAsOne) {
    FakeLibrary library;
    FakeMovieSpec a = uniformMovie(600, 25);  // 24 s
    FakeMovieSpec b = uniformMovie(600, 25);
    for (int i = 290; i < 310; ++i) b.pictures[static_cast<std::size_t>(i)].grid = patch(0, 5, 24, 31, 100, 180);
    // Four levels on every cell shift the mean by about 4/255 = 0.0157, above the opening value,
    // yet no cell counts as changed by itself. That yields the whole picture as the box.
    for (int i = 400; i < 420; ++i) b.pictures[static_cast<std::size_t>(i)].fill = 104;
    library.add("a", a);
    library.add("b", b);
    std::vector<std::size_t> chunkCounts;
    // Records how many chunks the standard plan returns, proving below that the first run was
    // really split.
    auto plan = [&](double d) {
        auto chunks = RevisionDiffEngine::planChunks(d);
        chunkCounts.push_back(chunks.size());
        return chunks;
    };
    auto two = RevisionDiffEngine::compare("a", "b", nullptr, {}, {library.opener(), plan});
    // One unlimited range gives the reference result. This plan records nothing, which is why a
    // single count is expected.
    auto one = RevisionDiffEngine::compare("a", "b", nullptr, {}, {library.opener(), [](double) {
        return std::vector<std::optional<RevisionDiffTimeRange>>{std::nullopt};
    }});
    EXPECT_EQ(chunkCounts, (std::vector<std::size_t>{2}));
    EXPECT_EQ(two.framesCompared, 600);
    EXPECT_EQ(one.framesCompared, 600);
    ASSERT_EQ(two.segments.size(), 2u);
    ASSERT_EQ(one.segments.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        RevisionChangeSegment x = two.segments[k];
        // Ids differ from run to run, so the id is copied over before comparing all other fields
        // for exact equality.
        x.id = one.segments[k].id;
        EXPECT_EQ(x, one.segments[k]);
    }
    // One chunk supplies frames 290 to 299 and the other 300 to 309. Segments closed at a chunk's
    // end, or frame numbers restarting there, would break this.
    EXPECT_EQ(two.segments[0].startFrame, 290);  // spans the seam at 300
    EXPECT_EQ(two.segments[0].endFrame, 309);
    EXPECT_EQ(two.segments[0].regionDescription, "Top-Right Graphic / Region");
    EXPECT_EQ(two.segments[1].regionDescription, "Full Frame / Color Shift");
}

TEST(RevisionDiffConcurrency, AFailingChunkStopsTheOtherAndFailsTheComparison) {
    FakeLibrary library;
    FakeMovieSpec a = uniformMovie(3000, 25);
    FakeMovieSpec b = uniformMovie(3000, 25);
    b.failAt = 100;  // inside chunk 0 only
    b.failText = "damaged packet";
    library.add("a", a);
    library.add("b", b);
    try {
        RevisionDiffEngine::compare("a", "b", nullptr, {}, {library.opener(), {}});
        FAIL() << "no error";
    } catch (const LumivaneError& error) {
        EXPECT_STREQ(error.what(), "damaged packet");
    }
    // Readers count up when built and down when destroyed, so zero shows that none was still
    // running when the error left the comparison.
    EXPECT_EQ(library.liveReaders.load(), 0);
}

TEST(RevisionDiffConcurrency, StopRequestGivesAReportOverThePairsSoFar) {
    FakeLibrary library;
    std::stop_source stop;
    FakeMovieSpec a = uniformMovie(5000, 25);
    a.stopAt = 300;  // inside chunk 0
    // Copies of a stop source share one state, so the request made inside the library's copy of
    // the movie reaches the token passed below.
    a.stopAtSource = stop;
    library.add("a", a);
    library.add("b", uniformMovie(5000, 25));
    ProgressLog log;
    auto report = RevisionDiffEngine::compare("a", "b", log.callback(), stop.get_token(), {library.opener(), {}});
    // The exact count depends on how far each thread got before seeing the request, so only its
    // limits are checked.
    EXPECT_GT(report.framesCompared, 0);
    EXPECT_LT(report.framesCompared, 5000);
    EXPECT_EQ(report.segments.size(), 0u);
    EXPECT_DOUBLE_EQ(log.entries.back().first, 1.0);
    EXPECT_EQ(library.liveReaders.load(), 0);
}

// --- heatmap --------------------------------------------------------------------------------------

TEST(RevisionDiffHeatmap, IdenticalFramesAreBlackAndChangesAreBright) {
    RgbImage a(160, 90);
    // Gives varied bytes from 0 to 250, so that a mix-up of pixels or channels would show up as a
    // difference.
    for (std::size_t k = 0; k < a.pixels.size(); ++k) a.pixels[k] = static_cast<std::uint8_t>(k * 7 % 251);
    ImageRef frameA = makeImage(a);
    ImageRef same = RevisionDiffEngine::makeDifferenceHeatmap(frameA, makeImage(a));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 160);
    EXPECT_EQ(same->height, 90);
    // Stops at the first wrong byte instead of reporting each one.
    for (auto v : same->pixels) ASSERT_EQ(v, 0);

    RgbImage b = a;
    for (int y = 60; y < 90; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = b.at(x, y);
            p[0] = static_cast<std::uint8_t>(255 - p[0]);
            // Moving down above 20 and up otherwise keeps the byte from wrapping, so the
            // difference is 20 everywhere and 20 x 4.5 = 90. Blue is left alone and must stay 0.
            p[1] = static_cast<std::uint8_t>(p[1] > 20 ? p[1] - 20 : p[1] + 20);  // 20 levels: boosted to 90
        }
    ImageRef map = RevisionDiffEngine::makeDifferenceHeatmap(frameA, makeImage(b));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at(10, 70)[1], 90);
    EXPECT_EQ(map->at(10, 70)[2], 0);
    const std::uint8_t* changed = map->at(5, 80);
    // Inverting red changes it by |255 - 2 x old|. An old value of 120 gives 15 levels, 67.5 after
    // the boost and 68 after rounding, and from 57 levels on the result is capped at 255.
    const int expectedRed = std::min(255, static_cast<int>(std::lround(std::abs(255 - 2 * a.at(5, 80)[0]) * 4.5)));
    EXPECT_EQ(changed[0], expectedRed);
    const std::uint8_t* untouched = map->at(100, 20);
    EXPECT_EQ(untouched[0] + untouched[1] + untouched[2], 0);
}

TEST(RevisionDiffHeatmap, OtherSizeIsScaledToVersionAAndEmptyGivesNothing) {
    RgbImage a(160, 90);
    RgbImage b(320, 180);
    for (auto& v : a.pixels) v = 60;
    for (auto& v : b.pixels) v = 60;
    for (int y = 0; y < 180; ++y)
        for (int x = 160; x < 320; ++x) b.at(x, y)[0] = 200;  // right half changed in red
    ImageRef map = RevisionDiffEngine::makeDifferenceHeatmap(makeImage(a), makeImage(b));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->width, 160);
    EXPECT_EQ(map->height, 90);
    // After halving, the colour edge lies at x = 80. Columns 20 and 140 are far enough from it
    // that blending during scaling cannot touch them, and 140 levels x 4.5 is capped at 255.
    EXPECT_EQ(map->at(20, 45)[0], 0);
    EXPECT_EQ(map->at(140, 45)[0], 255);
    // An empty picture and a null one both give an empty result rather than an error.
    EXPECT_FALSE(RevisionDiffEngine::makeDifferenceHeatmap(makeImage(a), makeImage(RgbImage())));
    EXPECT_FALSE(RevisionDiffEngine::makeDifferenceHeatmap(nullptr, makeImage(a)));
}
