#include "LumivaneKit/state/SettingsStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "LumivaneKit/model/Json.h"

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

PersistedState load() {
    try {
        std::ifstream file(settingsURL(), std::ios::binary);
        if (!file) return {};
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (file.bad()) return {};
        return decode(bytes);
    } catch (...) {
        return {};
    }
}

bool save(const PersistedState& state) {
    const fs::path location = settingsURL();
    const fs::path folder = location.parent_path();

    std::string bytes;
    try {
        bytes = encode(state);
    } catch (...) {
        return false;
    }

    if (!QDir().mkpath(QString::fromStdString(folder.string()))) return false;
    // mkpath leaves an existing folder's mode alone: tighten it on every save.
    if (::chmod(folder.c_str(), kFolderMode) != 0) return false;

    QSaveFile file(QString::fromStdString(location.string()));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The temporary file takes an older file's mode; the new file is private whatever
    // the old one was.
    if (::fchmod(file.handle(), kFileMode) != 0) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace lumivane::SettingsStore
