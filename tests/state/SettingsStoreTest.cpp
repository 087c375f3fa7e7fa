// The settings file: strict loading, the sorted atomic save, and the private modes that
// protect the webhook address stored in it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/state/SettingsStore.h"
#include "state/ConfigHome.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// Makes the missing folders first. The stream is a temporary that closes at the end of its
// statement, so the text has been handed to the file before the caller goes on.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the raw bytes without newline translation; a file that can't be opened gives an empty
// string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. stat
// follows links; if it fails, the expectation reports it and the zeroed struct gives mode 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A record that differs from the defaults, for example in its folders and its PDF switch, so a
// load that fell back to defaults can't pass for a round trip. The non-ASCII texts exercise the
// encoding, and one test overwrites the second watched folder, so the list needs at least two.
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
    // Must be made before the settings path is asked for: it points XDG_CONFIG_HOME at the scratch
    // folder, and without it the store would work on the real configuration.
    test::ConfigHome home;
    EXPECT_EQ(SettingsStore::settingsURL(), home.path() / "Lumivane" / "settings.json");
}

TEST(SettingsStore, LoadGivesTheWholeDefaultRecordForAnyFault) {
    // A valid file of a custom record, then each row breaks it in one way.
    const std::string valid = SettingsStore::encode(customState());
    // Parses the valid text anew for each change, so each row carries exactly one fault.
    auto edited = [&](auto change) {
        nlohmann::ordered_json json = nlohmann::ordered_json::parse(valid);
        change(json);
        return json.dump();
    };
    struct Row {
        const char* name;
        std::optional<std::string> file;  // nothing: no file at all
    };
    // The broken records keep their other values valid, so a load that rescued the good parts
    // would differ from the defaults and fail.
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
        // A fresh folder for each row, so no file is left over from the row before; the first row
        // depends on finding none.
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
    // One unknown key at the top level and one inside config, as both objects are read strictly
    // for missing keys but must tolerate extra ones.
    json["futureSetting"] = true;
    json["config"]["futureCheck"] = "on";
    writeText(SettingsStore::settingsURL(), json.dump());

    const SettingsStore::PersistedState loaded = SettingsStore::load();
    EXPECT_EQ(loaded, customState());
    // The save writes from the loaded record, which has no place for unknown keys, so they
    // disappear from the file.
    ASSERT_TRUE(SettingsStore::save(loaded));
    const std::string saved = readText(SettingsStore::settingsURL());
    EXPECT_EQ(saved.find("futureSetting"), std::string::npos);
    EXPECT_EQ(saved.find("futureCheck"), std::string::npos);
}

TEST(SettingsStore, SaveThenLoadRoundTripsNonAsciiTextsAndAnEmptyWebhook) {
    test::ConfigHome home;
    SettingsStore::PersistedState state = customState();
    // An empty webhook still has to be written as a key: a file without that key loads as the
    // whole default record, and the comparison below would fail.
    state.watchSlackWebhookURL.clear();
    ASSERT_FALSE(fs::exists(home.path()));  // the folders are made by the save
    ASSERT_TRUE(SettingsStore::save(state));
    EXPECT_EQ(SettingsStore::load(), state);
}

