// The feature print's distance scale on generated footage: in-shot motion stays under
// the shot-cut limit (0.45), a re-used clip under the duplicate limit (0.38), and
// unrelated shots above both.

#include <gtest/gtest.h>

#include <cmath>

#include "LumivaneKit/video/FeaturePrint.h"
#include "video/SyntheticShots.h"

namespace lumivane {
namespace {

FeaturePrint printOf(const RgbImage& image) {
    auto print = FeaturePrints::generate(image);
    EXPECT_TRUE(print.has_value());
    return print.value_or(FeaturePrint{});
}

float distanceOf(const RgbImage& a, const RgbImage& b) {
    return FeaturePrints::distance(printOf(a), printOf(b)).value_or(-1.0f);
}

TEST(FeaturePrint, IsUnitLengthAndZeroDistanceToItself) {
    const auto print = printOf(test::sceneFrame(3, 40));
    double norm = 0;
    for (float v : print.values) norm += static_cast<double>(v) * v;
    EXPECT_NEAR(std::sqrt(norm), 1.0, 1e-5);
    EXPECT_FLOAT_EQ(*FeaturePrints::distance(print, print), 0.0f);
    // A plain frame has a print too; two plain frames of different colours are far apart.
    RgbImage grey(64, 36), red(64, 36);
    std::fill(grey.pixels.begin(), grey.pixels.end(), std::uint8_t{128});
    for (std::size_t i = 0; i < red.pixels.size(); i += 3) red.pixels[i] = 200;
    EXPECT_GT(distanceOf(grey, red), 0.45f);
    // Pictures smaller than the print's grid still give a print.
    EXPECT_EQ(distanceOf(test::sceneFrame(3, 0, 0, 16, 9), test::sceneFrame(3, 0, 0, 16, 9)), 0.0f);
}

TEST(FeaturePrint, NothingForAnEmptyPictureOrMismatchedPrints) {
    EXPECT_FALSE(FeaturePrints::generate(RgbImage()).has_value());
    RgbImage truncated(10, 10);
    truncated.pixels.resize(20);
    EXPECT_FALSE(FeaturePrints::generate(truncated).has_value());
    EXPECT_FALSE(FeaturePrints::distance(FeaturePrint{}, FeaturePrint{}).has_value());
    EXPECT_FALSE(FeaturePrints::distance(printOf(test::sceneFrame(1, 0)), FeaturePrint{{1.0f}}).has_value());
}

TEST(FeaturePrint, MovingShotStaysUnderTheShotCutLimit) {
    // A pan of 8 % of the picture width per sample, across two picture widths.
    for (int seed : {1, 2, 5, 9}) {
        for (double pan = 0; pan + 13 <= 320; pan += 13) {
            const float d = distanceOf(test::sceneFrame(seed, pan), test::sceneFrame(seed, pan + 13));
            EXPECT_LT(d, 0.45f) << "seed " << seed << " pan " << pan;
        }
    }
}

TEST(FeaturePrint, ReusedClipStaysUnderTheDuplicateLimit) {
    // The same clip again, re-encoded (grain) and sampled a few frames off (a small pan).
    for (int seed : {1, 2, 5, 9}) {
        for (double pan : {0.0, 60.0, 200.0}) {
            EXPECT_LE(distanceOf(test::sceneFrame(seed, pan), test::sceneFrame(seed, pan, 4)), 0.1f) << seed;
            EXPECT_LE(distanceOf(test::sceneFrame(seed, pan), test::sceneFrame(seed, pan + 4, 4)), 0.38f) << seed;
        }
    }
    // Scale does not matter: the same picture at two sizes.
    EXPECT_LE(distanceOf(test::sceneFrame(4, 10, 0, 320, 180), test::sceneFrame(4, 10, 0, 160, 90)), 0.05f);
}

TEST(FeaturePrint, UnrelatedShotsLieAboveBothLimits) {
    for (int a = 1; a <= 8; ++a) {
        for (int b = a + 1; b <= 8; ++b) {
            EXPECT_GT(distanceOf(test::sceneFrame(a, 0), test::sceneFrame(b, 0)), 0.45f) << a << " vs " << b;
        }
    }
    // The far ends of one long pan are different pictures too (no shared blocks).
    EXPECT_GT(distanceOf(test::sceneFrame(2, 0), test::sceneFrame(2, 320)), 0.0f);
}

}  // namespace
}  // namespace lumivane
