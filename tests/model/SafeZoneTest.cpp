/*
 * Checks the lookup of safe-zone platforms, the choice made for automatic mode, and the test for
 * whether a box runs into areas covered by a platform's interface. Automatic mode has no regions
 * of its own, so resolved() has to turn it into a concrete platform from the picture size before
 * worstCollision() can find anything. A collision is measured as the part of the box's own area
 * that lies in a region, and the result holds the winning region with that share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/model/SafeZone.h"

namespace lumivane {
namespace {

TEST(SafeZonePlatform, TitlesAndLookup) {
    // Order matters here: the loop pairs each title with the entry of allCases() at the same
    // index.
    const char* titles[] = {"Auto (Match Aspect)",   "Off",
                            "TikTok (9:16)",         "Instagram Reels (9:16)",
                            "YouTube Shorts (9:16)", "YouTube UI (16:9)",
                            "Broadcast Title-Safe (80%)"};
    for (std::size_t i = 0; i < 7; ++i) {
        const SafeZonePlatform platform = SafeZonePlatform::allCases()[i];
        EXPECT_EQ(platform.rawValue(), titles[i]);
        EXPECT_EQ(platform.id(), titles[i]);
        EXPECT_EQ(SafeZonePlatform::fromRawValue(titles[i]), platform);
        EXPECT_EQ(SafeZonePlatform::fromJson(platform.toJson()), platform);
    }
    EXPECT_EQ(SafeZonePlatform::fromRawValue("Off"), SafeZonePlatform::none);
    // Lookup wants the full title, exact in case and suffix. The enumerator's name is no
    // substitute, so "none" fails where "Off" succeeds.
    for (const char* text : {"off", "TikTok", "none", "YouTube UI"}) {
        EXPECT_FALSE(SafeZonePlatform::fromRawValue(text)) << text;
    }
    EXPECT_THROW(SafeZonePlatform::fromJson("TikTok"), LumivaneError);
}

TEST(SafeZonePlatform, Resolution) {
    struct Case {
        SafeZonePlatform platform;
        std::int64_t width;
        std::int64_t height;
        SafeZonePlatform expected;
    };
    // Automatic mode picks the portrait platform only if height exceeds width, so a square picture
    // resolves to the landscape one. An explicit choice is kept even when it doesn't fit the
    // picture's shape.
    const Case cases[] = {
        {SafeZonePlatform::autoDetect, 1920, 1080, SafeZonePlatform::youtubeLandscape},
        {SafeZonePlatform::autoDetect, 1080, 1920, SafeZonePlatform::tiktok},
        {SafeZonePlatform::autoDetect, 1080, 1080, SafeZonePlatform::youtubeLandscape},
        {SafeZonePlatform::none, 1080, 1920, SafeZonePlatform::none},
        {SafeZonePlatform::broadcastTitleSafe, 1080, 1920, SafeZonePlatform::broadcastTitleSafe},
        {SafeZonePlatform::tiktok, 1920, 1080, SafeZonePlatform::tiktok},
    };
    for (const auto& c : cases) EXPECT_EQ(c.platform.resolved(c.width, c.height), c.expected);
}

TEST(SafeZonePlatform, RegionLists) {
    const std::pair<SafeZonePlatform, std::size_t> counts[] = {
        {SafeZonePlatform::autoDetect, 0},     {SafeZonePlatform::none, 0},
        {SafeZonePlatform::tiktok, 3},         {SafeZonePlatform::instagramReels, 3},
        {SafeZonePlatform::youtubeShorts, 3},  {SafeZonePlatform::youtubeLandscape, 3},
        {SafeZonePlatform::broadcastTitleSafe, 4},
    };
    for (auto [platform, count] : counts) {
        const auto regions = platform.dangerRegions();
        EXPECT_EQ(regions.size(), count) << platform.rawValue();
        // The set drops repeated ids, so its size matches the count only when the ids within a
        // platform are unique.
        std::set<std::string> ids;
        for (const auto& region : regions) {
            ids.insert(region.id);
            EXPECT_GE(region.box.x, 0);
            // Adding two decimal fractions can land slightly above 1 in binary, hence the small
            // tolerance.
            EXPECT_LE(region.box.x + region.box.width, 1.0 + 1e-12);
            EXPECT_LE(region.box.y + region.box.height, 1.0 + 1e-12);
        }
        EXPECT_EQ(ids.size(), count);
    }
    const auto tiktok = SafeZonePlatform(SafeZonePlatform::tiktok).dangerRegions();
    EXPECT_EQ(tiktok[1].id, "tt-right");
    EXPECT_EQ(tiktok[1].label, "TikTok Like / Comment / Share Rail");
    EXPECT_EQ(tiktok[1].box, (NormalizedBox{0.83, 0.42, 0.17, 0.40}));
    EXPECT_EQ(SafeZonePlatform(SafeZonePlatform::broadcastTitleSafe).dangerRegions()[1].id, "bc-bot");
}

TEST(SafeZonePlatform, WorstCollisionTable) {
    struct Case {
        const char* name;
        SafeZonePlatform platform;
        NormalizedBox box;
        const char* region;  // nullptr: no collision
        double share;
    };
    // A share is the overlap area divided by the box's area, and the box needs a large enough one
    // to be reported. For the box spanning heights 0.7 to 0.8, the expected 0.2 places the top of
    // "tt-bottom" at 0.78; moved up by 0.01, the box has only 0.1 inside and is ignored. The
    // negative-size box flips to that same first box and gives 0.2 again. An area of 0.001 times
    // 0.001 is too small to count, even wholly inside a region.
    const Case cases[] = {
        {"two regions, larger share wins", SafeZonePlatform::broadcastTitleSafe, {0.05, 0.05, 0.2, 0.2}, "bc-top",
         0.25},
        {"exactly 0.2 counts", SafeZonePlatform::tiktok, {0.1, 0.7, 0.6, 0.1}, "tt-bottom", 0.2},
        {"0.1 is below the threshold", SafeZonePlatform::tiktok, {0.1, 0.69, 0.6, 0.1}, nullptr, 0},
        {"wholly inside is capped at 1", SafeZonePlatform::youtubeLandscape, {0.2, 0.9, 0.3, 0.05}, "yt-scrub", 1.0},
        {"touching an edge only", SafeZonePlatform::tiktok, {0.2, 0.11, 0.5, 0.2}, nullptr, 0},
        {"zero width", SafeZonePlatform::tiktok, {0.2, 0.0, 0.0, 0.05}, nullptr, 0},
        {"area at the limit", SafeZonePlatform::tiktok, {0.2, 0.0, 0.001, 0.001}, nullptr, 0},
        {"off never collides", SafeZonePlatform::none, {0, 0, 1, 1}, nullptr, 0},
        {"auto never collides unresolved", SafeZonePlatform::autoDetect, {0, 0, 1, 1}, nullptr, 0},
        {"negative size counts in standard form", SafeZonePlatform::tiktok, {0.7, 0.8, -0.6, -0.1}, "tt-bottom", 0.2},
        {"equal shares: the earlier region wins", SafeZonePlatform::broadcastTitleSafe, {0.0, 0.0, 0.2, 0.2},
         "bc-top", 0.5},
        {"middle of the picture", SafeZonePlatform::broadcastTitleSafe, {0.3, 0.3, 0.4, 0.4}, nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto hit = c.platform.worstCollision(c.box);
        if (c.region == nullptr) {
            EXPECT_FALSE(hit) << c.name;
            // The empty result must not be dereferenced below, so rows without a collision end
            // here.
            continue;
        }
        ASSERT_TRUE(hit) << c.name;
        EXPECT_EQ(hit->region.id, c.region) << c.name;
        EXPECT_NEAR(hit->overlapFraction, c.share, 1e-9) << c.name;
        EXPECT_LE(hit->overlapFraction, 1.0);
    }
}

TEST(SafeZonePlatform, ShareOfExactlyTheThresholdCounts) {
    // A full-width box from the top whose share in "tt-top" (height 0.11) is 0.11 / h;
    // find the height for which that quotient is exactly 0.18 in double arithmetic.
    double height = 0.11 / 0.18;
    // Each pass moves the height by one representable double: up when the quotient is too large,
    // down otherwise. Should 64 steps not reach an exact 0.18, the assertion after the loop stops
    // the test, so the threshold is never checked with a near miss.
    for (int step = 0; step < 64 && 0.11 / height != 0.18; ++step) {
        height = std::nextafter(height, 0.11 / height > 0.18 ? 1.0 : 0.0);
    }
    ASSERT_EQ(0.11 / height, 0.18);
    const auto tiktok = SafeZonePlatform(SafeZonePlatform::tiktok);
    // With a height near 0.611, the box also meets the right-hand rail, which starts at 0.42, but
    // only by about 0.17 times 0.191, a share near 0.05. The top region therefore decides the
    // result alone.
    const auto hit = tiktok.worstCollision(NormalizedBox{0.0, 0.0, 1.0, height});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->region.id, "tt-top");
    EXPECT_EQ(hit->overlapFraction, 0.18);
    // The next larger height drops the share below 0.18.
    EXPECT_FALSE(tiktok.worstCollision(NormalizedBox{0.0, 0.0, 1.0, std::nextafter(height, 1.0) + 1e-9}));
}

// Comparisons with NaN are false, so a check written the wrong way round could let such a box
// through. The last box has infinite parts only, yet its right edge, minus infinity plus infinity,
// is NaN.
TEST(SafeZonePlatform, NonFiniteBoxesNeverCollide) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto tiktok = SafeZonePlatform(SafeZonePlatform::tiktok);
    EXPECT_FALSE(tiktok.worstCollision(NormalizedBox{nan, 0, 1, 1}));
    EXPECT_FALSE(tiktok.worstCollision(NormalizedBox{0, 0, nan, 1}));
    EXPECT_FALSE(tiktok.worstCollision(NormalizedBox{0, 0, inf, 1}));
    EXPECT_FALSE(tiktok.worstCollision(NormalizedBox{-inf, 0, inf, 1}));
}

}  // namespace
}  // namespace lumivane
