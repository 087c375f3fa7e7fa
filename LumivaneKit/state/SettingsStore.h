#pragma once
// The desktop application's settings file: the scan configuration and the watch-folder
// settings, kept from one run to the next as "Lumivane/settings.json" in the user's
// configuration folder (normally ~/.config). Nothing else is persisted.
//
// The file is read only when it is a regular file of at most 4 MB, opened without
// waiting (a named pipe or a device at its name cannot hang start-up), and saved
// atomically by replacing the name (a link there is replaced, never written through).
// The window saves through the background writer, so that no save holds up typing.
//
// GUI thread, except the background writer's own thread. The file holds the webhook
// address, so the folder is kept at mode 0700 and the file at 0600.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

/// The largest settings file that is read; a larger one is left unread.
inline constexpr std::uint64_t kMaxFileBytes = 4 * 1024 * 1024;

/// The saved record, or the whole default record when the file is missing, unreadable
/// or not exactly the expected form (every key required, unknown keys ignored). Never
/// throws. Records handed to saveInBackground() are written before the file is read.
PersistedState load();

struct Loaded {
    PersistedState state;
    /// Set when a file is there that was not read because it is no regular file or
    /// larger than kMaxFileBytes: one sentence for the user, naming the file and saying
    /// that the defaults are in use and the file was left as it is.
    std::optional<std::string> notice;
};
/// load(), saying why a file that is there was left unread.
Loaded loadWithNotice();

/// Writes the record as sorted, pretty-printed JSON, atomically (a reader sees the old
/// file or the new one). Creates the folder when needed. Never throws; returns false
/// when nothing was written (the record could not be encoded, or the folder or file
/// could not be written), leaving any older file as it was.
bool save(const PersistedState& state);

/// Hands the record to the background writer and returns at once; the writer saves it
/// as save() does, to the location settingsURL() gives now. Records handed over faster
/// than they are written are coalesced: only the newest is written, and `whenSaved` of
/// a record that a newer one replaced is dropped. Otherwise `whenSaved` is called on the
/// writer's thread with save()'s result.
void saveInBackground(const PersistedState& state, std::function<void(bool saved)> whenSaved = {});

/// Waits until every record handed to saveInBackground() so far has been written.
void waitForBackgroundSaves();

/// The file's JSON text for a record (keys sorted, two-space indents). Throws when a
/// text is not valid UTF-8 or a number is not finite.
std::string encode(const PersistedState& state);
/// The record of a file's bytes; throws when they are not exactly the expected form.
PersistedState decode(const std::string& bytes);

}  // namespace lumivane::SettingsStore
