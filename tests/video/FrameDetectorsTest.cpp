/*
 * Checks the video detectors and the frame sampling policy on made-up input, with no movie
 * decoded. The flash and freeze tests describe a clip as runs of luma, which shots flattens,
 * fromLuma turns into one FrameMetrics per frame, and withFreeze then edits to hold a picture
 * still. The edge tests paint black stripes into raw pixel buffers instead. The policy tests feed
 * one record at a time in rising frame order, because a decision depends on the frames decided
 * before it. Titles, details, confidences and limits are pinned as literals, so a change of
 * wording or threshold in the detectors shows up here.
 */
#include "LumivaneKit/video/FrameDetectors.h"

#include <gtest/gtest.h>

#include <vector>

#include "LumivaneKit/video/VideoFrameScanner.h"

namespace lumivane::VideoFrameScanner {
namespace {

// A metrics list from per-frame mean luma; every frame is a textured, moving picture
// unless its luma says black or white.
std::vector<FrameMetrics> fromLuma(const std::vector<float>& lumas, double fps = 30) {
    // The contrast follows from the luma, so a test sets one number per frame. Below 0.068 or
    // above 0.955 a frame gets a deviation of 0.01 and counts as flat; 0.10 is dim but still
    // textured. Record 0 has no frame before it, so both of its difference fields are 0.
    std::vector<FrameMetrics> list;
    for (size_t i = 0; i < lumas.size(); ++i) {
        FrameMetrics m;
        m.frameIndex = static_cast<std::int64_t>(i);
        m.timeSeconds = i / fps;
        m.meanLuma = lumas[i];
        m.lumaStdDev = (lumas[i] < 0.068f || lumas[i] > 0.955f) ? 0.01f : 0.2f;
        m.sadFromPrev = i == 0 ? 0 : 0.02f;
        m.maxTileDiff = i == 0 ? 0 : 0.1f;
        list.push_back(m);
    }
    return list;
}

// Lays the runs end to end, so a run's first frame index is the sum of the counts before it: {0.5,
// 30}, {0.01, 2}, {0.5, 30} gives 62 values with black at indices 30 and 31.
std::vector<float> shots(std::initializer_list<std::pair<float, int>> runs) {
    std::vector<float> lumas;
    for (auto [luma, count] : runs) lumas.insert(lumas.end(), static_cast<size_t>(count), luma);
    return lumas;
}

TEST(FlashAndDeadFrames, TwoFrameBlackGapBetweenBrightShotsIsACriticalFlash) {
    const auto issues = detectFlashAndDeadFrames(fromLuma(shots({{0.5f, 30}, {0.01f, 2}, {0.5f, 30}})), 30);
    ASSERT_EQ(issues.size(), 1u);
    const QCIssue& issue = issues[0];
    EXPECT_EQ(issue.category, QCCategory::flashFrame);
    EXPECT_EQ(issue.severity, QCSeverity::critical);
    EXPECT_DOUBLE_EQ(issue.confidence, 0.97);
    EXPECT_EQ(issue.title, "2-Frame Black Flash Frame");
    EXPECT_EQ(issue.detail,
              "Abrupt 2-frame black gap detected between active video shots at 00:00:01:00. Classic 1-frame "
              "timeline edit gap.");
    EXPECT_EQ(issue.suggestedFix, "Zoom into the cut at 00:00:01:00 in your NLE and close the 2-frame timeline gap.");
    EXPECT_EQ(issue.timecode, "00:00:01:00");
    // The end is inclusive: two black frames from 30 end at 31, and endSeconds is the start time
    // of frame 31, not the moment the picture returns at 32 / 30.
    EXPECT_EQ(issue.frameIndex, 30);
    EXPECT_EQ(issue.endFrameIndex, 31);
    EXPECT_DOUBLE_EQ(issue.startSeconds, 1.0);
    EXPECT_DOUBLE_EQ(issue.endSeconds, 31 / 30.0);
    EXPECT_FALSE(issue.boundingBox);
    EXPECT_TRUE(issue.metadata.empty());
}

// A black run this long changes category and drops to a warning. The figures come from the run: 14
// / 30 = 0.467 s prints as 0.47s, and the last black frame is 30 + 14 - 1 = 43.
TEST(FlashAndDeadFrames, DeadBlackHoldAtThirtyFps) {
    const auto issues = detectFlashAndDeadFrames(fromLuma(shots({{0.5f, 30}, {0.01f, 14}, {0.5f, 30}})), 30);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].category, QCCategory::deadFrame);
    EXPECT_EQ(issues[0].severity, QCSeverity::warning);
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.9);
    EXPECT_EQ(issues[0].title, "Extended Dead Black Segment (0.47s)");
    EXPECT_EQ(issues[0].detail, "14 consecutive solid-black frames mid-export starting at 00:00:01:00.");
    EXPECT_EQ(issues[0].suggestedFix,
              "Verify whether this 0.47s black hold is an intentional chapter pause or a missing clip.");
    EXPECT_EQ(issues[0].frameIndex, 30);
    EXPECT_EQ(issues[0].endFrameIndex, 43);
}

