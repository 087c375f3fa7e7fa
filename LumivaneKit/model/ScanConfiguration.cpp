/*
 * Saves the scan settings as one flat JSON object and rebuilds them from it. The preset and the
 * safe-zone platform convert themselves; the other members are written and read here under
 * matching keys. A setting added to the struct therefore needs a line in both functions, with a
 * reader call that suits its type.
 */
#include "LumivaneKit/model/ScanConfiguration.h"

#include "LumivaneKit/model/Json.h"

namespace lumivane {

Json ScanConfiguration::toJson() const {
    Json json = Json::object();
    json["preset"] = preset.toJson();
    json["enableFlashAndOffline"] = enableFlashAndOffline;
    json["enableFrozenFrame"] = enableFrozenFrame;
    json["enableEdgeBlanking"] = enableEdgeBlanking;
    json["enableGammaCheck"] = enableGammaCheck;
    json["enableAudioHealth"] = enableAudioHealth;
    json["enableLipSync"] = enableLipSync;
    json["enableWatermarkScan"] = enableWatermarkScan;
    json["enableTitleSpellcheck"] = enableTitleSpellcheck;
    json["enableSafeZoneCheck"] = enableSafeZoneCheck;
    // The choice is written unresolved, so a saved automatic setting still adapts to the shape of
    // whichever movie is scanned after loading.
    json["safeZonePlatform"] = safeZonePlatform.toJson();
    json["enableDuplicateBRoll"] = enableDuplicateBRoll;
    json["enablePrivacyRadar"] = enablePrivacyRadar;
    // Both word lists become JSON arrays in their current order, and stringArray reads them back
    // as lists.
    json["clientProperNouns"] = clientProperNouns;
    json["forbiddenCompetitors"] = forbiddenCompetitors;
    json["frozenFrameMinCount"] = frozenFrameMinCount;
    json["duplicateBRollMaxDistance"] =
        json::number(duplicateBRollMaxDistance, "ScanConfiguration.duplicateBRollMaxDistance");
    json["duplicateBRollMinSeparationSeconds"] =
        json::number(duplicateBRollMinSeparationSeconds, "ScanConfiguration.duplicateBRollMinSeparationSeconds");
    json["agencyName"] = agencyName;
    json["operatorName"] = operatorName;
    return json;
}

ScanConfiguration ScanConfiguration::fromJson(const Json& json) {
    const json::ObjectReader r(json, "ScanConfiguration");
    // Begins with the defaults, all of which are replaced below. If a new member were forgotten
    // here, loading would silently keep its default, for example 10 for a minimum count that had
    // been saved as 25.
    ScanConfiguration c;
    c.preset = DeliveryPreset::fromJson(r.required("preset"));
    c.enableFlashAndOffline = r.boolean("enableFlashAndOffline");
    c.enableFrozenFrame = r.boolean("enableFrozenFrame");
    c.enableEdgeBlanking = r.boolean("enableEdgeBlanking");
    c.enableGammaCheck = r.boolean("enableGammaCheck");
    c.enableAudioHealth = r.boolean("enableAudioHealth");
    c.enableLipSync = r.boolean("enableLipSync");
    c.enableWatermarkScan = r.boolean("enableWatermarkScan");
    c.enableTitleSpellcheck = r.boolean("enableTitleSpellcheck");
    c.enableSafeZoneCheck = r.boolean("enableSafeZoneCheck");
    c.safeZonePlatform = SafeZonePlatform::fromJson(r.required("safeZonePlatform"));
    c.enableDuplicateBRoll = r.boolean("enableDuplicateBRoll");
    c.enablePrivacyRadar = r.boolean("enablePrivacyRadar");
    c.clientProperNouns = r.stringArray("clientProperNouns");
    c.forbiddenCompetitors = r.stringArray("forbiddenCompetitors");
    c.frozenFrameMinCount = r.int64("frozenFrameMinCount");
    // The one float among the settings, hence float32; the separation in seconds is a double and
    // uses number.
    c.duplicateBRollMaxDistance = r.float32("duplicateBRollMaxDistance");
    c.duplicateBRollMinSeparationSeconds = r.number("duplicateBRollMinSeparationSeconds");
    c.agencyName = r.string("agencyName");
    c.operatorName = r.string("operatorName");
    return c;
}

}  // namespace lumivane
