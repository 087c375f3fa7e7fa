// Duplicate B-roll on generated shots: the re-use of a clip far enough later is found
// once, with the first use's time; neighbours, short gaps, pans and dark or blown-out
// frames are left alone.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/video/DuplicateBRollDetector.h"
#include "LumivaneKit/video/FeaturePrint.h"
#include "video/SyntheticShots.h"

namespace lumivane {
namespace {

constexpr std::int64_t kFPS = 24;

struct ShotSpec {
    int seed;
    double start;      // seconds of the first sample
    int count = 3;     // samples, 0.75 s apart
    double pan = 0;    // pan of the first sample
    double panStep = 10;
    int grain = 0;
    float luma = 0.4f;
    bool cutFlag = false;  // the first sample carries the scene-cut flag
};

void appendShot(std::vector<SampledVideoFrame>& frames, const ShotSpec& s) {
    for (int i = 0; i < s.count; ++i) {
        SampledVideoFrame f;
        f.timeSeconds = s.start + 0.75 * i;
        f.frameIndex = Timecode::roundToInt64(f.timeSeconds * kFPS);
        f.isSceneCut = s.cutFlag && i == 0;
        f.meanLuma = s.luma;
        f.cgImage = makeImage(test::sceneFrame(s.seed, s.pan + s.panStep * i, s.grain));
        frames.push_back(std::move(f));
    }
}

std::vector<SampledVideoFrame> footage(const std::vector<ShotSpec>& shots) {
    std::vector<SampledVideoFrame> frames;
    for (const auto& s : shots) appendShot(frames, s);
    return frames;
}

std::vector<QCIssue> detect(const std::vector<SampledVideoFrame>& frames, float maxDistance = 0.38f,
                            double separation = 3.0) {
    return VisionAIEngine::detectDuplicateBRoll(frames, maxDistance, separation, kFPS);
}

// A at 0-1.5 s, B at 2.25-3.75 s, A' (the same clip re-encoded, a few pixels later in
// its pan) at 4.5-6 s.
std::vector<ShotSpec> abaPrime(double reuseStart = 4.5) {
    return {{1, 0.0}, {2, 2.25}, {.seed = 1, .start = reuseStart, .pan = 3, .grain = 3}};
}

TEST(DuplicateBRoll, ReusedClipGivesOneFindingWithTheFirstUse) {
    const auto frames = footage(abaPrime());
    const auto issues = detect(frames);
    ASSERT_EQ(issues.size(), 1u);
    const QCIssue& issue = issues[0];
    // Closest pair: A's first sample (pan 0) and A''s first (pan 3).
    const SampledVideoFrame& a = frames[0];
    const SampledVideoFrame& b = frames[6];
    const std::string tcA = Timecode::formatFrame(a.frameIndex, kFPS);
    const std::string tcB = Timecode::formatFrame(b.frameIndex, kFPS);
    EXPECT_EQ(tcB, "00:00:04:12");
    EXPECT_EQ(issue.category, QCCategory::duplicateBRoll);
    EXPECT_EQ(issue.severity, QCSeverity::warning);
    const float d = *FeaturePrints::distance(*FeaturePrints::generate(*a.cgImage.rgb()), *FeaturePrints::generate(*b.cgImage.rgb()));
    const auto percent = Timecode::roundToInt64((1.0 - static_cast<double>(d)) * 100.0);
    EXPECT_EQ(issue.title, "Accidental Duplicate B-Roll (" + std::to_string(percent) + "% Match)");
    EXPECT_EQ(issue.detail, "Nearly identical visual shot appears twice: first at " + tcA + " and again at " + tcB +
                                ". Common late-night timeline copy/paste mistake.");
    EXPECT_EQ(issue.suggestedFix, "Swap the repeated B-roll clip at " + tcB +
                                      " with an alternate angle or fresh cutaway (original appeared at " + tcA + ").");
    EXPECT_EQ(issue.timecode, tcB);
    EXPECT_EQ(issue.startSeconds, b.timeSeconds);
    EXPECT_EQ(issue.endSeconds, b.timeSeconds);
    EXPECT_EQ(issue.frameIndex, b.frameIndex);
    EXPECT_EQ(issue.endFrameIndex, b.frameIndex);
    EXPECT_DOUBLE_EQ(issue.confidence, static_cast<double>(std::max(1.0f - d, 0.5f)));
    EXPECT_FALSE(issue.boundingBox.has_value());
    const std::map<std::string, std::string> metadata{{"firstTimecode", tcA}, {"firstSeconds", "0.000"}};
    EXPECT_EQ(issue.metadata, metadata);
}

TEST(DuplicateBRoll, SeparationIsMeasuredFromTheLastSampleOfTheFirstUse) {
    // A's last sample is at 1.5 s: A' at 4.5 s is exactly 3.0 s later, at 4.4 s 0.1 s short.
    EXPECT_EQ(detect(footage(abaPrime(4.5))).size(), 1u);
    EXPECT_TRUE(detect(footage(abaPrime(4.4))).empty());
    EXPECT_EQ(detect(footage(abaPrime(4.4)), 0.38f, 2.9).size(), 1u);
    EXPECT_TRUE(detect(footage(abaPrime(4.5)), 0.38f, std::numeric_limits<double>::quiet_NaN()).empty());
}

TEST(DuplicateBRoll, NeighbouringShotsAndPansNeverMatch) {
    // The same clip twice in a row, split only by the scene-cut flag, far apart in time.
    EXPECT_TRUE(detect(footage({{1, 0.0}, {.seed = 1, .start = 12.0, .cutFlag = true}})).empty());
    // One slow pan across two picture widths, 9 s long.
    EXPECT_TRUE(detect(footage({{.seed = 5, .start = 0.0, .count = 13, .panStep = 26}})).empty());
    // Three unrelated shots, each 3 s apart.
    EXPECT_TRUE(detect(footage({{1, 0.0}, {2, 4.5}, {3, 9.0}, {4, 13.5}})).empty());
    // A clip against itself inside one shot is never a finding (fewer than two shots).
    EXPECT_TRUE(detect(footage({{.seed = 1, .start = 0.0, .count = 3, .panStep = 0}})).empty());
}

TEST(DuplicateBRoll, ThreeUsesGiveOneFindingForTheFirstTwo) {
    // A, B, A' (re-encoded, a little off), C, A'' (an exact copy): A pairs with the
    // earliest qualifying later use, A', not with the closer A''; A' is then done with.
    const auto frames = footage({{1, 0.0},
                                 {2, 2.25},
                                 {.seed = 1, .start = 4.5, .pan = 5, .grain = 4},
                                 {3, 6.75},
                                 {1, 9.0}});
    const auto issues = detect(frames);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].frameIndex, frames[6].frameIndex);
    EXPECT_EQ(issues[0].metadata.at("firstTimecode"), Timecode::formatFrame(frames[0].frameIndex, kFPS));
}