// Ten grey frames come first, so the spike is frame 10, which reads 00:00:00:10 at 24 fps. Its
// neighbours at 0.5 are far darker than 0.99; a neighbour at 0.8 on one side is enough to silence
// the finding, as the next test shows.
TEST(FlashAndDeadFrames, WhiteSpikeBetweenDarkerPictures) {
    const auto issues = detectFlashAndDeadFrames(fromLuma(shots({{0.5f, 10}, {0.99f, 1}, {0.5f, 10}})), 24);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].title, "1-Frame White Flash Glitch");
    EXPECT_EQ(issues[0].detail, "Sudden 1-frame blown-out white spike detected at 00:00:00:10.");
    EXPECT_EQ(issues[0].suggestedFix, "Inspect transition or Adjustment Layer keyframe at 00:00:00:10.");
    EXPECT_EQ(issues[0].severity, QCSeverity::critical);
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.94);
}

// Each row breaks one condition of a finding. A black run needs a bright enough picture on both
// sides, so runs touching either end of the list are left alone. Five black frames fall between
// the two categories: too long for a flash and too short for a dead segment, which at 30 fps
// starts at 14.
TEST(FlashAndDeadFrames, RunsThatGiveNothing) {
    struct Case {
        const char* name;
        std::vector<float> lumas;
        double fps;
    };
    const Case cases[] = {
        {"fewer than five records", shots({{0.5f, 1}, {0.01f, 1}, {0.5f, 2}}), 30},
        {"black run at the start", shots({{0.01f, 3}, {0.5f, 10}}), 30},
        {"black run reaching the end", shots({{0.5f, 10}, {0.01f, 20}}), 30},
        {"dim neighbours", shots({{0.10f, 10}, {0.01f, 2}, {0.10f, 10}}), 30},
        {"five black frames", shots({{0.5f, 10}, {0.01f, 5}, {0.5f, 10}}), 30},
        {"one below the dead minimum", shots({{0.5f, 10}, {0.01f, 13}, {0.5f, 10}}), 30},
        {"four white frames", shots({{0.5f, 10}, {0.99f, 4}, {0.5f, 10}}), 30},
        {"white next to a bright picture", shots({{0.8f, 10}, {0.99f, 1}, {0.5f, 10}}), 30},
        {"white at the start", shots({{0.99f, 1}, {0.5f, 10}}), 30},
        {"bright flat grey is neither", shots({{0.5f, 10}, {0.5f, 1}, {0.5f, 10}}), 30},
    };
    for (const auto& c : cases) {
        // The same rate goes to the record builder and the detector, so the timestamps in the
        // records agree with the rate used for the limits.
        EXPECT_TRUE(detectFlashAndDeadFrames(fromLuma(c.lumas, c.fps), c.fps).empty()) << c.name;
    }
}

// The dead-segment limit is a duration, not a fixed frame count. The table agrees with 0.45 s
// rounded to whole frames: 24 x 0.45 = 10.8 gives 11, and 29.97 x 0.45 = 13.49 gives 13, while 30
// fps just reaches 14. At 12 fps that would be 5, yet 8 is expected, so low rates have a floor.
TEST(FlashAndDeadFrames, DeadMinimumFollowsTheRate) {
    struct Case {
        double fps;
        int minimum;
    };
    for (const auto& c : {Case{24, 11}, Case{25, 11}, Case{29.97, 13}, Case{60, 27}, Case{12, 8}}) {
        const auto below = shots({{0.5f, 10}, {0.01f, c.minimum - 1}, {0.5f, 10}});
        const auto at = shots({{0.5f, 10}, {0.01f, c.minimum}, {0.5f, 10}});
        // Both sides of the limit are tried, one frame short and exactly at it, so an off-by-one
        // in either direction fails.
        EXPECT_TRUE(detectFlashAndDeadFrames(fromLuma(below, c.fps), c.fps).empty()) << c.fps;
        EXPECT_EQ(detectFlashAndDeadFrames(fromLuma(at, c.fps), c.fps).size(), 1u) << c.fps;
    }
}

