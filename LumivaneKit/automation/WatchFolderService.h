#pragma once
// Unattended QC of new renders in watched export folders. While active, the service
// notices new or changed video files at the top level of each folder (one file-system
// watcher for all folders, plus a polling pass every pollIntervalSeconds), waits until a
// file has stopped growing (stableSecondsRequired equal samples, one per sample
// interval), scans it and records the run as a WatchFolderJob, newest first. After a
// successful scan it writes the QC deliverables beside the render, posts a desktop
// notification and sends the webhook message. A file that failed is not tried again
// until it changes; files present when a folder is added (or watching starts) are
// only scanned once they change.
//
// The view model creates the one service at start-up, restores its folders and settings
// from the settings file and saves them again; watching always starts paused.
//
// GUI thread only. Each published property emits its change signal when it changes.
// Stable files queue in arrival order and at most maxConcurrentScans scans run at once,
// on worker threads; the webhook request runs on a worker too. Destroying the service
// asks its scans and requests to stop and waits for them.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "LumivaneKit/automation/BackgroundWork.h"
#include "LumivaneKit/automation/WatchFolderJob.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanReport.h"

class QFileSystemWatcher;
class QTimer;

namespace lumivane {

class MainThreadInbox;
class NotificationPoster;

/// What the service calls outside itself; each member left empty takes the program's own.
struct WatchFolderServiceDependencies {
    /// One full scan, called on a worker thread. Default: the scan pipeline.
    std::function<ScanReport(const std::filesystem::path&, const ScanConfiguration&, std::stop_token)> runFullScan;
    /// Pause between two samples of a waiting file. Default: 1 s.
    std::optional<std::chrono::milliseconds> sampleInterval;
    /// Desktop notifications. Default: the session bus's notification service.
    std::shared_ptr<NotificationPoster> notifications;
    /// Sends the webhook request (address, body or none), called on a worker thread; it
    /// returns when the request has ended. Default: HTTPS POST with a 60 s time-out.
    std::function<void(const std::string& url, const std::optional<std::string>& body, std::stop_token)> postWebhook;
};

class WatchFolderService : public QObject {
    Q_OBJECT
public:
    /// Extensions that count, lower case.
    static const std::set<std::string>& videoExtensions();
    /// Scans that run at the same time, at most.
    static constexpr int maxConcurrentScans = 2;
    /// Appended to a failed scan's error text.
    static constexpr const char* retrySuffix = " \xE2\x80\x94 will check again when the file changes.";

    /// No folders, paused, both auto-exports on, no webhook; no monitor and no task.
    explicit WatchFolderService(QObject* parent = nullptr);
    explicit WatchFolderService(WatchFolderServiceDependencies dependencies, QObject* parent = nullptr);
    ~WatchFolderService() override;

    // ---- Published properties ----------------------------------------------------------

    /// The watched folders in the order they were added; no duplicates.
    const std::vector<std::filesystem::path>& watchedFolders() const { return watchedFolders_; }
    /// Whether the auto-pilot runs. Never persisted.
    bool isActive() const { return isActive_; }
    /// A watch-folder scan also writes the QC certificate PDF.
    bool autoExportPDF() const { return autoExportPDF_; }
    void setAutoExportPDF(bool on);
    /// A watch-folder scan with findings also writes the Resolve marker file.
    bool autoExportResolveMarkers() const { return autoExportResolveMarkers_; }
    void setAutoExportResolveMarkers(bool on);
    /// The webhook address; empty for none. A credential: it is only ever kept in the
    /// settings file, never logged, shown in a job or put into a notification.
    const std::string& slackWebhookURL() const { return slackWebhookURL_; }
    void setSlackWebhookURL(std::string url);
    /// Every run since the program started, newest first; never trimmed.
    const std::vector<WatchFolderJob>& jobs() const { return jobs_; }

    // ---- Settings not published ----------------------------------------------------------

    /// Consecutive equal samples that make a file stable. [5]
    std::int64_t stableSecondsRequired = 5;
    /// Pause between two polling passes, in seconds; read when watching starts. [10]
    double pollIntervalSeconds = 10.0;

    // ---- Operations ---------------------------------------------------------------------------

