/*
 * Maps each platform choice to its title and covered areas, and measures how far a text box
 * reaches into them. The areas are fractions of the frame, with x and y at the top-left corner, so
 * they fit any resolution and the box passed in must use the same scale. Automatic choice has no
 * areas of its own: call resolved with the frame size first, then worstCollision on the result, or
 * no collision will be found. The titles also serve as the JSON form.
 */
#include "LumivaneKit/model/SafeZone.h"

#include <algorithm>
#include <cmath>

#include "LumivaneKit/model/EnumSupport.h"
#include "LumivaneKit/model/Json.h"

namespace lumivane {

const std::string& SafeZonePlatform::rawValue() const noexcept {
    // Indexed by the enum value, so the order must match the enum exactly; inserting an enumerator
    // without its title here shifts the later titles or reads past the end.
    static const std::string titles[] = {
        "Auto (Match Aspect)",   "Off",
        "TikTok (9:16)",         "Instagram Reels (9:16)",
        "YouTube Shorts (9:16)", "YouTube UI (16:9)",
        "Broadcast Title-Safe (80%)",
    };
    return titles[value_];
}

std::optional<SafeZonePlatform> SafeZonePlatform::fromRawValue(std::string_view text) {
    return detail::enumFromTitle(allCases(), text);
}

const std::array<SafeZonePlatform, 7>& SafeZonePlatform::allCases() {
    // This is the list fromRawValue searches, so a platform left out of it could not be found by
    // its title.
    static const std::array<SafeZonePlatform, 7> cases{autoDetect,    none,           tiktok,
                                                       instagramReels, youtubeShorts, youtubeLandscape,
                                                       broadcastTitleSafe};
    return cases;
}

SafeZonePlatform SafeZonePlatform::resolved(std::int64_t width, std::int64_t height) const noexcept {
    if (value_ != autoDetect) return *this;
    // A square frame counts as landscape: 1080 by 1080 gives youtubeLandscape, while 1080 by 1920
    // gives tiktok.
    return width >= height ? youtubeLandscape : tiktok;
}

std::vector<SafeZoneDangerRegion> SafeZonePlatform::dangerRegions() const {
    switch (value_) {
        case autoDetect:
        case none:
            return {};
        case tiktok:
            // The numbers are x, y, width and height. Areas may overlap: the rail spans 0.42 to
            // 0.82 and the caption bar starts at 0.78, so a box between 0.78 and 0.82 at the right
            // edge lies in both.
            return {
                {"tt-top", "TikTok Top Nav / Search", 0, 0, 1, 0.11},
                {"tt-right", "TikTok Like / Comment / Share Rail", 0.83, 0.42, 0.17, 0.40},
                {"tt-bottom", "TikTok Caption & Music Bar", 0, 0.78, 1, 0.22},
            };
        case instagramReels:
            return {
                {"ig-top", "Reels Top Header", 0, 0, 1, 0.10},
                {"ig-right", "Reels Action Rail", 0.84, 0.48, 0.16, 0.36},
                {"ig-bottom", "Reels Handle & Caption Bar", 0, 0.80, 1, 0.20},
            };
        case youtubeShorts:
            return {
                {"yts-top", "Shorts Top Bar", 0, 0, 1, 0.09},
                {"yts-right", "Shorts Action Rail", 0.83, 0.44, 0.17, 0.40},
                {"yts-bottom", "Shorts Channel & Title Bar", 0, 0.81, 1, 0.19},
            };
        case youtubeLandscape:
            return {
                {"yt-scrub", "YouTube Bottom Scrub & Controls Bar", 0, 0.87, 1, 0.13},
                {"yt-card", "YouTube Top-Right Info Card", 0.86, 0, 0.14, 0.12},
                {"yt-badge", "YouTube Channel Watermark", 0.89, 0.76, 0.11, 0.11},
            };
        case broadcastTitleSafe:
            // The side bands run from 0.1 to 0.9 so that the corners belong to the top and bottom
            // bands alone. What remains uncovered is the central 0.8 by 0.8.
            return {
                {"bc-top", "Outside 80% Title Safe (Top)", 0, 0, 1, 0.1},
                {"bc-bot", "Outside 80% Title Safe (Bottom)", 0, 0.9, 1, 0.1},
                {"bc-left", "Outside 80% Title Safe (Left)", 0, 0.1, 0.1, 0.8},
                {"bc-right", "Outside 80% Title Safe (Right)", 0.9, 0.1, 0.1, 0.8},
            };
    }
    // Covers a value outside the enumerators; the switch has no default, which lets compilers warn
    // about an unhandled one.
    return {};
}

std::optional<SafeZoneCollision> SafeZonePlatform::worstCollision(const NormalizedBox& box) const {
    const Rect rect = box.cgRect().standardized();
    const double area = rect.width * rect.height;
    // Keeps the division below away from zero; written as a negated test so that a NaN area is
    // rejected too.
    if (!(area > 0.000001)) return std::nullopt;

    std::optional<SafeZoneCollision> worst;
    // The list is a fresh temporary that lives as long as the loop, which is why a region can be
    // moved out of it below.
    for (SafeZoneDangerRegion& region : dangerRegions()) {
        const Rect zone = region.box.cgRect().standardized();
        const double left = std::max(rect.minX(), zone.minX());
        const double right = std::min(rect.maxX(), zone.maxX());
        const double top = std::max(rect.minY(), zone.minY());
        const double bottom = std::min(rect.maxY(), zone.maxY());
        const double width = right - left;
        const double height = bottom - top;
        // Rectangles that are apart give a negative extent and ones that merely touch give 0;
        // neither is an overlap.
        if (!(width > 0) || !(height > 0)) continue;
        // The share is relative to the box, not the area. A box at x 0.1, y 0.7, 0.5 wide and 0.1
        // high reaches 0.02 into the TikTok caption bar: 0.01 of 0.05 is 0.2, enough to count.
        const double share = (height * width) / area;
        if (!(share >= 0.18)) continue;  // also skips NaN
        if (!worst || share > worst->overlapFraction) {
            // The cap removes any rounding excess when the box lies wholly inside the area.
            worst = SafeZoneCollision{std::move(region), std::min(share, 1.0)};
        }
    }
    return worst;
}

Json SafeZonePlatform::toJson() const { return rawValue(); }
SafeZonePlatform SafeZonePlatform::fromJson(const Json& json) {
    return detail::enumFromJson<SafeZonePlatform>(json, "SafeZonePlatform");
}

}  // namespace lumivane