// Moving frames, then `repeats` frames equal to the one before them, then motion.
std::vector<FrameMetrics> withFreeze(int before, int repeats, int after, float stdDev = 0.2f) {
    // The frozen picture itself is record before - 1, which keeps its motion values; the edited
    // records are its repeats. With before = 20 and repeats = 9 the edits cover 20 to 28, but the
    // identical pictures span 19 to 28. Pass before as at least 1, or there is no picture to
    // repeat.
    auto list = fromLuma(std::vector<float>(static_cast<size_t>(before + repeats + after), 0.5f));
    for (int k = before; k < before + repeats; ++k) {
        list[k].sadFromPrev = 0.0001f;
        list[k].maxTileDiff = 0.001f;
        list[k].lumaStdDev = stdDev;
    }
    return list;
}

// The finding starts at the picture being repeated, not at the first repeat, hence frame 19 where
// the edits begin at 20. The time in the text is the run over the rate: 10 / 30 = 0.33 s.
TEST(FrozenFrames, SeverityByRunLengthAtThirtyFps) {
    // Nine repeats of a picture make a run of ten identical frames.
    auto issues = detectFrozenFrames(withFreeze(20, 9, 20), 30, 10);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::info);
    EXPECT_EQ(issues[0].category, QCCategory::frozenFrame);
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.86);
    EXPECT_EQ(issues[0].title, "Frozen / Duplicate Frames (10 frames)");
    EXPECT_EQ(issues[0].detail,
              "Video stream remained pixel-identical for 10 consecutive frames (0.33s) starting at 00:00:00:19. "
              "Often caused by a render stall, optical-flow hitch, or accidental hold frame.");
    EXPECT_EQ(issues[0].suggestedFix,
              "Verify clip speed ramp / render cache at 00:00:00:19 if this is not an intentional freeze-frame.");
    EXPECT_EQ(issues[0].frameIndex, 19);
    EXPECT_EQ(issues[0].endFrameIndex, 28);

    // 21 repeats make a run of 22 frames, about 0.73 s, which is long enough to rise from info to
    // warning.
    issues = detectFrozenFrames(withFreeze(20, 21, 20), 30, 10);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::warning);
    EXPECT_EQ(issues[0].title, "Frozen / Duplicate Frames (22 frames)");
}

// The minimum run of 10 counts pictures, so 8 repeats (9 pictures) fall one short. A flat picture
// is left out even over 21 frames, since a still title card or plain background looks the same as
// a freeze. The third list has 2 + 9 = 11 records, below the 13 required.
TEST(FrozenFrames, RunsThatGiveNothing) {
    EXPECT_TRUE(detectFrozenFrames(withFreeze(20, 8, 20), 30, 10).empty()) << "too short";
    EXPECT_TRUE(detectFrozenFrames(withFreeze(20, 20, 20, 0.02f), 30, 10).empty()) << "flat picture";
    EXPECT_TRUE(detectFrozenFrames(withFreeze(2, 9, 0), 30, 10).empty()) << "list shorter than minRun + 3";
    auto still = withFreeze(20, 9, 20);
    // Taking the minimum lowers the moving records from 0.02 to 0.005 and leaves the repeats at
    // 0.0001, so the run is unchanged and just the motion around it disappears.
    for (auto& m : still) m.sadFromPrev = std::min(m.sadFromPrev, 0.005f);  // no motion around it
    EXPECT_TRUE(detectFrozenFrames(still, 30, 10).empty()) << "no motion";
}

// A run touching one end of the list can be judged from one side only. The first list has 1 + 12 +
// 10 records, with motion after the freeze; the second has 10 + 12, with motion before it and
// nothing after.
TEST(FrozenFrames, RunsAtTheEdgesOfTheListNeedMotionOnTheirOpenSide) {
    // A run from position 1 with motion after it.
    EXPECT_EQ(detectFrozenFrames(withFreeze(1, 12, 10), 30, 10).size(), 1u);
    // A run reaching the end, with motion before it.
    EXPECT_EQ(detectFrozenFrames(withFreeze(10, 12, 0), 30, 10).size(), 1u);
}

