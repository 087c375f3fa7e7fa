#pragma once
// The desktop application's settings file: the scan configuration and the watch-folder
// settings, kept from one run to the next as "Lumivane/settings.json" in the user's
// configuration folder (normally ~/.config). Nothing else is persisted.
//
// GUI thread. The file holds the webhook address, so the folder is kept at mode 0700
// and the file at 0600.

#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/model/ScanConfiguration.h"

namespace lumivane::SettingsStore {

struct PersistedState {
    ScanConfiguration config;
    /// Plain paths of the watched folders, in the watch service's order.
    std::vector<std::string> watchedFolderPaths;
    bool watchAutoExportPDF = true;
    bool watchAutoExportResolveMarkers = true;
    /// Empty: no webhook.
    std::string watchSlackWebhookURL;

    friend bool operator==(const PersistedState&, const PersistedState&) = default;
};

/// The file's location, worked out anew on every call: "Lumivane/settings.json" in the
/// first generic configuration folder ($XDG_CONFIG_HOME, else ~/.config).
std::filesystem::path settingsURL();

/// The saved record, or the whole default record when the file is missing, unreadable
/// or not exactly the expected form (every key required, unknown keys ignored). Never
/// throws.
PersistedState load();

/// Writes the record as sorted, pretty-printed JSON, atomically (a reader sees the old
/// file or the new one). Creates the folder when needed. Never throws; returns false
/// when nothing was written (the record could not be encoded, or the folder or file
/// could not be written), leaving any older file as it was.
bool save(const PersistedState& state);

/// The file's JSON text for a record (keys sorted, two-space indents). Throws when a
/// text is not valid UTF-8 or a number is not finite.
std::string encode(const PersistedState& state);
/// The record of a file's bytes; throws when they are not exactly the expected form.
PersistedState decode(const std::string& bytes);

}  // namespace lumivane::SettingsStore
