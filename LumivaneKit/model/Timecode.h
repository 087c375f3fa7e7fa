#pragma once
// SMPTE timecode, frame indexes, seconds and FCPXML rational times. Pure functions
// that report no errors: a time that is not finite, or a rate that is not above 0,
// gives a fixed neutral result, and values beyond the 64-bit range saturate.
//
// Rounding to integers is to the nearest integer with halves away from zero.

#include <cstdint>
#include <string>

namespace lumivane::Timecode {

/// True when |fps - 29.97| < 0.015 or |fps - 59.94| < 0.025; false for NaN.
bool isDropFrameRate(double fps);

/// "HH:MM:SS:FF" of a frame number at a whole nominal rate, or "HH:MM:SS;FF" with
/// SMPTE drop-frame numbering when asked for at nominal 30 or 60. A negative frame
/// counts as 0, a rate below 1 as 1; hours wrap at 24.
std::string formatFrame(std::int64_t frame, std::int64_t nominalFPS, bool dropFrame = false);

/// The timecode of a time at an actual frame rate: frame round(max(seconds, 0) x fps)
/// at nominal rate round(fps) (at least 1); drop-frame only when asked for and
/// isDropFrameRate(fps). "00:00:00:00" for a time that is not finite or fps <= 0.
std::string formatSeconds(double seconds, double fps, bool dropFrame = false);

/// round(seconds x fps), at least 0; 0 for a time that is not finite or fps <= 0.
std::int64_t frameIndex(double seconds, double fps);

/// max(frame, 0) / fps; 0 when fps is not above 0.
double seconds(std::int64_t frame, double fps);

/// The duration of one frame as an unreduced fraction of seconds.
struct RationalDuration {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
    friend bool operator==(const RationalDuration&, const RationalDuration&) = default;
};

/// 1001/24000 near 23.976, 100/2400 near 24, ... and 100/(100 x round(fps)) otherwise
/// (rate at least 1). A rate that is not finite gives 100/100.
RationalDuration rationalFrameDuration(double fps);

/// "<max(frame, 0) x numerator>/<denominator>s", e.g. "48048/24000s" for frame 48 at 23.976.
std::string fcpxmlTime(std::int64_t frame, double fps);

/// "MM:SS" below one hour, "H:MM:SS" from one hour on, of the rounded seconds (negative
/// and NaN count as 0).
std::string shortDuration(double seconds);

/// round(value) with halves away from zero, saturated to the 64-bit range; NaN gives 0.
std::int64_t roundToInt64(double value);

}  // namespace lumivane::Timecode
