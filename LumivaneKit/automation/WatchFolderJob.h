#pragma once
// The records of the watch-folder service: the stamp that tells whether a file changed,
// and one unattended run of a render.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/model/Uuid.h"

namespace lumivane {

/// Size and modification time of a file; two stamps are equal when both are.
struct WatchFileStamp {
    std::int64_t size = 0;
    /// Modification time to the nanosecond, as the file system keeps it.
    std::chrono::sys_time<std::chrono::nanoseconds> modified{};

    friend bool operator==(const WatchFileStamp&, const WatchFileStamp&) = default;

    /// The stamp of a regular file (links followed), or nothing when the path names no
    /// regular file or cannot be looked up. Never opens the file.
    static std::optional<WatchFileStamp> read(const std::filesystem::path& file);
};

/// One unattended run: made when the render's scan starts, completed when it ends.
struct WatchFolderJob {
    Uuid id;
    /// The render that was scanned.
    std::filesystem::path fileURL;
    /// The watched folder it lies in.
    std::filesystem::path folderURL;
    /// When the scan started.
    Date startedAt;
    /// When the run ended, successfully or not.
    std::optional<Date> completedAt;
    /// Set when the scan succeeded.
    std::optional<ScanReport> report;
    /// Set when the certificate was written.
    std::optional<std::filesystem::path> pdfExportedURL;
    /// Set when the scan succeeded but a deliverable the settings ask for was not
    /// written: which, and why.
    std::optional<std::string> deliverablesProblem;
    /// Set when the scan failed.
    std::optional<std::string> errorMessage;

    WatchFolderJob(Uuid id, std::filesystem::path fileURL, std::filesystem::path folderURL, Date startedAt)
        : id(id), fileURL(std::move(fileURL)), folderURL(std::move(folderURL)), startedAt(startedAt) {}

    bool isRunning() const { return !completedAt.has_value(); }
    bool isDone() const { return report.has_value(); }
    bool isFailed() const { return !report && errorMessage.has_value(); }

    friend bool operator==(const WatchFolderJob&, const WatchFolderJob&) = default;
};

}  // namespace lumivane