TEST(SettingsStore, FileIsPrettyPrintedWithSortedKeysAtBothLevels) {
    test::ConfigHome home;
    ASSERT_TRUE(SettingsStore::save(customState()));
    const std::string text = readText(SettingsStore::settingsURL());
    // Pins two blanks of indentation per level and agencyName as the first key inside config.
    EXPECT_NE(text.find("\n  \"config\": {\n    \"agencyName\""), std::string::npos) << text;
    // Reading in file order shows the order the keys were written in.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
    // Ordered JSON keeps the keys as they stand in the file; plain nlohmann::json would sort them
    // while parsing and hide a wrong order.
    auto keysOf = [](const nlohmann::ordered_json& object) {
        std::vector<std::string> keys;
        for (const auto& item : object.items()) keys.push_back(item.key());
        return keys;
    };
    for (const auto& object : {json, json["config"]}) {
        const std::vector<std::string> keys = keysOf(object);
        // Sorted means by character code, where capitals come before small letters:
        // watchSlackWebhookURL stands before watchedFolderPaths because S is below e.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
    // Adding or removing a setting changes these counts, so they must be updated together with the
    // record.
    EXPECT_EQ(keysOf(json).size(), 5u);
    EXPECT_EQ(keysOf(json["config"]).size(), 20u);
}

TEST(SettingsStore, SavedFileIsPrivateAlsoWhenAnOlderFileWasNot) {
    test::ConfigHome home;
    const fs::path file = SettingsStore::settingsURL();
    // The modes of the file and its folder are then set outright, so the starting point does not
    // depend on the umask of the test run.
    writeText(file, "{}");
    ::chmod(file.parent_path().c_str(), 0755);
    ::chmod(file.c_str(), 0644);

    ASSERT_TRUE(SettingsStore::save(customState()));
    // Read and write for the owner alone, and a folder that only the owner may enter; the save has
    // to tighten what was already there.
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
    // The bytes FF and FE occur nowhere in valid UTF-8, so this text can't be encoded as JSON.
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
        // The walk needs an existing folder and throws otherwise; each breakIt creates something
        // below home.path(), so it is there.
        for (const auto& entry : fs::recursive_directory_iterator(home.path())) entriesBefore.push_back(entry.path());

        EXPECT_FALSE(SettingsStore::save(row.state));

        std::vector<fs::path> entriesAfter;
        for (const auto& entry : fs::recursive_directory_iterator(home.path())) entriesAfter.push_back(entry.path());
        // Directory iteration has no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(entriesBefore.begin(), entriesBefore.end());
        std::sort(entriesAfter.begin(), entriesAfter.end());
        EXPECT_EQ(entriesAfter, entriesBefore);  // no temporary or partial file left
        // True only for the row with the bad text: in the first row the parent is a file, in the
        // second the name itself is a folder.
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(readText(file), "older");
        }
    }
}

// A settings file that is no regular file, or too large, is left unread without a wait:
// the defaults, the file untouched, and one notice that says so. A file of exactly the
// limit is still read.
TEST(SettingsStore, OnlyARegularFileOfAtMostFourMegabytesIsRead) {
    // A valid record padded with blanks after its JSON to `size` bytes.
    auto ofSize = [](std::size_t size) {
        // Blanks after the value are valid JSON, so the padded text still decodes to the same
        // record. The size must be at least the encoded length, or the resize would cut the
        // record.
        std::string text = SettingsStore::encode(customState());
        text.resize(size, ' ');
        return text;
    };
    // Builds the whole notice for an exact comparison, so a change of its wording must be made
    // here too. The escaped bytes are the curly quotes in UTF-8.
    auto noticeFor = [](const fs::path& file, const std::string& why) {
        return "The settings file \xE2\x80\x9C" + file.string() + "\xE2\x80\x9D was not read: " + why +
               ". Lumivane started with the default settings and left the file as it is; changing a setting "
               "replaces it.";
    };
    enum class Kind { fifo, linkToZero, folder, sized };
    struct Row {
        const char* name;
        Kind kind;
        std::size_t size;
        std::optional<std::string> why;  // nothing: read
        // The type of the name itself, so the link row expects a symlink and not the device behind
        // it.
        fs::file_type leftAs;
    };
    const Row rows[] = {
        {"a named pipe", Kind::fifo, 0, "it is a named pipe (FIFO), not a regular file", fs::file_type::fifo},
        {"a link to /dev/zero", Kind::linkToZero, 0, "it is a device, not a regular file", fs::file_type::symlink},
        {"a folder", Kind::folder, 0, "it is a folder, not a file", fs::file_type::directory},
        {"one byte over 4 MB", Kind::sized, SettingsStore::kMaxFileBytes + 1, "it is larger than 4 MB",
         fs::file_type::regular},
        {"exactly 4 MB", Kind::sized, SettingsStore::kMaxFileBytes, std::nullopt, fs::file_type::regular},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ConfigHome home;
        const fs::path file = SettingsStore::settingsURL();
        fs::create_directories(file.parent_path());
        switch (row.kind) {
            case Kind::fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
            case Kind::linkToZero: fs::create_symlink("/dev/zero", file); break;
            case Kind::folder: fs::create_directories(file); break;
            case Kind::sized: writeText(file, ofSize(row.size)); break;
        }
        // Loading on another thread turns a wait on the pipe, or an endless read of the device,
        // into a failure after 20 seconds instead of a hung test program.
        auto loading = std::async(std::launch::async, [] { return SettingsStore::loadWithNotice(); });
        if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let a load stuck in opening the pipe go, then fail.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            // Opening the pipe for writing releases a reader blocked in its own open, and closing
            // it gives that reader the end of file. This has to come before the failure, because
            // the future's destructor waits for its task. With no reader waiting, the non-blocking
            // open fails and there is nothing to close.
            if (writer >= 0) ::close(writer);
            FAIL() << "the load waited on the file";
        }
        const SettingsStore::Loaded loaded = loading.get();
        if (row.why) {
            EXPECT_EQ(loaded.state, SettingsStore::PersistedState{});
            EXPECT_EQ(loaded.notice, noticeFor(file, *row.why));
        } else {
            EXPECT_EQ(loaded.state, customState());
            EXPECT_FALSE(loaded.notice);
        }
        // Left as it was.
        EXPECT_EQ(fs::symlink_status(file).type(), row.leftAs);
        // A size is meaningful only for the regular files; the pipe, device link and folder are
        // judged by type alone.
        if (row.kind == Kind::sized) {
            EXPECT_EQ(fs::file_size(file), row.size);
        }
    }
}

