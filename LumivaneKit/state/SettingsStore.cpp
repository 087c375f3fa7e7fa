#include "LumivaneKit/state/SettingsStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/platform/file/FolderHandle.h"
#include "LumivaneKit/platform/file/PosixFile.h"

namespace lumivane::SettingsStore {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

fs::path toPath(const QString& text) { return fs::path(text.toStdString()); }

}  // namespace

fs::path settingsURL() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    fs::path base = folders.isEmpty() || folders.first().isEmpty() ? toPath(QDir::homePath()) / ".config"
                                                                    : toPath(folders.first());
    return base / "Lumivane" / "settings.json";
}

std::string encode(const PersistedState& state) {
    Json record = Json::object();
    record["config"] = state.config.toJson();
    record["watchedFolderPaths"] = state.watchedFolderPaths;
    record["watchAutoExportPDF"] = state.watchAutoExportPDF;
    record["watchAutoExportResolveMarkers"] = state.watchAutoExportResolveMarkers;
    record["watchSlackWebhookURL"] = state.watchSlackWebhookURL;
    // The model keeps keys in insertion order; the file has them sorted at every level.
    const nlohmann::json sorted(record);
    return sorted.dump(2) + "\n";
}

PersistedState decode(const std::string& bytes) {
    const Json json = Json::parse(bytes);
    const json::ObjectReader r(json, "SettingsStore.PersistedState");
    PersistedState state;
    state.config = ScanConfiguration::fromJson(r.required("config"));
    state.watchedFolderPaths = r.stringArray("watchedFolderPaths");
    state.watchAutoExportPDF = r.boolean("watchAutoExportPDF");
    state.watchAutoExportResolveMarkers = r.boolean("watchAutoExportResolveMarkers");
    state.watchSlackWebhookURL = r.string("watchSlackWebhookURL");
    return state;
}

namespace {

/// Writes the bytes of a record to `location` by replacing the name with a complete,
/// flushed, private new file.
bool saveTo(const fs::path& location, const PersistedState& state) {
    std::string bytes;
    try {
        bytes = encode(state);
    } catch (...) {
        return false;
    }
    const fs::path folder = location.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    // An existing folder keeps its mode when created: tighten it on every save.
    if (::chmod(folder.c_str(), kFolderMode) != 0) return false;
    try {
        platform::FolderHandle::open(folder).replaceFile(location.filename().string(), [&](int fd) {
            if (::fchmod(fd, kFileMode) != 0) throw platform::FileError("protect", location, errno);
            platform::FolderHandle::writeAll(fd, bytes.data(), bytes.size(), location);
        });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

/// One thread that writes the records handed to it, newest only, for the whole process.
class BackgroundWriter {
public:
    void hand(fs::path location, PersistedState state, std::function<void(bool)> whenSaved) {
        {
            std::lock_guard lock(mutex_);
            pending_ = Pending{std::move(location), std::move(state), std::move(whenSaved)};
            ++handed_;
            if (!started_) {
                started_ = true;
                // Never joined: the writer lives as long as the process, like the object.
                std::thread([this] { run(); }).detach();
            }
        }
        changed_.notify_all();
    }

    void waitUntilWritten() {
        std::unique_lock lock(mutex_);
        const std::uint64_t target = handed_;
        changed_.wait(lock, [&] { return written_ >= target; });
    }

private:
    struct Pending {
        fs::path location;
        PersistedState state;
        std::function<void(bool)> whenSaved;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return pending_.has_value(); });
            Pending next = std::move(*pending_);
            pending_.reset();
            const std::uint64_t covers = handed_;  // every record handed so far is this one or older
            lock.unlock();
            const bool saved = saveTo(next.location, next.state);
            if (next.whenSaved) next.whenSaved(saved);
            next = Pending{};
            lock.lock();
            written_ = covers;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Pending> pending_;
    std::uint64_t handed_ = 0;
    std::uint64_t written_ = 0;
    bool started_ = false;
};

BackgroundWriter& backgroundWriter() {
    static auto* writer = new BackgroundWriter;
    return *writer;
}

}  // namespace

Loaded loadWithNotice() {
    waitForBackgroundSaves();
    Loaded loaded;
    const fs::path location = settingsURL();
    const auto leftUnread = [&](const std::string& why) {
        loaded.notice = "The settings file \xE2\x80\x9C" + location.string() + "\xE2\x80\x9D was not read: " + why +
                        ". Lumivane started with the default settings and left the file as it is; changing a "
                        "setting replaces it.";
    };
    // Looked at before it is opened, and opened without waiting: a named pipe or a device
    // at the name is left alone.
    struct stat entry {};
    if (::stat(location.c_str(), &entry) != 0) return loaded;  // no file: the defaults
    if (const auto refusal = platform::checkRegularFile(location)) {
        leftUnread(refusal->reason);
        return loaded;
    }
    try {
        const platform::PosixFile file = platform::PosixFile::openForReading(location);
        const auto size = static_cast<std::uint64_t>(file.status().st_size);
        // Read one byte more than allowed, so that a file that grew meanwhile shows.
        std::string bytes(std::min(size, kMaxFileBytes) + 1, '\0');
        const std::size_t got = size > kMaxFileBytes ? bytes.size() : file.readAt(0, bytes.data(), bytes.size());
        if (got > kMaxFileBytes) {
            leftUnread("it is larger than 4 MB");
            return loaded;
        }
        bytes.resize(got);
        loaded.state = decode(bytes);
    } catch (...) {
        loaded.state = {};
    }
    return loaded;
}

PersistedState load() { return loadWithNotice().state; }

bool save(const PersistedState& state) { return saveTo(settingsURL(), state); }

void saveInBackground(const PersistedState& state, std::function<void(bool saved)> whenSaved) {
    backgroundWriter().hand(settingsURL(), state, std::move(whenSaved));
}

void waitForBackgroundSaves() { backgroundWriter().waitUntilWritten(); }

}  // namespace lumivane::SettingsStore
