/*
 * Keeps the title and loudness limits of the delivery presets in one table and builds the short
 * text and the JSON form from it. The getters read through presetInfo, so a limit is changed in
 * one place. Text is turned back into a preset by comparing titles, so a renamed title no longer
 * matches JSON written with the old one.
 */
#include "LumivaneKit/model/DeliveryPreset.h"

#include <cstdio>

#include "LumivaneKit/model/EnumSupport.h"
#include "LumivaneKit/model/Json.h"

namespace lumivane {
namespace {

struct PresetInfo {
    std::string title;
    double target;
    double tolerance;
    double ceiling;
};

const PresetInfo& presetInfo(DeliveryPreset::Value value) {
    // Rows are picked by the enumerator's number and must keep the enum's order: usBroadcast is 2
    // and gets -24, 1.0 and -2.
    static const PresetInfo table[] = {
        {"YouTube / Web", -14.0, 1.5, -1.0},
        {"Meta / TikTok Ads", -14.0, 1.5, -1.0},
        {"US Broadcast (ATSC A/85)", -24.0, 1.0, -2.0},
        {"EU Broadcast (EBU R128)", -23.0, 1.0, -1.0},
        {"Netflix / Streaming", -27.0, 2.0, -2.0},
        {"Podcast / Stereo Web", -16.0, 1.5, -1.0},
    };
    return table[value];
}

}  // namespace

const std::string& DeliveryPreset::rawValue() const noexcept { return presetInfo(value_).title; }
double DeliveryPreset::targetLUFS() const noexcept { return presetInfo(value_).target; }
double DeliveryPreset::toleranceLU() const noexcept { return presetInfo(value_).tolerance; }
double DeliveryPreset::maxTruePeakdBTP() const noexcept { return presetInfo(value_).ceiling; }

std::string DeliveryPreset::shortSpec() const {
    char buffer[96];
    // Target and ceiling are rounded to whole numbers, only the tolerance keeps a decimal: youtube
    // gives "-14 LUFS ±1.5 · -1 dBTP".
    std::snprintf(buffer, sizeof buffer, "%.0f LUFS \u00B1%.1f \u00B7 %.0f dBTP", targetLUFS(), toleranceLU(),
                  maxTruePeakdBTP());
    return buffer;
}

std::optional<DeliveryPreset> DeliveryPreset::fromRawValue(std::string_view text) {
    return detail::enumFromTitle(allCases(), text);
}

const std::array<DeliveryPreset, 6>& DeliveryPreset::allCases() {
    static const std::array<DeliveryPreset, 6> cases{youtube, socialAds, usBroadcast, euBroadcast, netflix, podcast};
    return cases;
}

Json DeliveryPreset::toJson() const { return rawValue(); }
DeliveryPreset DeliveryPreset::fromJson(const Json& json) {
    return detail::enumFromJson<DeliveryPreset>(json, "DeliveryPreset");
}

}  // namespace lumivane
