// The settings file: strict loading, the sorted atomic save, and the private modes that
// protect the webhook address stored in it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/state/SettingsStore.h"
#include "state/ConfigHome.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

SettingsStore::PersistedState customState() {
    SettingsStore::PersistedState state;
    state.config.preset = DeliveryPreset::euBroadcast;
    state.config.enableLipSync = false;
    state.config.clientProperNouns = {"Rafael Dunmore", "Zoë Ångström"};
    state.config.agencyName = "Ströme Post — 東京";
    state.config.operatorName = "Kai";
    state.watchedFolderPaths = {"/srv/exports/été", "/srv/exports/b"};
    state.watchAutoExportPDF = false;
    state.watchSlackWebhookURL = "https://hooks.example.invalid/T000/B000/secret";
    return state;
}

TEST(SettingsStore, LivesInTheConfigurationFolder) {
    test::ConfigHome home;
    EXPECT_EQ(SettingsStore::settingsURL(), home.path() / "Lumivane" / "settings.json");
}

TEST(SettingsStore, LoadGivesTheWholeDefaultRecordForAnyFault) {
    // A valid file of a custom record, then each row breaks it in one way.
    const std::string valid = SettingsStore::encode(customState());
    auto edited = [&](auto change) {
        nlohmann::ordered_json json = nlohmann::ordered_json::parse(valid);
        change(json);
        return json.dump();
    };
    struct Row {
        const char* name;
        std::optional<std::string> file;  // nothing: no file at all
    };
    const std::vector<Row> rows = {
        {"no file", std::nullopt},
        {"empty", std::string()},
        {"not JSON", std::string("{\"config\": ")},
        {"a JSON array", std::string("[1, 2]")},
        {"config without operatorName beside valid folders",
         edited([](auto& json) { json["config"].erase("operatorName"); })},
        {"preset naming no delivery target",
         edited([](auto& json) { json["config"]["preset"] = "YouTube / Web (old)"; })},
        {"a watched folder that is not text", edited([](auto& json) { json["watchedFolderPaths"][1] = 7; })},
        {"a missing top-level key", edited([](auto& json) { json.erase("watchSlackWebhookURL"); })},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ConfigHome home;
        if (row.file) writeText(SettingsStore::settingsURL(), *row.file);
        const SettingsStore::PersistedState loaded = SettingsStore::load();
        EXPECT_EQ(loaded, SettingsStore::PersistedState{});
        EXPECT_TRUE(loaded.watchedFolderPaths.empty());
        EXPECT_TRUE(loaded.watchAutoExportPDF);
        EXPECT_TRUE(loaded.watchAutoExportResolveMarkers);
    }
}

TEST(SettingsStore, ExtraKeysAreIgnoredOnLoadAndGoneAfterTheNextSave) {
    test::ConfigHome home;
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(SettingsStore::encode(customState()));
    json["futureSetting"] = true;
    json["config"]["futureCheck"] = "on";
    writeText(SettingsStore::settingsURL(), json.dump());

    const SettingsStore::PersistedState loaded = SettingsStore::load();
    EXPECT_EQ(loaded, customState());
    ASSERT_TRUE(SettingsStore::save(loaded));
    const std::string saved = readText(SettingsStore::settingsURL());
    EXPECT_EQ(saved.find("futureSetting"), std::string::npos);
    EXPECT_EQ(saved.find("futureCheck"), std::string::npos);
}

TEST(SettingsStore, SaveThenLoadRoundTripsNonAsciiTextsAndAnEmptyWebhook) {
    test::ConfigHome home;
    SettingsStore::PersistedState state = customState();
    state.watchSlackWebhookURL.clear();
    ASSERT_FALSE(fs::exists(home.path()));  // the folders are made by the save
    ASSERT_TRUE(SettingsStore::save(state));
    EXPECT_EQ(SettingsStore::load(), state);
}

TEST(SettingsStore, FileIsPrettyPrintedWithSortedKeysAtBothLevels) {
    test::ConfigHome home;
    ASSERT_TRUE(SettingsStore::save(customState()));
    const std::string text = readText(SettingsStore::settingsURL());
    EXPECT_NE(text.find("\n  \"config\": {\n    \"agencyName\""), std::string::npos) << text;
    // Reading in file order shows the order the keys were written in.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
    auto keysOf = [](const nlohmann::ordered_json& object) {
        std::vector<std::string> keys;
        for (const auto& item : object.items()) keys.push_back(item.key());
        return keys;
    };
    for (const auto& object : {json, json["config"]}) {
        const std::vector<std::string> keys = keysOf(object);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
    EXPECT_EQ(keysOf(json).size(), 5u);
    EXPECT_EQ(keysOf(json["config"]).size(), 20u);
}

TEST(SettingsStore, SavedFileIsPrivateAlsoWhenAnOlderFileWasNot) {
    test::ConfigHome home;
    const fs::path file = SettingsStore::settingsURL();
    writeText(file, "{}");
    ::chmod(file.parent_path().c_str(), 0755);
    ::chmod(file.c_str(), 0644);

    ASSERT_TRUE(SettingsStore::save(customState()));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(SettingsStore::load(), customState());
}

TEST(SettingsStore, AFailedSaveLeavesNoFileAndAnOlderFileUntouched) {
    struct Row {
        const char* name;
        void (*breakIt)(const fs::path& file);
        SettingsStore::PersistedState state;
    };
    SettingsStore::PersistedState badText = customState();
    badText.config.operatorName = std::string("\xff\xfe broken");
    const std::vector<Row> rows = {
        // Root ignores permission bits, so the location is broken with files and folders.
        {"the folder's place holds a file", [](const fs::path& file) { writeText(file.parent_path(), "x"); },
         customState()},
        {"the file's place holds a folder", [](const fs::path& file) { fs::create_directories(file); },
         customState()},
        {"a text that is not UTF-8", [](const fs::path& file) { writeText(file, "older"); }, badText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ConfigHome home;
        const fs::path file = SettingsStore::settingsURL();
        row.breakIt(file);
        std::vector<fs::path> entriesBefore;
        for (const auto& entry : fs::recursive_directory_iterator(home.path())) entriesBefore.push_back(entry.path());

        EXPECT_FALSE(SettingsStore::save(row.state));

        std::vector<fs::path> entriesAfter;
        for (const auto& entry : fs::recursive_directory_iterator(home.path())) entriesAfter.push_back(entry.path());
        std::sort(entriesBefore.begin(), entriesBefore.end());
        std::sort(entriesAfter.begin(), entriesAfter.end());
        EXPECT_EQ(entriesAfter, entriesBefore);  // no temporary or partial file left
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(readText(file), "older");
        }
    }
}

}  // namespace
}  // namespace lumivane
