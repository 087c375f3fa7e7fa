#pragma once
// The user's whole set of scan settings. A default-built configuration holds the
// defaults; the command line always scans with them.

#include <cstdint>
#include <string>
#include <vector>

#include "LumivaneKit/model/DeliveryPreset.h"
#include "LumivaneKit/model/JsonFwd.h"
#include "LumivaneKit/model/SafeZone.h"

namespace lumivane {

struct ScanConfiguration {
    DeliveryPreset preset = DeliveryPreset::youtube;
    bool enableFlashAndOffline = true;
    bool enableFrozenFrame = true;
    bool enableEdgeBlanking = true;
    bool enableGammaCheck = true;
    bool enableAudioHealth = true;
    bool enableLipSync = true;
    bool enableWatermarkScan = true;
    bool enableTitleSpellcheck = true;
    bool enableSafeZoneCheck = true;
    SafeZonePlatform safeZonePlatform = SafeZonePlatform::autoDetect;
    bool enableDuplicateBRoll = true;
    bool enablePrivacyRadar = true;
    std::vector<std::string> clientProperNouns;
    std::vector<std::string> forbiddenCompetitors;
    std::int64_t frozenFrameMinCount = 10;
    float duplicateBRollMaxDistance = 0.38f;
    double duplicateBRollMinSeparationSeconds = 3.0;
    std::string agencyName = "Ostrel Post Studio";
    std::string operatorName;

    /// Memberwise over all twenty fields (a NaN never compares equal).
    friend bool operator==(const ScanConfiguration&, const ScanConfiguration&) = default;

    /// All twenty keys.
    Json toJson() const;
    /// Strict: every key required with a value of the right kind; defaults never fill gaps.
    static ScanConfiguration fromJson(const Json& json);
};

}  // namespace lumivane