// The window's saves run on the writer's thread; records handed over quicker than they
// are written end with the newest on disk, and a load waits for what was handed over.
TEST(SettingsStore, BackgroundSavesRunOnTheWritersThreadAndTheNewestWins) {
    test::ConfigHome home;
    // Guards the outcomes, which the callbacks fill from another thread while this one may still
    // be handing over records.
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, bool>> outcomes;
    SettingsStore::PersistedState state = customState();
    for (const char* agency : {"First Post", "Second Post", "Last Post"}) {
        // The same record is changed again right after each handover, so the name found on disk
        // shows which state was saved last.
        state.config.agencyName = agency;
        SettingsStore::saveInBackground(state, [&](bool saved) {
            std::lock_guard lock(mutex);
            outcomes.emplace_back(std::this_thread::get_id(), saved);
        });
    }
    // Called without a pause: if the load did not wait for the pending saves, it could find an
    // older name or no file.
    EXPECT_EQ(SettingsStore::load().config.agencyName, "Last Post");
    std::lock_guard lock(mutex);
    // At least one outcome is required, not three, so the test leaves open whether records
    // overtaken by a newer one are written.
    ASSERT_FALSE(outcomes.empty());
    for (const auto& [thread, saved] : outcomes) {
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_TRUE(saved);
    }
}

// A link at the file's name is replaced by the saved file, never written through.
TEST(SettingsStore, SaveReplacesALinkAtTheNameInsteadOfWritingThroughIt) {
    test::ConfigHome home;
    const fs::path file = SettingsStore::settingsURL();
    // The link's target lies outside the configuration folder, so a write through the link would
    // change a file that is not the store's own.
    const fs::path elsewhere = home.scratch() / "elsewhere.json";
    writeText(elsewhere, "someone else's file");
    fs::create_directories(file.parent_path());
    fs::create_symlink(elsewhere, file);
    ASSERT_TRUE(SettingsStore::save(customState()));
    // Asks about the name itself. Following the link would find the regular file behind it and
    // pass even if the link were still in place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(readText(elsewhere), "someone else's file");
    EXPECT_EQ(SettingsStore::load(), customState());
}

}  // namespace
}  // namespace lumivane