    /// Does nothing for a folder already watched; otherwise appends it, records the
    /// videos already in it as handled and, while active, starts its monitor.
    void addFolder(const std::filesystem::path& folder);
    /// Stops monitoring the folder and forgets it. Its files' waits and scans go on.
    void removeFolder(const std::filesystem::path& folder);
    /// Stores the configuration provider (called once per job, when its scan starts),
    /// goes active, prepares notifications, seeds and monitors every folder, and starts
    /// polling. Called while active it seeds again and restarts monitors and polling.
    void startAll(std::function<ScanConfiguration()> configProvider);
    /// Goes paused: stops polling and every monitor. Waiting files are dropped at their
    /// next sample; queued files, scans and requests go on.
    void stopAll();
    /// stopAll() when active, else startAll().
    void toggleActive(std::function<ScanConfiguration()> configProvider);

    /// Records every counting file now in the folder that has no handled stamp as
    /// handled, so that only files that appear or change later are scanned.
    void seedExistingFiles(const std::filesystem::path& folder);
    /// Starts watching the folder for changes of its entries (a folder that cannot be
    /// watched is served by polling alone).
    void startMonitor(const std::filesystem::path& folder);
    /// The folder's counting files in listing order: regular files (links followed)
    /// whose lower-cased extension counts and whose name does not begin with ".". A
    /// folder that cannot be listed has none.
    static std::vector<std::filesystem::path> videoFiles(const std::filesystem::path& folder);
    /// Starts a wait for every counting file of the folder that is neither in flight nor
    /// unchanged since it was handled or failed.
    void scanDirectoryForNewExports(const std::filesystem::path& folder);

    /// Whether desktop notifications can be posted now.
    bool canPostNotifications();
    /// Prepares notifications (asks the user nothing).
    void requestNotificationPermission();
    /// Posts the desktop notification for a report; returns at once.
    void postMacNotification(const ScanReport& report);

    /// Files between acceptance and the end of their run (wait, queue, scan, request).
    const std::set<std::string>& inFlightPaths() const { return inFlightPaths_; }
    /// Scans running now.
    int runningScans() const { return runningScans_; }

    /// Asks the scans and requests to stop and waits for them (each scan stops within a
    /// second or so); afterwards nothing new starts. The destructor does this too.
    void shutdown();

signals:
    void watchedFoldersChanged();
    void isActiveChanged();
    void autoExportPDFChanged();
    void autoExportResolveMarkersChanged();
    void slackWebhookURLChanged();
    void jobsChanged();

private:
    struct Waiting {
        std::filesystem::path file;
        std::filesystem::path folder;
        std::int64_t count = 0;
        std::optional<WatchFileStamp> previous;
        /// Bumped by every new wait of the path, so that a stale timer does nothing.
        std::uint64_t generation = 0;
    };
    struct Stable {
        std::filesystem::path file;
        std::filesystem::path folder;
        WatchFileStamp stamp;
    };

    void beginWait(const std::filesystem::path& file, const std::filesystem::path& folder);
    void takeSample(const std::string& path, std::uint64_t generation);
    void startQueuedScans();
    void startScan(Stable stable);
    void finishScan(const std::string& path, const Stable& stable, const Uuid& jobId, const ScanConfiguration& config,
                    std::optional<ScanReport> report, std::optional<std::string> failure);
    void postSlackWebhookIfConfigured(const ScanReport& report, const std::string& path);
    WatchFolderJob* findJob(const Uuid& id);
    NotificationPoster& notifications();
    void startPolling();
    void pollOnce();
    void onDirectoryChanged(const QString& path);
    void stopMonitor(const std::filesystem::path& folder);

    WatchFolderServiceDependencies deps_;
    std::chrono::milliseconds sampleInterval_{1000};

    std::vector<std::filesystem::path> watchedFolders_;
    bool isActive_ = false;
    bool autoExportPDF_ = true;
    bool autoExportResolveMarkers_ = true;
    std::string slackWebhookURL_;
    std::vector<WatchFolderJob> jobs_;

    QFileSystemWatcher* watcher_ = nullptr;
    /// Watcher paths of the monitored folders.
    std::map<std::filesystem::path, QString> monitored_;
    QTimer* pollTimer_ = nullptr;
    std::map<std::string, WatchFileStamp> handledStamps_;
    std::map<std::string, WatchFileStamp> failedStamps_;
    std::set<std::string> inFlightPaths_;
    std::map<std::string, Waiting> waiting_;
    std::uint64_t waitGeneration_ = 0;
    std::deque<Stable> queue_;
    int runningScans_ = 0;
    std::function<ScanConfiguration()> activeConfigProvider_;

    // Last: the work is joined before the fields it reports to go away.
    MainThreadInbox* inbox_ = nullptr;
    BackgroundWork work_;
};

}  // namespace lumivane
