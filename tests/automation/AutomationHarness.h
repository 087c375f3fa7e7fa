#pragma once
// A watch-folder service wired to stand-ins: a scripted scan (which may be held until the
// test lets it go), a notification poster and a webhook sender that only record, and a
// short sample interval. The scratch folder is private to the test.

#include <QCoreApplication>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "LumivaneKit/automation/DesktopNotifications.h"
#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/model/Errors.h"
#include "state/StateFixtures.h"
#include "support/TestSupport.h"

namespace lumivane::test {

/// Spins the event loop until `done` holds (at most `ms`).
template <class Predicate>
bool eventually(Predicate done, int ms = 10000) {
    return QTest::qWaitFor(done, ms);
}

/// Lets the event loop run for `ms`, for checks that something does NOT happen.
inline void spin(int ms) {
    QTest::qWait(ms);
}

/// Writes `bytes` to a new or existing file.
inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// Moves a file's modification time `seconds` into the future: a change of stamp with
/// the same size.
inline void touchForward(const std::filesystem::path& file, int seconds) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    struct timespec times[2];
    times[0] = st.st_atim;
    times[1] = st.st_mtim;
    times[1].tv_sec += seconds;
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

class RecordingNotifications final : public NotificationPoster {
public:
    bool reachable = true;
    int permissionRequests = 0;
    std::vector<WatchFolderAlerts::NotificationContent> posted;
    bool canPostNotifications() override { return reachable; }
    void requestNotificationPermission() override { ++permissionRequests; }
    void post(const WatchFolderAlerts::NotificationContent& content) override {
        if (reachable) posted.push_back(content);
    }
};

/// Holds worker threads until opened (or until their stop is asked for).
class Gate {
public:
    bool wait(std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        const bool opened = changed_.wait(lock, stop, [this] { return open_; });
        --waiting_;
        return opened;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int waiting_ = 0;
};

/// What the scan stand-in and the webhook stand-in saw, shared with worker threads.
struct ScanRecord {
    std::mutex mutex;
    std::vector<std::filesystem::path> started;
    std::vector<ScanConfiguration> configs;
    std::vector<std::pair<std::string, std::optional<std::string>>> webhooks;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};

    std::vector<std::filesystem::path> startedFiles() {
        std::lock_guard lock(mutex);
        return started;
    }
    std::size_t webhookCount() {
        std::lock_guard lock(mutex);
        return webhooks.size();
    }
};

struct ServiceHarness {
    TempDir scratch;
    std::filesystem::path folder = scratch.path() / "Exports";
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<ScanRecord> record = std::make_shared<ScanRecord>();
    /// Called by the scan stand-in on its worker thread; the default returns a report
    /// with one warning finding.
    std::function<ScanReport(const std::filesystem::path&, std::stop_token)> scan;
    /// Called by the webhook stand-in on its worker thread after recording; may block.
    std::function<void(std::stop_token)> webhookBehaviour;
    std::unique_ptr<WatchFolderService> service;

    explicit ServiceHarness(std::chrono::milliseconds sampleInterval = std::chrono::milliseconds(10)) {
        std::filesystem::create_directories(folder);
        scan = [](const std::filesystem::path& file, std::stop_token) {
            return reportFor(file, {finding(QCCategory::flashFrame, 1.0, "Flash Frame")});
        };
        WatchFolderServiceDependencies deps;
        deps.sampleInterval = sampleInterval;
        deps.notifications = notifications;
        deps.runFullScan = [record = record, this](const std::filesystem::path& file, const ScanConfiguration& config,
                                                   std::stop_token stop) {
            {
                std::lock_guard lock(record->mutex);
                record->started.push_back(file);
                record->configs.push_back(config);
            }
            const int now = ++record->running;
            int most = record->mostAtOnce.load();
            while (now > most && !record->mostAtOnce.compare_exchange_weak(most, now)) {
            }
            struct Leave {
                ScanRecord& r;
                ~Leave() { --r.running; }
            } leave{*record};
            return scan(file, stop);
        };
        deps.postWebhook = [record = record, this](const std::string& url, const std::optional<std::string>& body,
                                                   std::stop_token stop) {
            {
                std::lock_guard lock(record->mutex);
                record->webhooks.emplace_back(url, body);
            }
            if (webhookBehaviour) webhookBehaviour(stop);
        };
        service = std::make_unique<WatchFolderService>(std::move(deps));
        service->pollIntervalSeconds = 3600;  // the folder's change events do the work
    }

    void start(std::function<ScanConfiguration()> provider = {}) {
        service->addFolder(folder);
        service->startAll(provider ? std::move(provider) : [] { return ScanConfiguration(); });
    }

    /// The job of a file, newest first; none when there is none.
    const WatchFolderJob* jobFor(const std::string& name) const {
        for (const WatchFolderJob& job : service->jobs()) {
            if (job.fileURL.filename() == name) return &job;
        }
        return nullptr;
    }
    std::size_t jobCount(const std::string& name) const {
        std::size_t count = 0;
        for (const WatchFolderJob& job : service->jobs()) count += job.fileURL.filename() == name;
        return count;
    }
    bool allIdle() const { return service->inFlightPaths().empty(); }
};

}  // namespace lumivane::test