TEST(DuplicateBRoll, DistanceLimitIsInclusive) {
    const auto frames = footage(abaPrime());
    const float d = *FeaturePrints::distance(*FeaturePrints::generate(*frames[0].cgImage.rgb()),
                                             *FeaturePrints::generate(*frames[6].cgImage.rgb()));
    ASSERT_GT(d, 0.0f);
    EXPECT_EQ(detect(frames, d).size(), 1u);
    EXPECT_TRUE(detect(frames, std::nextafter(d, 0.0f)).empty());
}

TEST(DuplicateBRoll, ExactCopyReadsNinetyNinePercent) {
    const auto frames = footage({{1, 0.0}, {2, 2.25}, {1, 4.5}});
    const auto issues = detect(frames);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].title, "Accidental Duplicate B-Roll (99% Match)");
    EXPECT_EQ(issues[0].confidence, 1.0);
    // A generous limit: a distance above 0.5 reads confidence 0.5 and never a negative match.
    const auto loose = detect(footage({{1, 0.0}, {2, 2.25}, {3, 4.5}}), 1.9f);
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0].confidence, 0.5);
}

TEST(DuplicateBRoll, DarkAndBlownOutFramesDoNotTakePart) {
    for (float luma : {0.05f, 0.94f}) {
        auto spec = abaPrime();
        spec[2].luma = luma;
        EXPECT_TRUE(detect(footage(spec)).empty()) << luma;
    }
    auto spec = abaPrime();
    spec[2].luma = 0.93f;
    EXPECT_EQ(detect(footage(spec)).size(), 1u);
    // Fewer than three usable frames.
    EXPECT_TRUE(detect(footage({{.seed = 1, .start = 0.0, .count = 1}, {.seed = 1, .start = 9.0, .count = 1}})).empty());
    EXPECT_TRUE(detect({}).empty());
}

TEST(DuplicateBRoll, FirstSecondsHasThreeDecimals) {
    const auto frames = footage({{.seed = 1, .start = 12.48, .count = 1},
                                 {.seed = 1, .start = 12.98, .count = 1, .panStep = 0},
                                 {2, 14.0},
                                 {1, 20.0}});
    const auto issues = detect(frames);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].metadata.at("firstSeconds"), "12.480");
}

}  // namespace
}  // namespace lumivane