// A mid-grey 8-bit luma plane with black stripes.
struct LumaPlane {
    // Samples use the video range, where black is 16 and white 235: the fill of 126 reads as (126
    // - 16) / 219 = 0.50 and a stripe of 16 as 0. Rows are packed without padding, which is why
    // test passes the width as the stride.
    int width, height;
    std::vector<std::uint8_t> bytes;
    LumaPlane(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h, 126) {}
    // Ranges are not checked against the plane, so from + count must stay within the width here
    // and within the height in blackRows.
    void blackColumns(int from, int count) {
        for (int y = 0; y < height; ++y)
            for (int x = from; x < from + count; ++x) bytes[static_cast<size_t>(y) * width + x] = 16;
    }
    void blackRows(int from, int count) {
        for (int y = from; y < from + count; ++y)
            for (int x = 0; x < width; ++x) bytes[static_cast<size_t>(y) * width + x] = 16;
    }
    std::optional<EdgeSliverHit> test() const {
        return detectEdgeBlankingSliverNV12(bytes.data(), width, height, width);
    }
};

TEST(EdgeBlanking, FindsASliverOnEachSide) {
    struct Case {
        const char* side;
        int thickness;
        NormalizedBox box;
    };
    const Case cases[] = {
        {"Left", 3, {0, 0, 0.025, 1.0}},
        {"Right", 11, {0.975, 0, 0.025, 1.0}},
        {"Top", 2, {0, 0, 1.0, 0.03}},
        {"Bottom", 5, {0, 0.97, 1.0, 0.03}},
    };
    for (const auto& c : cases) {
        LumaPlane plane(1920, 1080);
        // Turned into a string because comparing two character pointers with == would compare
        // addresses, not text.
        const std::string side = c.side;
        if (side == "Left") plane.blackColumns(0, c.thickness);
        if (side == "Right") plane.blackColumns(1920 - c.thickness, c.thickness);
        if (side == "Top") plane.blackRows(0, c.thickness);
        if (side == "Bottom") plane.blackRows(1080 - c.thickness, c.thickness);
        const auto hit = plane.test();
        ASSERT_TRUE(hit) << c.side;
        EXPECT_EQ(hit->side, c.side);
        EXPECT_EQ(hit->thickness, c.thickness);
        EXPECT_EQ(hit->box, c.box);
    }
}

TEST(EdgeBlanking, IgnoresBarsLinesAndSmallPictures) {
    LumaPlane onePixel(1920, 1080);
    onePixel.blackColumns(0, 1);
    EXPECT_FALSE(onePixel.test()) << "1 pixel";
    LumaPlane twelve(1920, 1080);
    twelve.blackColumns(0, 12);
    EXPECT_FALSE(twelve.test()) << "12 pixels";
    // Each stripe here has a thickness that would be reported alone. Black on the opposite edge
    // too means bars that belong to the picture, so neither side is reported.
    LumaPlane letterbox(1920, 1080);
    letterbox.blackRows(0, 6);
    letterbox.blackRows(1074, 6);
    EXPECT_FALSE(letterbox.test()) << "letterbox";
    LumaPlane pillarbox(1920, 1080);
    pillarbox.blackColumns(0, 4);
    pillarbox.blackColumns(1916, 4);
    EXPECT_FALSE(pillarbox.test()) << "pillarbox";
    LumaPlane small(63, 200);
    small.blackColumns(0, 3);
    EXPECT_FALSE(small.test()) << "narrow picture";
    LumaPlane dark(1920, 1080);
    // The fill has to come before the stripe, or it would paint over it. At 30 the interior is so
    // dark that a black edge no longer stands for an error.
    std::fill(dark.bytes.begin(), dark.bytes.end(), 30);  // probe at luma 0.064
    dark.blackColumns(0, 3);
    EXPECT_FALSE(dark.test()) << "probe too dark";
}

