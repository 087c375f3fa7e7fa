#pragma once
// Safe-zone overlays: the areas that social platforms and broadcasters cover with
// their own interface, and the test of how much of a text box falls into the worst one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/JsonFwd.h"

namespace lumivane {

/// One named covered area of an overlay.
struct SafeZoneDangerRegion {
    std::string id;     // stable key, e.g. "tt-right"
    std::string label;  // shown to the user and quoted in findings
    NormalizedBox box;

    SafeZoneDangerRegion(std::string id, std::string label, double x, double y, double width, double height)
        : id(std::move(id)), label(std::move(label)), box{x, y, width, height} {}
};

/// The region hit hardest by a box and the share of the box's area inside it.
struct SafeZoneCollision {
    SafeZoneDangerRegion region;
    double overlapFraction;  // 0.18 to 1
};

class SafeZonePlatform {
public:
    enum Value : std::uint8_t {
        autoDetect,
        none,
        tiktok,
        instagramReels,
        youtubeShorts,
        youtubeLandscape,
        broadcastTitleSafe,
    };

    constexpr SafeZonePlatform(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// The title, e.g. "Auto (Match Aspect)", "Off", "TikTok (9:16)".
    const std::string& rawValue() const noexcept;
    const std::string& id() const noexcept { return rawValue(); }
    static std::optional<SafeZonePlatform> fromRawValue(std::string_view text);
    static const std::array<SafeZonePlatform, 7>& allCases();

    /// autoDetect becomes youtubeLandscape when width >= height, else tiktok; every
    /// other case is itself.
    SafeZonePlatform resolved(std::int64_t width, std::int64_t height) const noexcept;

    /// The danger regions in drawing order; empty for autoDetect and none.
    std::vector<SafeZoneDangerRegion> dangerRegions() const;

    /// The region holding the largest share (at least 0.18) of the box's area, earlier
    /// regions winning ties; nothing when no region holds that much or the box's
    /// area is 1e-6 or less.
    std::optional<SafeZoneCollision> worstCollision(const NormalizedBox& box) const;

    Json toJson() const;
    static SafeZonePlatform fromJson(const Json& json);

private:
    Value value_;
};

}  // namespace lumivane

template <>
struct std::hash<lumivane::SafeZonePlatform> {
    std::size_t operator()(lumivane::SafeZonePlatform v) const noexcept { return v.value(); }
};
