/*
 * Pins the pass limits of the self-test's rules with values on and just beyond each boundary, so
 * that a changed constant or comparison shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LumivaneKit/pipeline/LumivaneSelfTest.h"

namespace lumivane::LumivaneSelfTest {
namespace {

TEST(SelfTestRules, ThresholdsAreInclusiveWhereTheyShouldBe) {
    EXPECT_FALSE(exportSizePasses(100));
    EXPECT_TRUE(exportSizePasses(101));

    struct Loudness {
        double lufs, peak;
        bool passes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Loudness passes from -16.5 to -11.5, both ends included, and the peak may reach -0.95. NaN
    // in either value must fail; a rule written as "reject when outside" would let it through,
    // since comparisons with NaN are false.
    for (const Loudness& c : std::initializer_list<Loudness>{{-14.0, -1.0, true},
                                                             {-16.5, -1.0, true},
                                                             {-11.5, -1.0, true},
                                                             {-16.51, -1.0, false},
                                                             {-11.49, -1.0, false},
                                                             {-14.0, -0.95, true},
                                                             {-14.0, -0.94, false},
                                                             {nan, -1.0, false},
                                                             {-14.0, nan, false}}) {
        EXPECT_EQ(loudnessFixPasses(c.lufs, c.peak), c.passes) << c.lufs << " LUFS, " << c.peak << " dBTP";
    }

    // Both values have to reach their limit: 199 fails despite 100.0, and 240 fails on 98.99.
    EXPECT_FALSE(passthroughPasses(199, 100.0));
    EXPECT_TRUE(passthroughPasses(200, 99.0));
    EXPECT_FALSE(passthroughPasses(240, 98.99));

    EXPECT_TRUE(channelCountsPass({6, 2}));
    // Order and length count, not just the values present.
    EXPECT_FALSE(channelCountsPass({2, 6}));
    EXPECT_FALSE(channelCountsPass({6, 2, 2}));
    EXPECT_FALSE(channelCountsPass({}));
    EXPECT_EQ(channelListText({6, 2}), "[6, 2]");
    EXPECT_EQ(channelListText({}), "[]");
}

}  // namespace
}  // namespace lumivane::LumivaneSelfTest