// Colour bytes use the full range here, so black is 0 and the grey is 128 / 255 = 0.50. The inner
// loop leaves the fourth byte at 128 in stripe and picture alike, so the stripe can be found from
// the colour bytes only.
TEST(EdgeBlanking, FourBytePixelsReadLumaFromRgb) {
    const int w = 320, h = 180;
    std::vector<std::uint8_t> bgra(static_cast<size_t>(w) * h * 4, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) bgra[(static_cast<size_t>(y) * w + x) * 4 + c] = 0;
    const auto hit = detectEdgeBlankingSliverBGRA(bgra.data(), w, h, w * 4);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->side, "Left");
    EXPECT_EQ(hit->thickness, 4);
}

TEST(EdgeBlanking, FindingTexts) {
    // The three time values must agree, as 2.0 s x 24 fps = frame 48. A sliver is found on a
    // single frame, so the finding starts and ends there.
    const auto issue = makeEdgeBlankingIssue({"Left", 3, {0, 0, 0.025, 1.0}}, 48, 2.0, 24);
    EXPECT_EQ(issue.category, QCCategory::edgeBlanking);
    EXPECT_EQ(issue.severity, QCSeverity::warning);
    EXPECT_DOUBLE_EQ(issue.confidence, 0.91);
    EXPECT_EQ(issue.title, "3px Black Sliver on Left Edge");
    EXPECT_EQ(issue.detail,
              "Detected an unintended 3-pixel black border along the left edge at 00:00:02:00 while interior video "
              "is active. Classic accidental 2\u20134px clip position nudge or Warp Stabilizer edge error.");
    EXPECT_EQ(issue.suggestedFix,
              "Scale clip up by 101\u2013102% or reset Transform X/Y position at 00:00:02:00 to fill the frame "
              "edge-to-edge.");
    EXPECT_EQ(issue.frameIndex, 48);
    EXPECT_EQ(issue.endFrameIndex, 48);
    ASSERT_TRUE(issue.boundingBox);
}

// The rate is the single input and the finding concerns the whole stream, so it is pinned to the
// start. It is filed under lip sync rather than a category of its own.
TEST(VariableFrameRate, FindingAtTimecodeZero) {
    const auto issue = makeVariableFrameRateIssue(29.97);
    EXPECT_EQ(issue.category, QCCategory::lipSync);
    EXPECT_EQ(issue.severity, QCSeverity::warning);
    EXPECT_DOUBLE_EQ(issue.confidence, 0.88);
    EXPECT_EQ(issue.title, "Variable Frame Rate (VFR) Stream Detected");
    EXPECT_EQ(issue.timecode, "00:00:00:00");
    EXPECT_EQ(issue.frameIndex, 0);
    EXPECT_DOUBLE_EQ(issue.startSeconds, 0);
    EXPECT_EQ(issue.suggestedFix,
              "Transcode source or re-conform timeline to Constant Frame Rate (CFR) ProRes before final delivery.");
}

// ---------------------------------------------------------------------------------------
// Sampling policy

FrameMetrics still(std::int64_t f, double t, float sad = 0.01f, float luma = 0.5f) {
    // The default difference of 0.01 is ordinary motion; tests pass 0.3 to make a scene cut.
    // Fields not set here keep their defaults, so redFraction has to be set where a test needs it.
    FrameMetrics m;
    m.frameIndex = f;
    m.timeSeconds = t;
    m.meanLuma = luma;
    m.sadFromPrev = f == 0 ? 0 : sad;
    return m;
}

// The clip is fed for 900 s whatever duration was declared, so both intervals reach the cap of
// 360: at 2.0 s that takes about 720 s. A frame is taken at the first chance after the interval,
// so 0.85 s at 25 fps becomes 22 frames, or 0.88 s, and a gap may exceed the interval by at most
// one frame.
TEST(FrameSamplingPolicy, ClockTakesAIFramesAtTheIntervalUpToTheCap) {
    struct Case {
        double duration;
        double interval;
    };
    for (const auto& c : {Case{60, 0.85}, Case{601, 2.0}}) {
        FrameSamplingPolicy policy(25, c.duration, false);
        EXPECT_DOUBLE_EQ(policy.aiInterval(), c.interval);
        std::vector<double> taken;
        for (std::int64_t f = 0; f < 25 * 900; ++f) {
            const double t = f / 25.0;
            if (policy.decide(f, t, still(f, t)).aiFrame) taken.push_back(t);
        }
        ASSERT_EQ(taken.size(), 360u) << c.duration;
        EXPECT_DOUBLE_EQ(taken[0], 0.0);
        for (size_t i = 1; i < taken.size(); ++i) {
            EXPECT_GE(taken[i] - taken[i - 1], c.interval - 1e-9);
            EXPECT_LT(taken[i] - taken[i - 1], c.interval + 0.04 + 1e-9);
        }
    }
}

