#pragma once
// A view model wired to stand-ins: scripted engines (each may be held at a gate until the
// test lets it go), scripted file dialogs, a toast timer the test fires by hand, a desktop
// that only records, and the scripted audition engine. The configuration folder is private
// to the test.

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "state/ConfigHome.h"
#include "state/StateFixtures.h"
#include "support/StandInAuditionEngine.h"

namespace lumivane::test {

/// Spins the event loop until `done` holds (at most 10 s).
template <class Predicate>
bool eventually(Predicate done) {
    return QTest::qWaitFor(done, 10000);
}

/// Lets the event loop run a little, for checks that something does NOT happen.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
}

/// Holds worker threads until opened (or until their stop is asked for).
class Gate {
public:
    /// Blocks; true when opened, false when the stop token fired first.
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

/// A small, solid-colour engine image.
inline ImageRef solidImage(std::uint8_t value, int width = 8, int height = 6) {
    RgbImage image(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), value);
    return makeImage(std::move(image));
}

/// Thread-safe call records of the stand-in engines.
template <class T>
class Calls {
public:
    void add(T value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
    }
    std::vector<T> all() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> values_;
};

class RecordingDesktop final : public DesktopServices {
public:
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> opened;
    void revealFile(const std::filesystem::path& file) override { revealed.push_back(file); }
    void openFile(const std::filesystem::path& file) override { opened.push_back(file); }
};

/// Answers dialogs from a queue (nothing left: cancelled) and keeps every request.
class ScriptedDialogs {
public:
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<FileDialogRequest> requests;
    FileDialogRunner runner() {
        return [this](const FileDialogRequest& request) -> std::optional<std::filesystem::path> {
            requests.push_back(request);
            if (answers.empty()) return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
};

/// Toast timers the test fires by hand, in any order.
class ManualTimer {
public:
    struct Pending {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
    };
    std::vector<Pending> started;
    ToastTimer timer() {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            started.push_back({delay, std::move(fire)});
        };
    }
};

/// Engines that touch no file unless a test puts a real one in. Frames decode to a solid
/// image; every scan returns `scanResult(url)`.
struct StandInEngines {
    Calls<std::filesystem::path> scans;
    Calls<std::filesystem::path> invalidated;
    Calls<double> frameTimes;
    /// Files whose colour tags an undo restored (nothing is written).
    Calls<std::filesystem::path> restored;
    std::function<ScanReport(const std::filesystem::path&, const ProgressCallback&, std::stop_token)> scan;

    ViewModelEngines engines() {
        ViewModelEngines e;
        e.runFullScan = [this](const std::filesystem::path& url, const ScanConfiguration&,
                               const ProgressCallback& onProgress, std::stop_token stop) {
            scans.add(url);
            return scan(url, onProgress, std::move(stop));
        };
        e.invalidateFrames = [this](const std::optional<std::filesystem::path>& url) {
            invalidated.add(url.value_or(std::filesystem::path()));
        };
        e.extractFrame = [this](const std::filesystem::path&, double seconds, bool) {
            frameTimes.add(seconds);
            return solidImage(100);
        };
        e.simulateWashout = [](const ImageRef& image, const ColorMetadata&, bool) { return image; };
        e.extractFramePair = [](const std::filesystem::path&, const std::filesystem::path&, double) {
            return std::make_pair(solidImage(10), solidImage(20));
        };
        e.makeDifferenceHeatmap = [](const ImageRef&, const ImageRef&) { return solidImage(30); };
        e.restoreColorTags = [this](const std::filesystem::path& url, const ColorMetadata& metadata) {
            restored.add(url);
            GammaPatchResult result;
            result.outputURL = url;
            result.updatedMetadata = metadata;
            return result;
        };
        e.generateDemoMaster = [](const std::filesystem::path&, bool, std::stop_token) {
            throw LumivaneError("Lumivane.Demo", 1, "No demo in this test.");
        };
        return e;
    }
};

struct ViewModelHarness {
    ConfigHome home;  // before the view model: it reads the settings when made
    StandInEngines fakes;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    ScriptedDialogs dialogs;
    ManualTimer toasts;
    StandInAuditionEngine* player = nullptr;
    std::unique_ptr<LumivaneViewModel> vm;

    /// `adjust` may replace engines before the view model is made.
    explicit ViewModelHarness(const std::function<void(ViewModelEngines&)>& adjust = {}) {
        fakes.scan = [](const std::filesystem::path& url, const ProgressCallback&, std::stop_token) {
            return reportFor(url);
        };
        ViewModelEngines engines = fakes.engines();
        if (adjust) adjust(engines);
        make(std::move(engines));
    }

    void make(ViewModelEngines engines) {
        ViewModelDependencies dependencies;
        dependencies.engines = std::move(engines);
        dependencies.runFileDialog = dialogs.runner();
        dependencies.toastTimer = toasts.timer();
        dependencies.desktop = desktop;
        auto engine = std::make_unique<StandInAuditionEngine>();
        player = engine.get();
        dependencies.auditionEngine = std::move(engine);
        vm = std::make_unique<LumivaneViewModel>(std::move(dependencies));
    }
};

}  // namespace lumivane::test
