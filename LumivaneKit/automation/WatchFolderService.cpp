/*
 * Watches folders for movies, scans each one once its stamp has held still, and passes the result
 * on as files, a notification and a webhook request. Directory events and the poll timer both lead
 * to scanDirectoryForNewExports; from there a file goes through beginWait, takeSample, the queue,
 * startScan and finishScan. The in-flight set keeps a file from entering twice, and the handled
 * and failed stamps keep an unchanged one from being scanned again. Scans and requests run in
 * work_ and hand their results back through inbox_, so the bookkeeping stays out of the worker
 * code.
 */
#include "LumivaneKit/automation/WatchFolderService.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <system_error>

#include "LumivaneKit/automation/DesktopNotifications.h"
#include "LumivaneKit/automation/MainThreadInbox.h"
#include "LumivaneKit/automation/WatchFolderAlerts.h"
#include "LumivaneKit/automation/WatchFolderDeliverables.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/platform/http/HttpsPost.h"

namespace lumivane {

namespace fs = std::filesystem;

const std::set<std::string>& WatchFolderService::videoExtensions() {
    static const std::set<std::string> extensions{"mov", "mp4", "m4v", "mxf"};
    return extensions;
}

WatchFolderService::WatchFolderService(QObject* parent) : WatchFolderService(WatchFolderServiceDependencies{}, parent) {}

WatchFolderService::WatchFolderService(WatchFolderServiceDependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
    // Each dependency the caller left empty gets its real implementation here, so later code can
    // call it without a check.
    if (!deps_.runFullScan) {
        deps_.runFullScan = [](const fs::path& file, const ScanConfiguration& config, std::stop_token stop) {
            return QCPipelineOrchestrator::runFullScan(file, config, [](const ScanProgress&) {}, std::move(stop));
        };
    }
    if (deps_.sampleInterval) sampleInterval_ = *deps_.sampleInterval;
    if (!deps_.postWebhook) {
        // HTTPS is set up only when the built-in poster is used, and before any request can start.
        platform::initializeHttps();
        deps_.postWebhook = [](const std::string& url, const std::optional<std::string>& body, std::stop_token stop) {
            platform::HttpsPostRequest request;
            request.url = url;
            request.headers = {"Content-Type: application/json"};
            request.body = body;
            // The response, its status and any failure are of no further interest.
            (void)platform::httpsPost(request, std::move(stop));
        };
    }
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &WatchFolderService::onDirectoryChanged);
    pollTimer_ = new QTimer(this);
    connect(pollTimer_, &QTimer::timeout, this, &WatchFolderService::pollOnce);
    inbox_ = new MainThreadInbox(this);
}

// Work and the results it posts refer to this object, so the wait has to come before the members
// are destroyed.
WatchFolderService::~WatchFolderService() { shutdown(); }

void WatchFolderService::shutdown() {
    // Scans and requests are asked to stop and waited for; their results are dropped.
    work_.shutdown();
}

// ---- Published properties -----------------------------------------------------------------

void WatchFolderService::setAutoExportPDF(bool on) {
    // Setting the same value again emits nothing, so a listener that writes the value back causes
    // no endless round of signals.
    if (autoExportPDF_ == on) return;
    autoExportPDF_ = on;
    emit autoExportPDFChanged();
}

void WatchFolderService::setAutoExportResolveMarkers(bool on) {
    if (autoExportResolveMarkers_ == on) return;
    autoExportResolveMarkers_ = on;
    emit autoExportResolveMarkersChanged();
}

void WatchFolderService::setSlackWebhookURL(std::string url) {
    if (slackWebhookURL_ == url) return;
    slackWebhookURL_ = std::move(url);
    emit slackWebhookURLChanged();
}

// ---- Folders and activity --------------------------------------------------------------------

void WatchFolderService::addFolder(const fs::path& folder) {
    if (std::find(watchedFolders_.begin(), watchedFolders_.end(), folder) != watchedFolders_.end()) return;
    watchedFolders_.push_back(folder);
    // Movies already in the folder are recorded as handled, so only later arrivals and changes are
    // scanned.
    seedExistingFiles(folder);
    // While the service is paused the folder is only listed; startAll begins its monitoring.
    if (isActive_) startMonitor(folder);
    emit watchedFoldersChanged();
}

void WatchFolderService::removeFolder(const fs::path& folder) {
    // Ends the directory events only. Files of this folder that are already waiting, queued or
    // being scanned carry on.
    stopMonitor(folder);
    const auto removed = std::remove(watchedFolders_.begin(), watchedFolders_.end(), folder);
    if (removed == watchedFolders_.end()) return;
    watchedFolders_.erase(removed, watchedFolders_.end());
    emit watchedFoldersChanged();
}

