#include "UiTestSupport.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/state/AuditionPlayerController.h"

namespace lumivane::test {

ScanReport makeReport(const std::filesystem::path& path, double durationSeconds, double frameRate) {
    VideoMediaInfo media;
    media.url = path;
    media.fileName = path.filename().string();
    media.durationSeconds = durationSeconds;
    media.frameRate = frameRate;
    // Cut, not rounded: 10 s at 23.976 gives 239 frames.
    media.totalFrames = static_cast<std::int64_t>(durationSeconds * frameRate);
    media.width = 1920;
    media.height = 1080;
    media.codecFourCC = "avc1";
    media.codecDisplayName = "H.264";
    return ScanReport(Uuid::random(), std::chrono::system_clock::now(), 1.0, media.totalFrames, media,
                      AudioHealthSummary::empty(), {},
                      {}, DeliveryPreset::youtube);
}

ShellHarness::ShellHarness() {
    // Must come before the view model is built, or it could read the user's own settings.
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    ViewModelDependencies dependencies;
    ViewModelEngines& engines = dependencies.engines;
    engines.runFullScan = [this](const std::filesystem::path& movie, const ScanConfiguration&, const ProgressCallback&,
                                 std::stop_token stop) -> ScanReport {
        {
            const std::lock_guard lock(scannedLock_);
            scanned_.push_back(movie);
        }
        // Raised after the movie is stored, so a test that has seen the count finds the movie in
        // the list.
        ++scansStarted;
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ++scansEnded;
        throw CancellationError();
    };
    engines.generateDemoMaster = [](const std::filesystem::path& path, bool, std::stop_token) {
        std::ofstream(path) << "demo";
    };
    engines.invalidateFrames = [](const std::optional<std::filesystem::path>&) {};
    engines.extractFrame = [](const std::filesystem::path&, double, bool) { return ImageRef(); };
    engines.simulateWashout = [](const ImageRef& frame, const ColorMetadata&, bool) { return frame; };
    engines.patchColorTags = [this](const std::filesystem::path&, GammaPatchTarget, bool) -> GammaPatchResult {
        // Counted before the throw, so a failed fix still shows as attempted.
        ++gammaFixes;
        throw LumivaneError("Lumivane.Test", 1, "The stand-in does not patch.");
    };
    dependencies.runFileDialog = [this](const FileDialogRequest& request) -> std::optional<std::filesystem::path> {
        dialogTitles << request.title;
        return std::nullopt;
    };
    auto engine = std::make_unique<StandInAuditionEngine>();
    // The view model takes ownership below; this plain pointer is valid as long as the view model
    // lives.
    engine_ = engine.get();
    dependencies.auditionEngine = std::move(engine);
    vm_ = std::make_unique<LumivaneViewModel>(std::move(dependencies));
}

ShellHarness::~ShellHarness() {
    vm_.reset();
    unsetenv("XDG_CONFIG_HOME");
}

std::vector<std::filesystem::path> ShellHarness::scannedMovies() const {
    const std::lock_guard lock(scannedLock_);
    return scanned_;
}

std::filesystem::path ShellHarness::writeMovie(const std::string& name) {
    const std::filesystem::path movie = movies_ / name;
    std::ofstream(movie) << "movie";
    return movie;
}

void ShellHarness::loadReport(double durationSeconds, double frameRate) {
    const std::filesystem::path movie = writeMovie();
    vm_->setReport(makeReport(movie, durationSeconds, frameRate));
    vm_->audition()->load(movie, durationSeconds);
    // The engine answers only when told to: first the opening, then the seeks, and then the queued
    // notifications are run.
    engine_->finishOpen(durationSeconds);
    engine_->completeSeeks();
    QCoreApplication::processEvents();
}

}  // namespace lumivane::test