// A cut at frame 2 makes frame 4 due, by which time the new shot has settled. This extra frame
// must not reset the clock: counted from 0.16 s the next one would fall at 1.01 s, beyond the
// loop, whereas from 0 it is frame 22 at 0.88 s.
TEST(FrameSamplingPolicy, SecondFrameAfterASceneCutIsAnAIFrame) {
    FrameSamplingPolicy policy(25, 60, false);
    EXPECT_TRUE(policy.decide(0, 0, still(0, 0)).aiFrame);
    EXPECT_FALSE(policy.decide(1, 0.04, still(1, 0.04)).aiFrame);
    EXPECT_FALSE(policy.decide(2, 0.08, still(2, 0.08, 0.3f)).aiFrame);  // the cut
    EXPECT_FALSE(policy.decide(3, 0.12, still(3, 0.12)).aiFrame);
    const auto due = policy.decide(4, 0.16, still(4, 0.16));
    EXPECT_TRUE(due.aiFrame);
    EXPECT_TRUE(due.aiSceneCut);
    // The clock did not move: the frame due at 0.85 s is still taken.
    bool clockTaken = false;
    // The compound assignment has no short circuit, so decide still runs for each frame after one
    // has been taken.
    for (std::int64_t f = 5; f <= 22; ++f) clockTaken |= policy.decide(f, f / 25.0, still(f, f / 25.0)).aiFrame;
    EXPECT_TRUE(clockTaken);
    // A second cut before the countdown ends restarts it.
    policy.decide(30, 1.2, still(30, 1.2, 0.3f));
    policy.decide(31, 1.24, still(31, 1.24, 0.3f));
    // Frame 32 would have been due from the cut at 30. The cut at 31 started the count again,
    // which moves the due frame to 33.
    EXPECT_FALSE(policy.decide(32, 1.28, still(32, 1.28)).aiFrame);
    EXPECT_TRUE(policy.decide(33, 1.32, still(33, 1.32)).aiSceneCut);
}

// Red fills half of each frame, so spacing alone limits the slate candidates: 0.4 s x 30 = 12
// frames. Lip-sync frames stop at 72, although 600 frames hold 200 multiples of 3.
TEST(FrameSamplingPolicy, RedSlateCandidatesAreSpacedAndLipSyncFramesStrided) {
    FrameSamplingPolicy policy(30, 60, true);
    EXPECT_EQ(policy.lipSyncStride(), 3);
    std::vector<std::int64_t> candidates, lipSync;
    for (std::int64_t f = 0; f < 30 * 20; ++f) {
        const double t = f / 30.0;
        FrameMetrics m = still(f, t);
        m.redFraction = 0.5f;
        if (f == 7) m.meanLuma = 0.05f;  // too dark for lip sync
        const auto d = policy.decide(f, t, m);
        if (d.redSlateCandidate) candidates.push_back(f);
        if (d.lipSyncFrame) lipSync.push_back(f);
    }
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], 0);
    EXPECT_EQ(candidates[1], 12);  // 0.4 s later
    ASSERT_EQ(lipSync.size(), 72u);
    EXPECT_EQ(lipSync[0], 0);
    EXPECT_EQ(lipSync[1], 3);
    for (auto f : lipSync) EXPECT_EQ(f % 3, 0);

    struct Case {
        double fps;
        std::int64_t stride;
    };
    // The strides agree with the rate divided by 12 and rounded: 29.97 / 12 = 2.4975 gives 2,
    // while exactly 30 gives 2.5 and so 3. That makes the small step from 29.97 to 30 a real
    // boundary.
    for (const auto& c : {Case{24, 2}, Case{25, 2}, Case{29.97, 2}, Case{60, 5}}) {
        EXPECT_EQ(FrameSamplingPolicy(c.fps, 10, true).lipSyncStride(), c.stride) << c.fps;
    }
    FrameSamplingPolicy off(30, 60, false);
    EXPECT_FALSE(off.decide(0, 0, still(0, 0)).lipSyncFrame);
}

}  // namespace
}  // namespace lumivane::VideoFrameScanner
