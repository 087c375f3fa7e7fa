/*
 * Checks with tables of exact results how seconds, frame numbers and text convert into one
 * another. Seconds times the rate are rounded to a frame number, which is then split into hours,
 * minutes, seconds and frames. Negative, NaN, infinite and huge inputs have rows of their own,
 * since they must end in a clamped result and not in an overflow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LumivaneKit/model/Timecode.h"

namespace lumivane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The rate is the whole nominal one, 30 for 29.97. Drop is a request: a semicolon before the
// frames in the expected text shows that it was honoured, a colon that it was not.
struct FrameCase {
    std::int64_t frame;
    std::int64_t fps;
    bool drop;
    const char* expected;
};

// Drop-frame skips labels, not frames. At 30, ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames,
// and 144 such blocks make the day of 2589408 frames after which the labels start again.
TEST(Timecode, FormatFrameTable) {
    const FrameCase cases[] = {
        // Drop-frame at 30: minutes start at label 2 except every tenth; wraps at 24 h.
        {0, 30, true, "00:00:00;00"},
        {1799, 30, true, "00:00:59;29"},
        {1800, 30, true, "00:01:00;02"},
        {3597, 30, true, "00:01:59;29"},
        {3598, 30, true, "00:02:00;02"},
        {17981, 30, true, "00:09:59;29"},
        {17982, 30, true, "00:10:00;00"},
        {17983, 30, true, "00:10:00;01"},
        {19781, 30, true, "00:10:59;29"},
        {19782, 30, true, "00:11:00;02"},
        {107892, 30, true, "01:00:00;00"},
        {2589407, 30, true, "23:59:59;29"},
        {2589408, 30, true, "00:00:00;00"},
        {2589408 + 1800, 30, true, "00:01:00;02"},
        // Drop-frame at 60: four labels per minute.
        {3599, 60, true, "00:00:59;59"},
        {3600, 60, true, "00:01:00;04"},
        {35963, 60, true, "00:09:59;59"},
        {35964, 60, true, "00:10:00;00"},
        {215784, 60, true, "01:00:00;00"},
        {5178816, 60, true, "00:00:00;00"},
        {5178815, 60, true, "23:59:59;59"},
        // No drop-frame counting.
        {90, 24, false, "00:00:03:18"},
        {90, 24, true, "00:00:03:18"},   // a request at 24 is ignored
        {100, 25, true, "00:00:04:00"},
        {1800, 30, false, "00:01:00:00"},
        {-5, 30, false, "00:00:00:00"},
        {-5, 30, true, "00:00:00;00"},
        {100, 0, false, "00:01:40:00"},  // nominal rate 0 counts as 1
        {100, -7, true, "00:01:40:00"},
        {250, 120, false, "00:00:02:10"},
        {119, 120, false, "00:00:00:119"},  // a field never truncates
        {24 * 3600 * 25, 25, false, "00:00:00:00"},
        {24 * 3600 * 25 - 1, 25, false, "23:59:59:24"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Timecode::formatFrame(c.frame, c.fps, c.drop), c.expected)
            << "frame " << c.frame << " at " << c.fps << (c.drop ? " drop" : "");
    }
}

TEST(Timecode, FormatFrameNeverOverflows) {
    // Every result is a well-formed timecode, however large the inputs.
    const std::int64_t frames[] = {kMax, kMax - 1, kMin};
    // With kMax as the rate, even the frames in one minute overflow 64 bits unless the rate is
    // bounded first.
    const std::int64_t rates[] = {30, 60, 24, 1, kMax};
    for (auto frame : frames) {
        for (auto fps : rates) {
            for (bool drop : {false, true}) {
                const std::string text = Timecode::formatFrame(frame, fps, drop);
                // Eleven characters are four two-digit fields and three separators. The frame
                // field can be wider, so this is a minimum; it also stops the test before the
                // indexing below could pass the end of a short string.
                ASSERT_GE(text.size(), 11u) << frame << " " << fps;
                EXPECT_EQ(text[2], ':');
                EXPECT_EQ(text[5], ':');
            }
        }
    }
    EXPECT_EQ(Timecode::formatFrame(kMin, 30, true), "00:00:00;00");
    // The 24-hour period makes a huge drop-frame number agree with its reduced form.
    const std::int64_t day30 = 2589408;
    // The thousand whole days cancel out and leave frame 1800, the first of minute one.
    EXPECT_EQ(Timecode::formatFrame(day30 * 1000 + 1800, 30, true), "00:01:00;02");
}

struct SecondsCase {
    double seconds;
    double fps;
    bool drop;
    const char* expected;
};

// 60.06 * 29.97 is about 1799.998 and rounds to frame 1800, labelled ;02 with drop-frame and :00
// without. At 30.0 the product 1801.8 rounds to 1802, so that row's :02 is a plain frame count,
// with no labels skipped.
TEST(Timecode, FormatSecondsTable) {
    const SecondsCase cases[] = {
        {3.5, 24, false, "00:00:03:12"},
        {60.06, 29.97, true, "00:01:00;02"},
        {60.06, 29.97, false, "00:01:00:00"},
        {60.06, 30.0, true, "00:01:00:02"},  // drop is tested on the actual rate
        {0.02, 25, false, "00:00:00:01"},
        {-5, 25, false, "00:00:00:00"},
        {kNaN, 25, true, "00:00:00:00"},
        {kInf, 25, false, "00:00:00:00"},
        {-kInf, 25, false, "00:00:00:00"},
        {10, 0, true, "00:00:00:00"},
        {10, -24, false, "00:00:00:00"},
        {10, kNaN, false, "00:00:00:00"},
        {1.0, 0.4, false, "00:00:00:00"},  // nominal rate at least 1: frame round(0.4) = 0
        {1.0, 59.94, true, "00:00:01;00"},
        {600.0, 59.94, true, "00:10:00;00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Timecode::formatSeconds(c.seconds, c.fps, c.drop), c.expected)
            << c.seconds << " s at " << c.fps << (c.drop ? " drop" : "");
    }
}

TEST(Timecode, FormatSecondsClampsHugeValues) {
    // Products and rates beyond the 64-bit range saturate instead of overflowing.
    for (double seconds : {1e300, 1e18, 9.3e18}) {
        for (double fps : {1e300, 30.0, kInf, 1e-300}) {
            const std::string text = Timecode::formatSeconds(seconds, fps, true);
            EXPECT_GE(text.size(), 11u);
        }
    }
}

TEST(Timecode, IsDropFrameRate) {
    // 29.956 and 29.984 lie 0.014 either side of 29.97 and pass, while 29.955 fails. Near 59.94 a
    // distance of 0.02 still passes. Neither band may reach 30 or 60.
    const std::pair<double, bool> cases[] = {
        {29.97, true},  {29.956, true}, {29.984, true},  {29.955, false}, {59.94, true}, {59.92, true},
        {59.96, true},  {59.9, false},  {30.0, false},   {60.0, false},   {23.976, false}, {kNaN, false},
        {kInf, false},
    };
    for (auto [fps, expected] : cases) EXPECT_EQ(Timecode::isDropFrameRate(fps), expected) << fps;
}

TEST(Timecode, FrameIndexAndSeconds) {
    EXPECT_EQ(Timecode::frameIndex(0.5, 25), 13);  // 12.5 rounds up
    EXPECT_EQ(Timecode::frameIndex(0.02, 25), 1);  // 0.5 rounds away from zero
    EXPECT_EQ(Timecode::frameIndex(1.0, 29.97), 30);
    EXPECT_EQ(Timecode::frameIndex(-1, 25), 0);
    // An infinite time counts as invalid and gives 0, whereas an infinite rate, or finite inputs
    // with too large a product, saturate at kMax below.
    EXPECT_EQ(Timecode::frameIndex(kInf, 25), 0);
    EXPECT_EQ(Timecode::frameIndex(kNaN, 25), 0);
    EXPECT_EQ(Timecode::frameIndex(1, -25), 0);
    EXPECT_EQ(Timecode::frameIndex(1, kNaN), 0);
    EXPECT_EQ(Timecode::frameIndex(1e300, 1e300), kMax);
    EXPECT_EQ(Timecode::frameIndex(1, kInf), kMax);

    EXPECT_DOUBLE_EQ(Timecode::seconds(50, 25), 2.0);
    EXPECT_EQ(Timecode::seconds(-3, 25), 0.0);
    EXPECT_EQ(Timecode::seconds(50, 0), 0.0);
    EXPECT_EQ(Timecode::seconds(50, -1), 0.0);
    EXPECT_EQ(Timecode::seconds(50, kNaN), 0.0);
}

TEST(Timecode, RoundToInt64) {
    EXPECT_EQ(Timecode::roundToInt64(2.5), 3);
    EXPECT_EQ(Timecode::roundToInt64(-2.5), -3);
    EXPECT_EQ(Timecode::roundToInt64(2.4999), 2);
    EXPECT_EQ(Timecode::roundToInt64(kNaN), 0);
    EXPECT_EQ(Timecode::roundToInt64(kInf), kMax);
    EXPECT_EQ(Timecode::roundToInt64(-kInf), kMin);
    // The largest 64-bit value is about 9.22e18, so 9.3e18 does not fit. Converting such a double
    // to an integer is undefined in C++, so the range has to be tested before the cast.
    EXPECT_EQ(Timecode::roundToInt64(9.3e18), kMax);
    EXPECT_EQ(Timecode::roundToInt64(-9.3e18), kMin);
}

// Rates close to 24000/1001 and its kin snap to it, so 23.976 and 23.98 agree. Others are rounded
// to a whole rate: 14.5 becomes 15 and gives 100/1500. Zero, negative and non-finite rates count
// as 1, but the finite 1e300 saturates the denominator.
TEST(Timecode, RationalFrameDuration) {
    struct Case {
        double fps;
        std::int64_t num;
        std::int64_t den;
    };
    const Case cases[] = {
        {23.976, 1001, 24000}, {23.98, 1001, 24000}, {24.0, 100, 2400},   {25, 100, 2500},
        {29.97, 1001, 30000},  {30, 100, 3000},      {50, 100, 5000},     {59.94, 1001, 60000},
        {60, 100, 6000},       {12, 100, 1200},      {14.5, 100, 1500},   {48, 100, 4800},
        {0, 100, 100},         {-3, 100, 100},       {kNaN, 100, 100},    {kInf, 100, 100},
        {-kInf, 100, 100},     {1e300, 100, kMax},
    };
    for (const auto& c : cases) {
        const auto d = Timecode::rationalFrameDuration(c.fps);
        EXPECT_EQ(d.numerator, c.num) << c.fps;
        EXPECT_EQ(d.denominator, c.den) << c.fps;
    }
}

// The numerator is the frame count times that of the frame duration, 48 * 1001 = 48048, and the
// fraction stays unreduced. A negative count becomes 0 over the same denominator.
TEST(Timecode, FcpxmlTime) {
    EXPECT_EQ(Timecode::fcpxmlTime(48, 23.976), "48048/24000s");
    EXPECT_EQ(Timecode::fcpxmlTime(10, 25), "1000/2500s");
    EXPECT_EQ(Timecode::fcpxmlTime(0, 29.97), "0/30000s");
    EXPECT_EQ(Timecode::fcpxmlTime(3, 29.97), "3003/30000s");
    EXPECT_EQ(Timecode::fcpxmlTime(-1, 25), "0/2500s");
    // The product is exact beyond the 64-bit range.
    EXPECT_EQ(Timecode::fcpxmlTime(kMax, 29.97), "9232595408891630582807/30000s");
    EXPECT_EQ(Timecode::fcpxmlTime(5, kNaN), "500/100s");
}

// Rounding comes before splitting, so 59.5 carries into 01:00. Infinity saturates at kMax seconds
// here, unlike in formatSeconds; what is left after the whole hours, 1807 s, reads 30:07.
TEST(Timecode, ShortDuration) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},        {59.5, "01:00"},        {3599.4, "59:59"}, {3600, "1:00:00"},
        {7325, "2:02:05"},   {-10, "00:00"},         {kNaN, "00:00"},   {-kInf, "00:00"},
        {kInf, "2562047788015215:30:07"},
    };
    for (auto [seconds, expected] : cases) EXPECT_EQ(Timecode::shortDuration(seconds), expected) << seconds;
}

}  // namespace
}  // namespace lumivane