void WatchFolderService::startAll(std::function<ScanConfiguration()> configProvider) {
    // Replaced even when the service is already active; scans that start from now on ask the new
    // provider.
    activeConfigProvider_ = std::move(configProvider);
    if (!isActive_) {
        isActive_ = true;
        emit isActiveChanged();
    }
    requestNotificationPermission();
    // Runs over a copy, so the loop stays valid should the list change meanwhile.
    for (const fs::path& folder : std::vector<fs::path>(watchedFolders_)) {
        seedExistingFiles(folder);
        startMonitor(folder);
    }
    startPolling();
}

void WatchFolderService::stopAll() {
    // Stops the search for new files, not the work at hand: waiting files are dropped at their
    // next sample, while queued and running scans go on.
    pollTimer_->stop();
    for (const auto& [folder, watched] : monitored_) watcher_->removePath(watched);
    monitored_.clear();
    if (isActive_) {
        isActive_ = false;
        emit isActiveChanged();
    }
}

void WatchFolderService::toggleActive(std::function<ScanConfiguration()> configProvider) {
    if (isActive_) {
        stopAll();
    } else {
        startAll(std::move(configProvider));
    }
}

std::vector<fs::path> WatchFolderService::videoFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error code replaces exceptions: a folder that cannot be read gives an empty list, and an
    // error midway ends the loop with the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        if (file.filename().string().starts_with(".")) continue;
        if (!videoExtensions().contains(lowercasedExtension(file))) continue;
        // Only regular files, links followed: a named pipe would block the scan, and a
        // folder named like a movie is none.
        std::error_code statusError;
        if (!fs::is_regular_file(fs::status(file, statusError))) continue;
        files.push_back(file);
    }
    return files;
}

void WatchFolderService::seedExistingFiles(const fs::path& folder) {
    for (const fs::path& file : videoFiles(folder)) {
        const std::string key = file.string();
        // An existing stamp is kept, and this matters after a pause. A movie that first appeared
        // during the pause is stamped here and not scanned, whereas one scanned earlier and
        // changed since keeps its old stamp, so the next look finds a difference and scans it.
        if (handledStamps_.contains(key)) continue;
        if (const auto stamp = WatchFileStamp::read(file)) handledStamps_[key] = *stamp;
    }
}

void WatchFolderService::startMonitor(const fs::path& folder) {
    // Drops an earlier watch first, so starting twice leaves one watch, and a folder that was
    // deleted and made again gets a fresh one.
    stopMonitor(folder);
    std::error_code error;
    if (!fs::is_directory(folder, error)) return;  // served by polling alone
    const QString watched = QFile::decodeName(folder.c_str());
    // Recorded only when the watcher accepted the path; otherwise polling alone finds the folder's
    // files. The exact string is kept because onDirectoryChanged compares it with the path in the
    // signal.
    if (watcher_->addPath(watched)) monitored_[folder] = watched;
}

void WatchFolderService::stopMonitor(const fs::path& folder) {
    const auto found = monitored_.find(folder);
    if (found == monitored_.end()) return;
    watcher_->removePath(found->second);
    monitored_.erase(found);
}

void WatchFolderService::onDirectoryChanged(const QString& path) {
    if (!isActive_) return;
    for (const auto& [folder, watched] : monitored_) {
        if (watched == path) {
            // The signal names the folder but not the file, so the whole folder is looked through.
            scanDirectoryForNewExports(folder);
            return;
        }
    }
}

void WatchFolderService::startPolling() {
    pollTimer_->stop();
    // Seconds become whole milliseconds, 2.5 giving 2500; a negative setting counts as 0.
    const auto interval = std::chrono::milliseconds(static_cast<std::int64_t>(std::max(pollIntervalSeconds, 0.0) * 1000));
    pollTimer_->start(interval);
}

void WatchFolderService::pollOnce() {
    if (!isActive_) {
        pollTimer_->stop();
        return;
    }
    for (const fs::path& folder : std::vector<fs::path>(watchedFolders_)) scanDirectoryForNewExports(folder);
}

// ---- One render: wait, queue, scan, deliver ------------------------------------------------

