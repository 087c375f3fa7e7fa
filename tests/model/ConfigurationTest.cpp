/*
 * Fixes the loudness limits of the delivery presets and the defaults, JSON form and equality of
 * the scan settings. A preset is stored inside the settings by its title, so the title table in
 * the first test also decides what saved settings can be read. The JSON tests start from the
 * default settings, turn them into an object, change a key and read it back: strict cases must
 * throw a model error, lenient ones must give the converted value.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "LumivaneKit/model/DeliveryPreset.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/model/ScanConfiguration.h"

namespace lumivane {
namespace {

TEST(DeliveryPreset, TableOfLimits) {
    struct Row {
        DeliveryPreset preset;
        const char* title;
        double target;
        double tolerance;
        double ceiling;
        const char* spec;
    };
    // Rows follow the order of allCases. The short spec is built from the three numbers: the
    // tolerance keeps one decimal, so 1.0 prints as 1.0, while the target and ceiling print
    // without decimals.
    const Row rows[] = {
        {DeliveryPreset::youtube, "YouTube / Web", -14, 1.5, -1, "-14 LUFS \u00B11.5 \u00B7 -1 dBTP"},
        {DeliveryPreset::socialAds, "Meta / TikTok Ads", -14, 1.5, -1, "-14 LUFS \u00B11.5 \u00B7 -1 dBTP"},
        {DeliveryPreset::usBroadcast, "US Broadcast (ATSC A/85)", -24, 1.0, -2, "-24 LUFS \u00B11.0 \u00B7 -2 dBTP"},
        {DeliveryPreset::euBroadcast, "EU Broadcast (EBU R128)", -23, 1.0, -1, "-23 LUFS \u00B11.0 \u00B7 -1 dBTP"},
        {DeliveryPreset::netflix, "Netflix / Streaming", -27, 2.0, -2, "-27 LUFS \u00B12.0 \u00B7 -2 dBTP"},
        {DeliveryPreset::podcast, "Podcast / Stereo Web", -16, 1.5, -1, "-16 LUFS \u00B11.5 \u00B7 -1 dBTP"},
    };
    // An assertion that stops the test, since the loop below would index past the end of allCases
    // if it were shorter than the table.
    ASSERT_EQ(DeliveryPreset::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(DeliveryPreset::allCases()[i], row.preset);
        EXPECT_EQ(row.preset.rawValue(), row.title);
        EXPECT_EQ(row.preset.id(), row.title);
        EXPECT_EQ(row.preset.targetLUFS(), row.target);
        EXPECT_EQ(row.preset.toleranceLU(), row.tolerance);
        EXPECT_EQ(row.preset.maxTruePeakdBTP(), row.ceiling);
        EXPECT_EQ(row.preset.shortSpec(), row.spec);
        EXPECT_EQ(DeliveryPreset::fromRawValue(row.title), row.preset);
        EXPECT_EQ(DeliveryPreset::fromJson(row.preset.toJson()), row.preset);
    }
    // Same limits, different titles: different presets.
    EXPECT_NE(DeliveryPreset(DeliveryPreset::youtube), DeliveryPreset(DeliveryPreset::socialAds));
    // Neither the identifier, another letter case, missing spaces nor a trailing space is accepted
    // as a title.
    for (const char* text : {"youtube", "youtube / web", "YouTube/Web", "YouTube / Web "}) {
        EXPECT_FALSE(DeliveryPreset::fromRawValue(text)) << text;
    }
    // Where fromRawValue returns an empty result for unknown text, fromJson throws, and it does
    // the same for a value that is not text.
    EXPECT_THROW(DeliveryPreset::fromJson("youtube"), LumivaneError);
    EXPECT_THROW(DeliveryPreset::fromJson(3), LumivaneError);
}

// These values are what a new configuration starts with; changing a default in the code means
// changing it here too.
TEST(ScanConfiguration, Defaults) {
    const ScanConfiguration c;
    EXPECT_EQ(c.preset, DeliveryPreset::youtube);
    for (bool flag : {c.enableFlashAndOffline, c.enableFrozenFrame, c.enableEdgeBlanking, c.enableGammaCheck,
                      c.enableAudioHealth, c.enableLipSync, c.enableWatermarkScan, c.enableTitleSpellcheck,
                      c.enableSafeZoneCheck, c.enableDuplicateBRoll, c.enablePrivacyRadar}) {
        EXPECT_TRUE(flag);
    }
    EXPECT_EQ(c.safeZonePlatform, SafeZonePlatform::autoDetect);
    EXPECT_TRUE(c.clientProperNouns.empty());
    EXPECT_TRUE(c.forbiddenCompetitors.empty());
    EXPECT_EQ(c.frozenFrameMinCount, 10);
    // The f suffix matters: the field is a float, and 0.38 as a double would not compare equal to
    // it.
    EXPECT_EQ(c.duplicateBRollMaxDistance, 0.38f);
    EXPECT_EQ(c.duplicateBRollMinSeparationSeconds, 3.0);
    EXPECT_EQ(c.agencyName, "Ostrel Post Studio");
    EXPECT_EQ(c.operatorName, "");
}

TEST(ScanConfigurationJson, RoundTripsWithAllTwentyKeysInOrder) {
    const ScanConfiguration defaults;
    const Json json = defaults.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // Order and completeness are both pinned, so a new setting has to be added to this list at the
    // place where toJson writes it.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "preset", "enableFlashAndOffline", "enableFrozenFrame", "enableEdgeBlanking",
                        "enableGammaCheck", "enableAudioHealth", "enableLipSync", "enableWatermarkScan",
                        "enableTitleSpellcheck", "enableSafeZoneCheck", "safeZonePlatform", "enableDuplicateBRoll",
                        "enablePrivacyRadar", "clientProperNouns", "forbiddenCompetitors", "frozenFrameMinCount",
                        "duplicateBRollMaxDistance", "duplicateBRollMinSeparationSeconds", "agencyName",
                        "operatorName"}));
    EXPECT_EQ(json["preset"], "YouTube / Web");
    EXPECT_EQ(json["safeZonePlatform"], "Auto (Match Aspect)");
    EXPECT_EQ(ScanConfiguration::fromJson(Json::parse(json.dump())), defaults);

    // Edits fields of each kind, so a reader that quietly fell back to defaults would fail. The
    // name with an accented letter checks that non-ASCII text survives.
    ScanConfiguration edited;
    edited.preset = DeliveryPreset::netflix;
    edited.enableLipSync = false;
    edited.safeZonePlatform = SafeZonePlatform::broadcastTitleSafe;
    edited.clientProperNouns = {"Lumivane", "Ostrel", "Zo\u00eb"};
    edited.forbiddenCompetitors = {"Rival Co"};
    edited.frozenFrameMinCount = 24;
    // 0.1 has no exact binary form, so the written digits must be enough to give back the same
    // float.
    edited.duplicateBRollMaxDistance = 0.1f;
    edited.duplicateBRollMinSeparationSeconds = 4.5;
    edited.operatorName = "Kim";
    EXPECT_EQ(ScanConfiguration::fromJson(Json::parse(edited.toJson().dump())), edited);
}

TEST(ScanConfigurationJson, StrictReading) {
    const Json good = ScanConfiguration().toJson();
    // Every key is required, and null is not a value.
    for (auto it = good.begin(); it != good.end(); ++it) {
        // Settings saved without a key are refused and not filled in from the defaults. Adding a
        // required key therefore makes older saved settings unreadable.
        Json missing = good;
        missing.erase(it.key());
        EXPECT_THROW(ScanConfiguration::fromJson(missing), LumivaneError) << "without " << it.key();
        Json null = good;
        null[it.key()] = nullptr;
        EXPECT_THROW(ScanConfiguration::fromJson(null), LumivaneError) << "null " << it.key();
    }
    // Some values have the right type but do not fit: 1e300 is beyond the largest float (about
    // 3.4e38), 1e30 is beyond a 64-bit integer, and 1.5 is not whole. A list is refused as a whole
    // if one element is not text.
    const std::pair<const char*, Json> wrong[] = {
        {"preset", "YouTube"},
        {"safeZonePlatform", "off"},
        {"enableLipSync", 1},
        {"enableLipSync", "true"},
        {"clientProperNouns", "Lumivane"},
        {"clientProperNouns", Json::array({"ok", 3})},
        {"frozenFrameMinCount", 1.5},
        {"frozenFrameMinCount", 1e30},
        {"frozenFrameMinCount", "10"},
        {"duplicateBRollMaxDistance", 1e300},
        {"duplicateBRollMaxDistance", "0.38"},
        {"duplicateBRollMinSeparationSeconds", false},
        {"agencyName", 7},
    };
    for (const auto& [key, value] : wrong) {
        Json bad = good;
        bad[key] = value;
        // Caught by hand because the domain and code are checked as well as the type. ADD_FAILURE
        // lets the loop go on to the remaining values.
        try {
            (void)ScanConfiguration::fromJson(bad);
            ADD_FAILURE() << key << " = " << value.dump() << " was accepted";
        } catch (const LumivaneError& error) {
            EXPECT_EQ(error.domain(), "Lumivane.Model");
            EXPECT_EQ(error.code(), 1);
        }
    }
    // The top level must be an object; an array or null throws too.
    EXPECT_THROW(ScanConfiguration::fromJson(Json::array()), LumivaneError);
    EXPECT_THROW(ScanConfiguration::fromJson(Json()), LumivaneError);
}

TEST(ScanConfigurationJson, AcceptsWhatTheFormAllows) {
    Json json = ScanConfiguration().toJson();
    json["duplicateBRollMinSeparationSeconds"] = 4;  // integer for a floating field
    json["duplicateBRollMaxDistance"] = 1;
    json["frozenFrameMinCount"] = 12.0;               // integral number for an integer field
    json["someFutureSetting"] = Json::object();       // unknown keys are ignored
    const ScanConfiguration c = ScanConfiguration::fromJson(json);
    // Numbers are accepted by value, not by spelling: 4 becomes 4.0 and 12.0 becomes 12, while 1.5
    // for the count is refused in the strict test.
    EXPECT_EQ(c.duplicateBRollMinSeparationSeconds, 4.0);
    EXPECT_EQ(c.duplicateBRollMaxDistance, 1.0f);
    EXPECT_EQ(c.frozenFrameMinCount, 12);
}

// Word lists compare as sequences, so the same names in another order make the settings differ.
TEST(ScanConfiguration, EqualityIsMemberwise) {
    ScanConfiguration a;
    ScanConfiguration b;
    b.clientProperNouns = {"A", "B"};
    a.clientProperNouns = {"B", "A"};
    EXPECT_NE(a, b);
    a.clientProperNouns = b.clientProperNouns;
    EXPECT_EQ(a, b);
    // With a NaN in a float field the settings no longer equal themselves.
    a.duplicateBRollMaxDistance = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(a, a);
}

}  // namespace
}  // namespace lumivane
