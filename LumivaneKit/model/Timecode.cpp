/*
 * Converts between seconds and frame numbers and prints both. Seconds become a frame through
 * roundToInt64; formatSeconds then hands that frame and a whole nominal rate to formatFrame, which
 * splits it into fields. fcpxmlTime instead multiplies the frame by the exact fraction from
 * rationalFrameDuration. Arithmetic that could pass 64 bits is done in 128 bits and printed by
 * int128Text.
 */
#include "LumivaneKit/model/Timecode.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lumivane::Timecode {
namespace {

using Int128 = __int128;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

std::string int128Text(Int128 value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    // Adding 1 before negating avoids overflow for the most negative value; the 1 is added back
    // once the number is unsigned.
    unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(value + 1)) + 1
                                           : static_cast<unsigned __int128>(value);
    std::string digits;
    while (magnitude > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

// Zero-padded to at least two digits.
std::string field(Int128 value) {
    std::string text = int128Text(value);
    if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
    return text;
}

}  // namespace

std::int64_t roundToInt64(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);  // halves away from zero
    // The bound is 2^63, which a double holds exactly while kInt64Max is not representable, hence
    // >= here. -2^63 itself fits, hence the strict < below. Infinities saturate here too, since
    // casting an out-of-range double is undefined.
    if (r >= 9223372036854775808.0) return kInt64Max;
    if (r < -9223372036854775808.0) return kInt64Min;
    return static_cast<std::int64_t>(r);
}

// 30000/1001 (about 29.97003) lies inside the first window, while 30 is 0.03 away and stays
// outside.
bool isDropFrameRate(double fps) { return std::fabs(fps - 29.97) < 0.015 || std::fabs(fps - 59.94) < 0.025; }

// Drop-frame numbering skips labels, not pictures: the first d labels of each minute are left out,
// except in every tenth minute. The frame number is raised by the labels skipped so far and then
// split as if none were missing.
std::string formatFrame(std::int64_t frame, std::int64_t nominalFPS, bool dropFrame) {
    const bool drop = dropFrame && (nominalFPS == 30 || nominalFPS == 60);
    const Int128 n = nominalFPS < 1 ? 1 : nominalFPS;
    Int128 f = frame < 0 ? 0 : frame;

    if (drop) {
        const Int128 d = nominalFPS == 30 ? 2 : 4;
        const Int128 block = 600 * n - 9 * d;  // frame numbers in ten minutes
        // The labels repeat every 24 hours (144 ten-minute blocks); reducing first
        // keeps the arithmetic small for any frame number.
        f %= 144 * block;
        const Int128 blocks = f / block;
        const Int128 remainder = f % block;
        f += 9 * d * blocks;
        // The first minute of a block keeps its d labels and is d frames longer, so d is taken off
        // before dividing. At nominal 30, frame 1800 gives (1800 - 2) / 1798 = 1, f becomes 1802
        // and the label is 00:01:00;02.
        if (remainder >= d) f += d * ((remainder - d) / (60 * n - d));
    }

    const Int128 frames = f % n;
    const Int128 secs = (f / n) % 60;
    const Int128 mins = (f / (60 * n)) % 60;
    const Int128 hrs = (f / (3600 * n)) % 24;
    return field(hrs) + ":" + field(mins) + ":" + field(secs) + (drop ? ";" : ":") + field(frames);
}

std::string formatSeconds(double seconds, double fps, bool dropFrame) {
    // Written as !(fps > 0) so that a NaN rate also leaves here.
    if (!std::isfinite(seconds) || !(fps > 0)) return "00:00:00:00";
    std::int64_t nominal = roundToInt64(fps);
    if (nominal < 1) nominal = 1;
    const std::int64_t frame = roundToInt64(std::max(seconds, 0.0) * fps);
    return formatFrame(frame, nominal, dropFrame && isDropFrameRate(fps));
}

std::int64_t frameIndex(double seconds, double fps) {
    if (!std::isfinite(seconds) || !(fps > 0)) return 0;
    const std::int64_t index = roundToInt64(seconds * fps);
    return index < 0 ? 0 : index;
}

double seconds(std::int64_t frame, double fps) {
    if (!(fps > 0)) return 0;
    return static_cast<double>(frame < 0 ? 0 : frame) / fps;
}

RationalDuration rationalFrameDuration(double fps) {
    struct Known {
        double rate;
        double tolerance;
        RationalDuration duration;
    };
    static constexpr Known known[] = {
        {23.976, 0.012, {1001, 24000}}, {24, 0.012, {100, 2400}},    {25, 0.015, {100, 2500}},
        {29.97, 0.015, {1001, 30000}},  {30, 0.015, {100, 3000}},    {50, 0.025, {100, 5000}},
        {59.94, 0.025, {1001, 60000}},  {60, 0.025, {100, 6000}},
    };
    for (const Known& k : known) {
        // 24000/1001 (about 23.97602) matches the first entry and gets 1001/24000 instead of a
        // fraction for 24.
        if (std::fabs(fps - k.rate) < k.tolerance) return k.duration;
    }
    // Tested before rounding, because an infinite rate would saturate and give a huge denominator.
    if (!std::isfinite(fps)) return {100, 100};
    std::int64_t m = roundToInt64(fps);
    if (m < 1) m = 1;
    // The limit is checked before multiplying, since signed overflow is undefined.
    const std::int64_t denominator = m > kInt64Max / 100 ? kInt64Max : m * 100;
    return {100, denominator};
}

std::string fcpxmlTime(std::int64_t frame, double fps) {
    const RationalDuration duration = rationalFrameDuration(fps);
    // Widened before the multiplication: a large 64-bit frame times 1001 can exceed 64 bits.
    const Int128 value = static_cast<Int128>(frame < 0 ? 0 : frame) * duration.numerator;
    return int128Text(value) + "/" + int128Text(duration.denominator) + "s";
}

std::string shortDuration(double seconds) {
    // Rounding comes before the choice of form, so 3599.6 prints as "1:00:00" and not "60:00".
    std::int64_t t = roundToInt64(seconds);
    if (t < 0) t = 0;
    char buffer[64];
    if (t < 3600) {
        std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64, t / 60, t % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%" PRId64 ":%02" PRId64 ":%02" PRId64, t / 3600, (t % 3600) / 60,
                      t % 60);
    }
    return buffer;
}

}  // namespace lumivane::Timecode