void WatchFolderService::scanDirectoryForNewExports(const fs::path& folder) {
    for (const fs::path& file : videoFiles(folder)) {
        const std::string key = file.string();
        // Covers the whole way from the first sample to the end of the webhook request, so
        // repeated polls do not start a second run.
        if (inFlightPaths_.contains(key)) continue;
        const auto stamp = WatchFileStamp::read(file);
        if (!stamp) continue;
        const auto handled = handledStamps_.find(key);
        // Any difference in size or time counts as a new render, so an export written again under
        // the same name is scanned again.
        if (handled != handledStamps_.end() && handled->second == *stamp) continue;
        const auto failed = failedStamps_.find(key);
        // A failed render is left alone until its stamp changes; otherwise each poll would repeat
        // the same failure.
        if (failed != failedStamps_.end() && failed->second == *stamp) continue;
        // Has to precede beginWait, which may drop the file at once and erase the key; inserted
        // afterwards, the key would stay and block the file.
        inFlightPaths_.insert(key);
        beginWait(file, folder);
    }
}

void WatchFolderService::beginWait(const fs::path& file, const fs::path& folder) {
    const std::string key = file.string();
    Waiting waiting;
    waiting.file = file;
    waiting.folder = folder;
    // A fresh number for each wait lets takeSample tell a timer left over from an earlier wait on
    // the same path.
    waiting.generation = ++waitGeneration_;
    waiting_[key] = waiting;
    takeSample(key, waiting.generation);
}

// One step of the wait, repeated by a timer until enough samples in a row match. If three matches
// were required and the sizes read 10, 20, 20, 20, 20 with an unchanged time for the last four,
// the count would run 0, 0, 1, 2, 3 and the sixth call would queue the file.
void WatchFolderService::takeSample(const std::string& key, std::uint64_t generation) {
    const auto found = waiting_.find(key);
    if (found == waiting_.end() || found->second.generation != generation) return;
    Waiting& waiting = found->second;
    if (waiting.count >= stableSecondsRequired) {
        // The wait is over: the last sample is the stable stamp. Pausing now no longer
        // stops the file.
        const Waiting done = waiting;
        // The entry was copied first because `waiting` refers into the map and is invalid after
        // this erase.
        waiting_.erase(found);
        // Without any sample there is no stamp to queue. This arises only when the required count
        // is zero or less, as the wait then ends before its first reading.
        if (!done.previous) {
            inFlightPaths_.erase(key);
            return;
        }
        queue_.push_back(Stable{done.file, done.folder, *done.previous});
        startQueuedScans();
        return;
    }
    if (!isActive_) {
        // Paused during the wait: dropped without a stamp.
        waiting_.erase(found);
        inFlightPaths_.erase(key);
        return;
    }
    const auto stamp = WatchFileStamp::read(waiting.file);
    if (!stamp) {
        waiting_.erase(found);
        inFlightPaths_.erase(key);
        return;
    }
    // An empty file never counts as stable, however long it stays the same: it is sampled until it
    // grows, disappears or the service is paused.
    if (stamp->size > 0 && waiting.previous && *stamp == *waiting.previous) {
        ++waiting.count;
    } else {
        waiting.count = 0;
        waiting.previous = stamp;
    }
    // The timer carries the key and generation by value, since the map entry may be gone when it
    // fires. With `this` as context, it does not fire once the service is destroyed.
    QTimer::singleShot(sampleInterval_, this, [this, key, generation] { takeSample(key, generation); });
}

void WatchFolderService::startQueuedScans() {
    // Fills every free slot, so it is called both when a file joins the queue and when a scan
    // ends.
    while (runningScans_ < maxConcurrentScans && !queue_.empty()) {
        Stable next = queue_.front();
        queue_.pop_front();
        const std::string key = next.file.string();
        // The file may have changed or gone while it queued.
        const auto current = WatchFileStamp::read(next.file);
        if (!current) {
            inFlightPaths_.erase(key);
            continue;
        }
        if (*current != next.stamp) {
            // The wait begins again from zero with the key still in flight, so a poll cannot add
            // the file a second time.
            beginWait(next.file, next.folder);
            continue;
        }
        startScan(std::move(next));
    }
}

void WatchFolderService::startScan(Stable stable) {
    // The job scans with the configuration current when its scan starts.
    const ScanConfiguration config = activeConfigProvider_ ? activeConfigProvider_() : ScanConfiguration();
    const WatchFolderJob job(Uuid::random(), stable.file, stable.folder, std::chrono::system_clock::now());
    const Uuid jobId = job.id;
    // The newest job stands first. Inserting there moves the others, so a finished scan finds its
    // job by id and not by a kept pointer.
    jobs_.insert(jobs_.begin(), job);
    emit jobsChanged();
    ++runningScans_;

    const MainThreadInbox::Poster poster = inbox_->poster();
    // Everything the worker needs is copied into it, as this call returns long before the scan
    // ends. `this` is used only inside the posted closure.
    work_.start(std::stop_source(), [this, poster, stable, jobId, config,
                                     scan = deps_.runFullScan](std::stop_token stop) {
        std::optional<ScanReport> report;
        std::optional<std::string> failure;
        try {
            report = scan(stable.file, config, stop);
        } catch (const std::exception& error) {
            failure = describeError(error);
        } catch (...) {
            failure = "The scan failed.";
        }
        // Stopped only when the service goes away: nothing is left to report to.
        if (stop.stop_requested()) return;
        poster.post([this, stable, jobId, config, report = std::move(report), failure = std::move(failure)]() mutable {
            finishScan(stable.file.string(), stable, jobId, config, std::move(report), std::move(failure));
        });
    });
}

