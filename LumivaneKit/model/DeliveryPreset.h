#pragma once
// The delivery targets a master is measured against, with their loudness limits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "LumivaneKit/model/JsonFwd.h"

namespace lumivane {

class DeliveryPreset {
public:
    enum Value : std::uint8_t { youtube, socialAds, usBroadcast, euBroadcast, netflix, podcast };

    constexpr DeliveryPreset(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// The title, e.g. "YouTube / Web", "EU Broadcast (EBU R128)".
    const std::string& rawValue() const noexcept;
    const std::string& id() const noexcept { return rawValue(); }
    /// Integrated loudness the delivery expects, LUFS.
    double targetLUFS() const noexcept;
    /// Allowed distance from the target either way, LU.
    double toleranceLU() const noexcept;
    /// True-peak ceiling, dBTP.
    double maxTruePeakdBTP() const noexcept;
    /// "%.0f LUFS ±%.1f · %.0f dBTP" of target, tolerance and ceiling.
    std::string shortSpec() const;
    static std::optional<DeliveryPreset> fromRawValue(std::string_view text);
    static const std::array<DeliveryPreset, 6>& allCases();

    Json toJson() const;
    static DeliveryPreset fromJson(const Json& json);

private:
    Value value_;
};

}  // namespace lumivane

template <>
struct std::hash<lumivane::DeliveryPreset> {
    std::size_t operator()(lumivane::DeliveryPreset v) const noexcept { return v.value(); }
};