// The pointer holds only until jobs_ next changes, so look the job up again rather than keep it.
// Null when no job has the id.
WatchFolderJob* WatchFolderService::findJob(const Uuid& id) {
    const auto found = std::find_if(jobs_.begin(), jobs_.end(), [&](const WatchFolderJob& job) { return job.id == id; });
    return found == jobs_.end() ? nullptr : &*found;
}

void WatchFolderService::finishScan(const std::string& key, const Stable& stable, const Uuid& jobId,
                                    const ScanConfiguration& config, std::optional<ScanReport> report,
                                    std::optional<std::string> failure) {
    // The slot is free as soon as the scan itself is over.
    --runningScans_;
    if (report) {
        // The export switches are read now, at the end of the scan, while `config` is the one
        // fixed at its start.
        const WatchFolderDeliverables::Outcome delivered = WatchFolderDeliverables::write(
            *report, stable.file, stable.folder, config, {autoExportPDF_, autoExportResolveMarkers_});
        // Records the stamp from before the scan and does not read a new one: a file changed
        // during the scan then differs from it and is scanned again.
        handledStamps_[key] = stable.stamp;
        failedStamps_.erase(key);
        if (WatchFolderJob* job = findJob(jobId)) {
            job->completedAt = std::chrono::system_clock::now();
            job->report = *report;
            job->pdfExportedURL = delivered.certificate;
            if (!delivered.problems.empty()) {
                std::string problem;
                // Two problems "A" and "B" become "A · B"; the first gets no separator.
                for (const std::string& line : delivered.problems) problem += (problem.empty() ? "" : " \xC2\xB7 ") + line;
                job->deliverablesProblem = problem;
            }
            emit jobsChanged();
        }
        postMacNotification(*report);
        // Takes over the release of the key, which is why this branch does not erase it as the
        // failure branch does.
        postSlackWebhookIfConfigured(*report, key);
    } else {
        failedStamps_[key] = stable.stamp;
        if (WatchFolderJob* job = findJob(jobId)) {
            job->completedAt = std::chrono::system_clock::now();
            job->errorMessage = failure.value_or("The scan failed.") + retrySuffix;
            emit jobsChanged();
        }
        inFlightPaths_.erase(key);
    }
    // Runs on success and failure alike, since queued files would otherwise wait until another
    // file became stable.
    startQueuedScans();
}

// ---- Alerts ---------------------------------------------------------------------------------

bool WatchFolderService::canPostNotifications() { return notifications().canPostNotifications(); }

void WatchFolderService::requestNotificationPermission() { notifications().requestNotificationPermission(); }

void WatchFolderService::postMacNotification(const ScanReport& report) {
    notifications().post(WatchFolderAlerts::notificationFor(report));
}

// Later calls reuse the poster made by the first; one supplied by the caller is kept.
NotificationPoster& WatchFolderService::notifications() {
    // Made on first use: the session bus is only contacted once watching starts.
    if (!deps_.notifications) deps_.notifications = std::make_shared<SessionBusNotifications>();
    return *deps_.notifications;
}

void WatchFolderService::postSlackWebhookIfConfigured(const ScanReport& report, const std::string& key) {
    const std::optional<std::string> url = WatchFolderAlerts::webhookTarget(slackWebhookURL_);
    if (!url) {
        // With no usable address there is no request to wait for, so the file is released here; a
        // key left behind would keep later versions of it from being scanned.
        inFlightPaths_.erase(key);
        return;
    }
    const MainThreadInbox::Poster poster = inbox_->poster();
    // The body is built here, before the work starts, so the worker needs no access to the report.
    work_.start(std::stop_source(), [this, poster, key, url = *url, body = WatchFolderAlerts::webhookBody(report),
                                     post = deps_.postWebhook](std::stop_token stop) {
        post(url, body, stop);
        if (stop.stop_requested()) return;
        // The file stays in flight until its request has ended.
        poster.post([this, key] { inFlightPaths_.erase(key); });
    });
}

}  // namespace lumivane
