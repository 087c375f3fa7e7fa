/*
 * Runs the window's operations: scanning movies singly or by folder, decoding the still frame at
 * the playhead, repairing colour tags and sound, exporting, and comparing two revisions. Long
 * engine calls run as jobs on work_ with copies of the state they need. Their results are posted
 * through the inbox to the main thread, where a QPointer check comes before the view model is
 * touched. Generation counters and report ids keep a late result from changing what a newer
 * request or another movie now shows. The destructor calls shutdown, which ends the jobs before
 * the members go.
 */
#include "LumivaneKit/state/LumivaneViewModel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <concepts>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "LumivaneKit/automation/MenuBarDropController.h"
#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/file/PosixFile.h"
#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/SystemDesktopServices.h"
#include "LumivaneKit/state/ViewModelRules.h"

namespace lumivane {

namespace fs = std::filesystem;
namespace rules = ViewModelRules;

namespace {

/// Stores `value` and says whether the field changed (values that cannot be compared
/// always count as changed).
template <class T>
bool store(T& field, T value) {
    if constexpr (std::equality_comparable<T>) {
        // Leaving here keeps the setter silent: setting the playhead to the time it already has
        // emits no signal, so views are not redrawn for nothing.
        if (field == value) return false;
    }
    field = std::move(value);
    return true;
}

/// A QImage over the engine's pixels, keeping them alive as long as the QImage lives.
QImage toQImage(const ImageRef& image) {
    if (!image || image->empty()) return {};
    // The heap copy of the reference is what holds the pixels, since this QImage constructor only
    // wraps the buffer. Qt calls the cleanup function when the last QImage sharing the data goes,
    // and that releases the reference.
    auto* keep = new ImageRef(image);
    return QImage(
        image->pixels.data(), image->width, image->height, static_cast<qsizetype>(image->stride()),
        QImage::Format_RGB888, [](void* info) { delete static_cast<ImageRef*>(info); }, keep);
}

QString errorText(const std::exception& error) { return QString::fromStdString(describeError(error)); }

QString displayPath(const fs::path& path) { return QFile::decodeName(path.c_str()); }

/// Why a dropped or chosen entry cannot be scanned, or nothing when it may be. Only
/// regular files (links followed) are opened: a FIFO would block the demuxer forever.
/// A path where nothing is goes on to the scan, which reports it as it does.
std::optional<QString> refusalToScan(const fs::path& url) {
    std::error_code error;
    // The error_code overload does not throw. A path that cannot be examined counts as not
    // existing here, so it too goes on to the scan for its error message.
    if (!fs::exists(url, error)) return std::nullopt;
    const auto refusal = platform::checkRegularFile(url);
    if (!refusal) return std::nullopt;
    return errorText(platform::FileError("scan", url, refusal->errorNumber, refusal->reason));
}

// Links are followed, and a path that cannot be examined counts as not regular instead of
// throwing.
bool isRegularFile(const fs::path& url) {
    std::error_code error;
    return fs::is_regular_file(url, error);
}

const QStringList& movieNameFilters() {
    static const QStringList filters{
        QStringLiteral("Movies (*.mov *.qt *.mp4 *.m4v *.avi *.mkv *.mxf *.webm *.mpg *.mpeg)"),
        QStringLiteral("QuickTime Movie (*.mov *.qt)"),
        QStringLiteral("MPEG-4 Movie (*.mp4 *.m4v)"),
    };
    return filters;
}

}  // namespace

// State of one folder scan, handed from call to call of scanNextBatchMovie through a shared_ptr
// that the job and its posted result also hold. It is changed on the main thread only. A movie
// that is skipped or fails raises neither tally, so passed plus withAlerts can be less than the
// number of movies.
struct LumivaneViewModel::BatchRun {
    fs::path folder;
    std::vector<fs::path> movies;
    std::size_t next = 0;
    int passed = 0;
    int withAlerts = 0;
    /// Asked to stop only when the view model quits.
    std::stop_source stop;
};

template <class Job>
void LumivaneViewModel::postToMain(Job job) {
    inbox_->post(std::move(job));
}

// ---- Creation -------------------------------------------------------------------------------

LumivaneViewModel::LumivaneViewModel(QObject* parent) : LumivaneViewModel(ViewModelDependencies{}, parent) {}

// Builds the parts in the order they depend on each other: the engines and services first, then
// the child objects, then the saved settings, which are written into the watch folder service, and
// last the player callbacks.
LumivaneViewModel::LumivaneViewModel(ViewModelDependencies dependencies, QObject* parent)
    : QObject(parent),
      engines_(std::move(dependencies.engines)),
      runFileDialog_(std::move(dependencies.runFileDialog)),
      toastTimer_(std::move(dependencies.toastTimer)),
      desktop_(std::move(dependencies.desktop)) {
    // Engines left empty take the program's own.
    const ViewModelEngines program = ViewModelEngines::programDefaults();
    // Works member by member, so a caller may supply a single engine, as a test would, and still
    // get the program's own for the rest.
    auto fill = [](auto& member, const auto& fallback) {
        if (!member) member = fallback;
    };
    fill(engines_.runFullScan, program.runFullScan);
    fill(engines_.generateDemoMaster, program.generateDemoMaster);
    fill(engines_.invalidateFrames, program.invalidateFrames);
    fill(engines_.extractFrame, program.extractFrame);
    fill(engines_.extractFramePair, program.extractFramePair);
    fill(engines_.simulateWashout, program.simulateWashout);
    fill(engines_.patchColorTags, program.patchColorTags);
    fill(engines_.restoreColorTags, program.restoreColorTags);
    fill(engines_.normalizeAudio, program.normalizeAudio);
    fill(engines_.compareRevisions, program.compareRevisions);
    fill(engines_.makeDifferenceHeatmap, program.makeDifferenceHeatmap);
    fill(engines_.exportMarkers, program.exportMarkers);
    fill(engines_.exportCertificate, program.exportCertificate);
    if (!runFileDialog_) runFileDialog_ = qtFileDialogRunner();
    if (!toastTimer_) {
        // Passing this as the context object makes Qt drop the timer when the view model is
        // destroyed before the delay has passed.
        toastTimer_ = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            QTimer::singleShot(delay, this, std::move(fire));
        };
    }
    if (!desktop_) desktop_ = std::make_shared<SystemDesktopServices>();

    // The inbox must exist before anything that starts a job, because each job takes a poster from
    // it to send its result back. The children below are owned by this object through Qt's parent
    // link.
    inbox_ = new MainThreadInbox(this);
    watchFolder_ = new WatchFolderService(std::move(dependencies.watchFolder), this);
    audition_ = dependencies.auditionEngine
                    ? new AuditionPlayerController(std::move(dependencies.auditionEngine), this)
                    : new AuditionPlayerController(this);
    menuBar_ = new MenuBarDropController(this);

    // Needs watchFolder_ to exist already. Loading can succeed and still carry a notice for the
    // user, so the state is restored first and the notice is then shown as an error message.
    SettingsStore::Loaded settings = SettingsStore::loadWithNotice();
    restoreSettings(settings.state);
    if (settings.notice) setErrorMessage(QString::fromStdString(*settings.notice));
    wireAudition();
}

LumivaneViewModel::~LumivaneViewModel() { shutdown(); }

// Puts the saved state into the view model and the watch folder service. config_ is assigned
// directly, without configChanged, since this runs inside the constructor and no one can be
// connected yet.
void LumivaneViewModel::restoreSettings(const SettingsStore::PersistedState& saved) {
    config_ = saved.config;
    watchFolder_->setAutoExportPDF(saved.watchAutoExportPDF);
    watchFolder_->setAutoExportResolveMarkers(saved.watchAutoExportResolveMarkers);
    watchFolder_->setSlackWebhookURL(saved.watchSlackWebhookURL);
    for (const std::string& path : saved.watchedFolderPaths) {
        std::error_code error;
        // A saved folder that no longer exists is left out of the watch list. As persistSettings
        // writes the list the service holds, the next save does not include it either.
        if (fs::exists(path, error)) watchFolder_->addFolder(fs::path(path));
    }
}

// Connects the player to the playhead in two ways. While it plays, a time update moves only the
// published time and decodes nothing; a pause goes through seek, which also decodes the still
// frame for the place where play stopped.
void LumivaneViewModel::wireAudition() {
    QPointer<LumivaneViewModel> self(this);
    audition_->onTimeUpdate = [self](double seconds) {
        if (self) self->setCurrentTimeSeconds(seconds);
    };
    audition_->onDidPause = [self](double seconds) {
        if (self) self->seek(seconds);
    };
}

// Ends all background work and removes the demo folders. It may be called before destruction: the
// flag makes the destructor's own call return at once.
void LumivaneViewModel::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Every scan is asked to stop before any is waited for, so the window's own and the
    // watch folder's scans end together.
    work_.requestStop();
    // This waits for the watch folder's scans, and the next call waits for this object's jobs. The
    // requestStop above has to stay ahead of both, or the window's scan would run on at full
    // length while the watch folder is being waited for.
    watchFolder_->shutdown();
    work_.shutdown();
    // The last settings handed to the writer are on disk before the program goes.
    SettingsStore::waitForBackgroundSaves();
    // Comes after the jobs have ended, because a demo generator still running could be writing
    // into these folders. The error_code form keeps a failed removal from throwing out of the
    // destructor.
    for (const auto& folder : {demoFolder_, diffDemoFolder_}) {
        if (!folder) continue;
        std::error_code error;
        fs::remove_all(*folder, error);
    }
}

// ---- Published fields -------------------------------------------------------------------------

#define LUMIVANE_SETTER(Setter, Type, field, signal) \
    void LumivaneViewModel::Setter(Type value) {     \
        if (store(field, std::move(value))) emit signal(); \
    }

// Each line below defines one setter. The signal is emitted after the field holds the new value,
// so a slot that reads the field back sees the new state. Code that assigns a field directly skips
// the signal.
LUMIVANE_SETTER(setConfig, ScanConfiguration, config_, configChanged)
LUMIVANE_SETTER(setReport, std::optional<ScanReport>, report_, reportChanged)
LUMIVANE_SETTER(setRecentReports, std::vector<ScanReport>, recentReports_, recentReportsChanged)
LUMIVANE_SETTER(setIsScanning, bool, isScanning_, isScanningChanged)
LUMIVANE_SETTER(setProgress, ScanProgress, progress_, progressChanged)
LUMIVANE_SETTER(setMonitorMode, WorkspaceMonitorMode, monitorMode_, monitorModeChanged)
LUMIVANE_SETTER(setSelectedIssue, std::optional<QCIssue>, selectedIssue_, selectedIssueChanged)
LUMIVANE_SETTER(setLayerFilter, std::optional<QCLayer>, layerFilter_, layerFilterChanged)
LUMIVANE_SETTER(setSearchQuery, QString, searchQuery_, searchQueryChanged)
LUMIVANE_SETTER(setCurrentTimeSeconds, double, currentTimeSeconds_, currentTimeSecondsChanged)
LUMIVANE_SETTER(setGammaSplitPosition, double, gammaSplitPosition_, gammaSplitPositionChanged)
LUMIVANE_SETTER(setGammaPatchTarget, GammaPatchTarget, gammaPatchTarget_, gammaPatchTargetChanged)
LUMIVANE_SETTER(setLastGammaPatchResult, std::optional<GammaPatchResult>, lastGammaPatchResult_,
                lastGammaPatchResultChanged)
LUMIVANE_SETTER(setIsPatchingGamma, bool, isPatchingGamma_, isPatchingGammaChanged)
LUMIVANE_SETTER(setPreviewBeforeAfterWashout, bool, previewBeforeAfterWashout_, previewBeforeAfterWashoutChanged)
LUMIVANE_SETTER(setIsFixingAudio, bool, isFixingAudio_, isFixingAudioChanged)
LUMIVANE_SETTER(setFixInvertedPhaseEnabled, bool, fixInvertedPhaseEnabled_, fixInvertedPhaseEnabledChanged)
LUMIVANE_SETTER(setLastAudioFixResult, std::optional<AudioFixResult>, lastAudioFixResult_, lastAudioFixResultChanged)
LUMIVANE_SETTER(setActiveSafeZoneOverlay, SafeZonePlatform, activeSafeZoneOverlay_, activeSafeZoneOverlayChanged)
LUMIVANE_SETTER(setDiffURLA, std::optional<fs::path>, diffURLA_, diffURLAChanged)
LUMIVANE_SETTER(setDiffURLB, std::optional<fs::path>, diffURLB_, diffURLBChanged)
LUMIVANE_SETTER(setDiffReport, std::optional<RevisionDiffReport>, diffReport_, diffReportChanged)
LUMIVANE_SETTER(setIsDiffing, bool, isDiffing_, isDiffingChanged)
LUMIVANE_SETTER(setDiffProgress, double, diffProgress_, diffProgressChanged)
LUMIVANE_SETTER(setDiffStatus, QString, diffStatus_, diffStatusChanged)
LUMIVANE_SETTER(setDiffSplitPosition, double, diffSplitPosition_, diffSplitPositionChanged)
LUMIVANE_SETTER(setShowDiffHeatmap, bool, showDiffHeatmap_, showDiffHeatmapChanged)
LUMIVANE_SETTER(setShowClientDictionarySheet, bool, showClientDictionarySheet_, showClientDictionarySheetChanged)
LUMIVANE_SETTER(setToastMessage, std::optional<QString>, toastMessage_, toastMessageChanged)
LUMIVANE_SETTER(setErrorMessage, std::optional<QString>, errorMessage_, errorMessageChanged)

#undef LUMIVANE_SETTER

// Pictures compare by identity: the same engine image is the same frame.
#define LUMIVANE_IMAGE_SETTER(Setter, image, ref, signal) \
    void LumivaneViewModel::Setter(ImageRef frame) {      \
        if (frame == ref) return;                         \
        image = toQImage(frame);                          \
        ref = std::move(frame);                           \
        emit signal();                                    \
    }

LUMIVANE_IMAGE_SETTER(setCurrentFrameImage, currentFrameImage_, currentFrameRef_, currentFrameImageChanged)
LUMIVANE_IMAGE_SETTER(setSimulatedQuickTimeImage, simulatedQuickTimeImage_, simulatedQuickTimeRef_,
                      simulatedQuickTimeImageChanged)
LUMIVANE_IMAGE_SETTER(setDiffFrameA, diffFrameA_, diffFrameARef_, diffFrameAChanged)
LUMIVANE_IMAGE_SETTER(setDiffFrameB, diffFrameB_, diffFrameBRef_, diffFrameBChanged)
LUMIVANE_IMAGE_SETTER(setDiffHeatmap, diffHeatmap_, diffHeatmapRef_, diffHeatmapChanged)

#undef LUMIVANE_IMAGE_SETTER

// ---- Toasts and settings -------------------------------------------------------------------

void LumivaneViewModel::showToast(const QString& message) {
    setToastMessage(message);
    // One timer per toast, never reset: a different text shown meanwhile is left to its
    // own timer; the same text shown again goes with the first timer.
    QPointer<LumivaneViewModel> self(this);
    toastTimer_(kToastDuration, [self, message] {
        if (self && self->toastMessage_ && *self->toastMessage_ == message) self->setToastMessage(std::nullopt);
    });
}

// Gathers the settings from the two places that hold them, config_ and the watch folder service,
// into one snapshot on the main thread, then hands it to the background writer.
void LumivaneViewModel::persistSettings() {
    SettingsStore::PersistedState state;
    state.config = config_;
    for (const fs::path& folder : watchFolder_->watchedFolders()) state.watchedFolderPaths.push_back(folder.string());
    state.watchAutoExportPDF = watchFolder_->autoExportPDF();
    state.watchAutoExportResolveMarkers = watchFolder_->autoExportResolveMarkers();
    state.watchSlackWebhookURL = watchFolder_->slackWebhookURL();
    // Written on the writer's thread, so that typing never waits for the disk; the outcome
    // comes back here. A failure is told once while the saves keep failing (a field saves
    // on every keystroke), and told again after a save has worked.
    QPointer<LumivaneViewModel> self(this);
    // Taken here because the callback runs on the writer's thread, where the view model must not
    // be touched. The callback only posts; self is looked at once the posted code is back on the
    // main thread.
    const MainThreadInbox::Poster poster = inbox_->poster();
    const QString location = displayPath(SettingsStore::settingsURL());
    SettingsStore::saveInBackground(state, [self, poster, location](bool saved) {
        poster.post([self, location, saved] {
            if (!self) return;
            if (saved) {
                self->settingsSaveAlert_.reset();
                return;
            }
            if (self->settingsSaveAlert_) return;
            // Remembered apart from errorMessage_ for two uses: while it is set, further failures
            // stay quiet, and showScanStarting compares the shown alert with it to decide whether
            // the alert may be cleared.
            self->settingsSaveAlert_ = QStringLiteral("Could not save the settings to ") + location + QStringLiteral(".");
            self->setErrorMessage(self->settingsSaveAlert_);
        });
    });
}

// ---- Scanning ------------------------------------------------------------------------------

std::vector<QCIssue> LumivaneViewModel::filteredIssues() const {
    // Worked out anew at each call from the report, the layer filter and the search text, so a
    // view has to ask again when any of the three changes.
    return rules::filterIssues(report_, layerFilter_, searchQuery_);
}

void LumivaneViewModel::presentOpenPanel() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::openFile;
    request.title = QStringLiteral("Choose Video Export to Pre-Flight Check");
    request.nameFilters = movieNameFilters();
    // A cancelled dialog gives no path and leaves everything as it was. The other panels treat a
    // cancel the same way.
    if (const auto chosen = runFileDialog_(request)) scanVideo(*chosen);
}

void LumivaneViewModel::presentBatchFolderPanel() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::openFolder;
    request.title = QStringLiteral("Choose Folder for Batch QC Scan");
    if (const auto chosen = runFileDialog_(request)) runBatchFolderScan(*chosen);
}

void LumivaneViewModel::pickWatchFolder() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::openFolder;
    request.title = QStringLiteral("Choose Exports Folder to Watch");
    if (const auto chosen = runFileDialog_(request)) {
        // The folder is added before the settings are saved, since the snapshot is read from the
        // service's own list.
        watchFolder_->addFolder(*chosen);
        persistSettings();
    }
}

void LumivaneViewModel::openWatchFolderFile(const fs::path& file) { desktop_->openFile(file); }

void LumivaneViewModel::inspectReport(const ScanReport& inspected) {
    // Read before showReport, which replaces report_: inspected is a reference and may point at
    // that very object. With no issues the playhead goes to 0; otherwise it goes to the first
    // issue in list order.
    const double start = inspected.issues.empty() ? 0.0 : inspected.issues.front().startSeconds;
    showReport(inspected);
    setMonitorMode(WorkspaceMonitorMode::qcInspector);
    seek(start);
}

// Makes a report the shown one and clears what belonged to the last movie. It leaves the still
// frame empty and does not move the playhead, so callers follow it with seek or selectIssue, which
// decode a frame of the new movie.
void LumivaneViewModel::showReport(ScanReport shown) {
    // Undo, the result boxes, the selection and the still frame work on the movie they
    // were made for; they must not carry over to another one.
    setLastGammaPatchResult(std::nullopt);
    setLastAudioFixResult(std::nullopt);
    setSelectedIssue(std::nullopt);
    // A still frame being decoded for the previous report carries the old number, and
    // startNextFrameDecode throws it away when it arrives.
    ++shownReportGeneration_;
    setCurrentFrameImage(nullptr);
    setSimulatedQuickTimeImage(nullptr);
    // A new render saved under the name of an earlier one must not show the old frames.
    framesToDrop_ = shown.mediaInfo.url;
    // Path and duration are copied out here because the report is moved into setReport before the
    // player is loaded.
    const fs::path movie = shown.mediaInfo.url;
    const double duration = shown.mediaInfo.durationSeconds;
    setReport(std::move(shown));
    audition_->load(movie, duration, true);
}

// Makes way for a new single scan. The stop request alone is not enough, as the old scan may
// finish anyway or have results already posted; raising the generation makes those results count
// for nothing. The player is unloaded here, so an ending without a report has to load the shown
// movie again.
std::uint64_t LumivaneViewModel::beginSingleScan() {
    if (scanTask_) scanTask_->stop.request_stop();
    audition_->unload();
    return ++scanGeneration_;
}

// Puts the window into its scanning state, shared by ordinary scans and the demo. clearAlert is
// false for movies taken from the waiting list, so that the message about one movie survives the
// start of the next.
void LumivaneViewModel::showScanStarting(const ScanProgress& progress, bool clearAlert) {
    singleScanRunning_ = true;
    setIsScanning(true);
    // An alert that the settings could not be saved stays until it is dismissed: a
    // setting saved with a re-scan would otherwise close it at once.
    if (clearAlert && errorMessage_ != settingsSaveAlert_) setErrorMessage(std::nullopt);
    setLastGammaPatchResult(std::nullopt);
    setLastAudioFixResult(std::nullopt);
    setSelectedIssue(std::nullopt);
    menuBar_->setScanning(true);
    // Sets the floor for the progress bar. It has to be reset for each scan, or a new one would
    // start at the height the last one reached.
    singleScanFraction_ = progress.fractionCompleted;
    setProgress(progress);
}

// Takes over at once: the waiting list is emptied and a scan already running is replaced.
// scanVideos, in contrast, adds to the list and lets the running scan finish.
void LumivaneViewModel::scanVideo(const fs::path& url) {
    waitingMovies_.clear();
    startSingleScan(url, true);
}

// Starts the list only when no single scan is running. Otherwise the movies wait, and the end of
// the running scan, in finishScan or endSingleScan, calls scanNextWaitingMovie.
void LumivaneViewModel::scanVideos(const std::vector<fs::path>& movies) {
    waitingMovies_.insert(waitingMovies_.end(), movies.begin(), movies.end());
    if (!singleScanRunning_) scanNextWaitingMovie();
}

// Takes movies off the front until one starts. A refused movie starts no job and so would never
// call back, which is why the loop moves on itself. With a refused first movie and a good second
// one, the alert for the first stays while the second is scanned.
void LumivaneViewModel::scanNextWaitingMovie() {
    while (!waitingMovies_.empty()) {
        const fs::path movie = waitingMovies_.front();
        waitingMovies_.pop_front();
        // The alert of an earlier movie of the run stays until it is dismissed.
        if (startSingleScan(movie, false)) return;
    }
}

// Starts a scan and says whether one began. The check comes before beginSingleScan, so a refused
// path leaves a running scan, its progress and the loaded player untouched.
bool LumivaneViewModel::startSingleScan(const fs::path& url, bool clearAlert) {
    if (const auto refusal = refusalToScan(url)) {
        setErrorMessage(*refusal);
        // A drop on the menu-bar icon announced the scan there; none runs after all.
        if (!singleScanRunning_) menuBar_->scanRefused();
        return false;
    }
    const std::uint64_t generation = beginSingleScan();
    showScanStarting(ScanProgress("Starting hardware scan...", 0.02, 0, 0, 0), clearAlert);
    // The task keeps the stop source that cancelScan and beginSingleScan use to reach the job. A
    // copy goes to the pipeline; copies of a std::stop_source share one stop state.
    scanTask_ = ScanTask{std::stop_source(), generation};
    startScanPipeline(url, generation, scanTask_->stop);
    return true;
}

// Runs the scan job for startSingleScan and for the second half of the demo. The job takes copies
// of the configuration and engines, so a setting changed during a scan applies from the next scan
// on.
void LumivaneViewModel::startScanPipeline(const fs::path& url, std::uint64_t generation, std::stop_source stop) {
    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(std::move(stop), [self, poster, generation, url, config = config_, scan = engines_.runFullScan,
                                  invalidate = engines_.invalidateFrames](std::stop_token stop) {
        // Frames of an earlier file at the same location must never be shown.
        invalidate(url);
        // Called from within the scan job, so it only posts a copy of the snapshot. The generation
        // check then happens on the main thread, where scanGeneration_ is changed.
        const ProgressCallback onProgress = [self, poster, generation](const ScanProgress& snapshot) {
            poster.post([self, generation, shown = snapshot]() mutable {
                if (!self || self->scanGeneration_ != generation) return;
                // The bar never goes back within one scan (the demo's generation stands
                // at 0.05 when the scan of the demo master begins at 0.04).
                shown.fractionCompleted = std::max(shown.fractionCompleted, self->singleScanFraction_);
                // The value shown becomes the new floor: after 0.30, a snapshot of 0.25 still
                // shows 0.30, and 0.40 then moves the bar on.
                self->singleScanFraction_ = shown.fractionCompleted;
                self->setProgress(std::move(shown));
            });
        };
        std::optional<ScanReport> report;
        std::optional<QString> failure;
        try {
            report = scan(url, config, onProgress, stop);
            // A scan cancelled after the stages that watch for it still returns its
            // report; the user asked for none.
            if (stop.stop_requested()) report.reset();
        } catch (const std::exception& error) {
            // A cancel can surface as a CancellationError or as some other error thrown while
            // stopping. Both leave failure empty, so the user sees no alert for a scan they
            // stopped.
            const bool cancelled = dynamic_cast<const CancellationError*>(&error) != nullptr || stop.stop_requested();
            if (!cancelled) failure = errorText(error);
        }
        // Three outcomes travel in the two optionals: a report when the scan finished, a failure
        // text when it broke, and neither when it was cancelled.
        poster.post([self, generation, report = std::move(report), failure]() mutable {
            if (self) self->finishScan(generation, std::move(report), failure);
        });
    });
}

void LumivaneViewModel::finishScan(std::uint64_t generation, std::optional<ScanReport> report,
                                   std::optional<QString> failure) {
    // A scan that a newer one replaced changes nothing.
    if (generation != scanGeneration_) return;
    // Cancelled and failed scans share this ending; they differ only in whether failure holds a
    // text to show.
    if (!report) {
        endSingleScan(generation, std::move(failure));
        return;
    }
    // showReport takes the report by move, and the menu bar, the recent list and the choice of
    // finding still need it afterwards, hence the copy.
    const ScanReport finished = *report;
    showReport(std::move(*report));
    menuBar_->updateStatus(finished);
    std::vector<ScanReport> recent = recentReports_;
    rules::insertRecentReport(recent, finished, true);
    setRecentReports(std::move(recent));
    // Cleared before scanNextWaitingMovie below, which may start the next scan and set it again.
    // Clearing it after that call would mark the new scan as not running.
    singleScanRunning_ = false;
    updateScanningFlag();
    // Both branches end in seek, which decodes the still frame that showReport has just emptied:
    // selectIssue goes to the start of the finding, the other branch to a resting position for a
    // report with nothing to point at.
    if (const auto shown = rules::findingToShow(finished)) {
        selectIssue(*shown);
    } else {
        seek(rules::quietReportPlayhead(finished.mediaInfo.durationSeconds));
    }
    scanNextWaitingMovie();
}

// Ending for a single scan that gave no report. It checks the generation itself because the demo
// also calls it directly, without passing through finishScan.
void LumivaneViewModel::endSingleScan(std::uint64_t generation, std::optional<QString> failure) {
    if (generation != scanGeneration_) return;
    singleScanRunning_ = false;
    updateScanningFlag();
    menuBar_->setScanning(false);
    if (failure) setErrorMessage(std::move(failure));
    // The scan unloaded the player; the report still shown gets its movie back.
    reloadShownMovie();
    scanNextWaitingMovie();
}

// Needed because beginSingleScan unloads the player before it is known whether a new report will
// come. With no report shown there is nothing to load.
void LumivaneViewModel::reloadShownMovie() {
    if (report_) audition_->load(report_->mediaInfo.url, report_->mediaInfo.durationSeconds, true);
}

// A single scan and folder scans can overlap, so the end of one must not clear the flag for the
// other: with one batch running, a finished single scan leaves it true.
void LumivaneViewModel::updateScanningFlag() { setIsScanning(singleScanRunning_ || batchesRunning_ > 0); }

// Scans the movies of a folder one after another. A folder for which batchMovies gives no list at
// all ends silently, while an empty list gets a toast.
void LumivaneViewModel::runBatchFolderScan(const fs::path& folder) {
    auto movies = rules::batchMovies(folder);
    if (!movies) return;
    if (movies->empty()) {
        showToast(rules::noMoviesToast(folder));
        return;
    }
    auto batch = std::make_shared<BatchRun>();
    batch->folder = folder;
    batch->movies = std::move(*movies);
    // Counted rather than flagged, since a second folder may be started before the first is done;
    // the flag drops when the last of them ends.
    ++batchesRunning_;
    setIsScanning(true);
    scanNextBatchMovie(std::move(batch));
}

// One step of a folder scan: it skips entries that are not regular files, starts a job for the
// next movie and returns; the posted result calls it again. With three entries of which the second
// is a directory, the first call scans entry 0, the second passes over entry 1 and scans entry 2,
// and the third reaches the end and shows the toast.
void LumivaneViewModel::scanNextBatchMovie(std::shared_ptr<BatchRun> batch) {
    const std::size_t count = batch->movies.size();
    while (batch->next < count) {
        const std::size_t index = batch->next;
        const fs::path movie = batch->movies[index];
        setProgress(ScanProgress(rules::batchProgressText(index, count, movie).toStdString(),
                                 rules::batchProgressFraction(index, count), 0, 0, 0));
        if (!isRegularFile(movie)) {
            // Counted in neither tally, like a movie that fails to scan.
            ++batch->next;
            continue;
        }
        QPointer<LumivaneViewModel> self(this);
        const MainThreadInbox::Poster poster = inbox_->poster();
        work_.start(batch->stop, [self, poster, batch, movie, config = config_,
                                  scan = engines_.runFullScan](std::stop_token stop) {
            std::optional<ScanReport> report;
            try {
                // The movie's own progress is ignored, because the bar shows the position within
                // the folder, set above before each movie.
                report = scan(movie, config, ProgressCallback([](const ScanProgress&) {}), stop);
            } catch (const std::exception&) {
                // One movie's failure is dropped; the batch goes on.
            }
            poster.post([self, batch, report = std::move(report)]() mutable {
                if (!self) return;
                if (report) {
                    // Read before the report is moved into showReport, like the recent list just
                    // below.
                    const bool alerts = rules::hasAlerts(*report);
                    std::vector<ScanReport> recent = self->recentReports_;
                    rules::insertRecentReport(recent, *report, false);
                    self->showReport(std::move(*report));
                    self->setRecentReports(std::move(recent));
                    ++(alerts ? batch->withAlerts : batch->passed);
                    // The playhead keeps its time, within the new movie, and shows its frame.
                    self->seek(self->currentTimeSeconds_);
                }
                // Done whether or not a report came back. Without it a movie that fails to scan
                // would be tried again without end.
                ++batch->next;
                self->scanNextBatchMovie(batch);
            });
        });
        return;
    }
    --batchesRunning_;
    updateScanningFlag();
    showToast(rules::batchCompleteToast(batch->passed, batch->withAlerts));
}

// Gives back the folder made earlier in this session, or creates one and remembers it in the
// optional, from which shutdown removes it. Throws a LumivaneError with the system's reason when
// none can be made.
fs::path LumivaneViewModel::privateDemoFolder(std::optional<fs::path>& folder, const char* prefix) {
    std::error_code error;
    // symlink_status does not follow links, so a link found at the remembered path does not pass
    // as the folder, and a new one is created instead.
    if (folder && fs::is_directory(fs::symlink_status(*folder, error))) return *folder;
    // A private folder of our own (mode 0700) rather than a fixed name in the shared
    // temporary folder, which anyone could have made first.
    std::string pattern = (fs::path(QDir::tempPath().toStdString()) / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in the buffer itself, so afterwards pattern holds the
    // real name, which is why it must be a modifiable string.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw LumivaneError("Lumivane.Demo", 3,
                            "Could not create a private folder in " + QDir::tempPath().toStdString() + ": " +
                                std::strerror(errno));
    }
    folder = fs::path(pattern);
    return *folder;
}

// Generates a demo movie and then scans it, as two jobs under one generation and one stop source.
// To the rest of the class they are a single scan, which another scan replaces or cancelScan stops
// at either stage.
void LumivaneViewModel::loadAndScanDemoExport() {
    waitingMovies_.clear();
    const std::uint64_t generation = beginSingleScan();
    setMonitorMode(WorkspaceMonitorMode::qcInspector);
    showScanStarting(
        ScanProgress("Generating synthetic commercial test export with planted defects...", 0.05, 0, 0, 0));
    const std::string client = "Rafael Dunmore";
    // The demo's client name is added to the dictionary only when it is not there yet, so repeated
    // demos do not pile up duplicates. It has to happen before startScanPipeline, which copies
    // config_ for the scan.
    if (std::find(config_.clientProperNouns.begin(), config_.clientProperNouns.end(), client) ==
        config_.clientProperNouns.end()) {
        ScanConfiguration config = config_;
        config.clientProperNouns.push_back(client);
        setConfig(std::move(config));
    }
    scanTask_ = ScanTask{std::stop_source(), generation};

    const QString failurePrefix = QStringLiteral("Could not generate demo export: ");
    fs::path movie;
    try {
        movie = privateDemoFolder(demoFolder_, "LumivaneDemo") / "ClientCommercial_Master_v4.mov";
    } catch (const std::exception& error) {
        // The window already shows a running scan at this point, so the failure has to go through
        // endSingleScan to reset the flags and the menu bar and load the shown movie again.
        endSingleScan(generation, failurePrefix + errorText(error));
        return;
    }

    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(scanTask_->stop, [self, poster, generation, movie, failurePrefix,
                                  generate = engines_.generateDemoMaster,
                                  invalidate = engines_.invalidateFrames](std::stop_token stop) {
        // The demo is written to the same path each time, so frames kept from an earlier run would
        // otherwise pass for the new movie's.
        invalidate(movie);
        std::optional<QString> failure;
        bool cancelled = false;
        try {
            generate(movie, false, stop);
        } catch (const std::exception& error) {
            cancelled = dynamic_cast<const CancellationError*>(&error) != nullptr || stop.stop_requested();
            if (!cancelled) failure = failurePrefix + errorText(error);
        }
        poster.post([self, generation, movie, failure, cancelled] {
            if (!self || generation != self->scanGeneration_) return;
            // The stop is looked at again because a cancel can arrive after the generator has
            // finished but before this code runs. The generation check above ensures that
            // scanTask_ is still this demo's.
            const bool stopped = cancelled || self->scanTask_->stop.stop_requested();
            if (failure || stopped) {
                self->endSingleScan(generation, failure);
                return;
            }
            self->startScanPipeline(movie, generation, self->scanTask_->stop);
        });
    });
}

// Empties the waiting list and asks the running job to stop, without waiting for it. The
// generation stays as it is, so the job's own ending still reaches endSingleScan, which resets the
// menu bar and loads the shown movie again.
void LumivaneViewModel::cancelScan() {
    waitingMovies_.clear();
    if (scanTask_) scanTask_->stop.request_stop();
    singleScanRunning_ = false;
    setIsScanning(false);
}

// ---- Selection and playhead ------------------------------------------------------------------

void LumivaneViewModel::seek(double seconds) {
    if (!report_) return;
    // Clamped once at the start, so that the published playhead, the stopped player and the frame
    // decode all use the same time.
    const double t = rules::clampPlayhead(seconds, report_->mediaInfo.durationSeconds);
    setCurrentTimeSeconds(t);
    // A playing player keeps its own position; a stopped one follows the playhead (or
    // keeps the time for the movie it will load).
    if (!audition_->isPlaying()) audition_->seek(t);
    // Holds only the newest request. If 1.2 and then 1.4 arrive while 1.0 is being decoded, 1.4
    // overwrites 1.2 and just one more decode follows, so dragging the playhead cannot build up a
    // queue.
    pendingSeekSeconds_ = t;
    if (!isDecodingSeek_) {
        isDecodingSeek_ = true;
        startNextFrameDecode();
    }
}

// Runs the still-frame decodes one at a time: each job's result calls this again, and the chain
// ends here when no request is pending. isDecodingSeek_ stays true for the whole chain, so seek
// meanwhile only leaves its time.
void LumivaneViewModel::startNextFrameDecode() {
    if (!pendingSeekSeconds_ || !report_) {
        pendingSeekSeconds_.reset();
        isDecodingSeek_ = false;
        return;
    }
    const double t = *pendingSeekSeconds_;
    pendingSeekSeconds_.reset();
    // Taken and cleared in one step, so the first decode after showReport drops the cached frames
    // and later decodes of the same movie can use the cache.
    std::optional<fs::path> drop = std::exchange(framesToDrop_, std::nullopt);
    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(std::stop_source(), [self, poster, t, drop = std::move(drop), url = report_->mediaInfo.url,
                                     metadata = report_->mediaInfo.colorMetadata, preview = previewBeforeAfterWashout_,
                                     generation = shownReportGeneration_, invalidate = engines_.invalidateFrames,
                                     extract = engines_.extractFrame,
                                     simulate = engines_.simulateWashout](std::stop_token) {
        if (drop) invalidate(*drop);
        ImageRef frame = extract(url, t, true);
        ImageRef simulated = frame ? simulate(frame, metadata, preview) : nullptr;
        poster.post([self, generation, frame = std::move(frame), simulated = std::move(simulated)] {
            if (!self) return;
            // A frame of the report shown before is not this report's still frame.
            if (frame && simulated && generation == self->shownReportGeneration_) {
                self->setCurrentFrameImage(frame);
                self->setSimulatedQuickTimeImage(simulated);
            }
            // Must run even when the frame was missing or out of date. Otherwise isDecodingSeek_
            // would stay true and no later seek would decode anything.
            self->startNextFrameDecode();
        });
    });
}

// Pauses before anything else, because the seek at the end moves the player only when it is not
// playing.
void LumivaneViewModel::selectIssue(const QCIssue& issue) {
    audition_->pause(true);
    setSelectedIssue(issue);
    setMonitorMode(rules::monitorModeFor(issue.category));
    // A safe-zone finding also switches on the matching overlay, chosen from the configured
    // platform and the picture's size. Other categories leave the overlay as the user set it.
    if (issue.category == QCCategory::safeZoneCollision && report_) {
        setActiveSafeZoneOverlay(rules::safeZoneOverlayFor(config_.safeZonePlatform, report_->mediaInfo.width,
                                                           report_->mediaInfo.height));
    }
    seek(issue.startSeconds);
}

void LumivaneViewModel::stepFrames(std::int64_t frames) {
    if (!report_) return;
    // Steps go through seek, so they get the same clamping, and a held arrow key the same merging
    // of decodes.
    seek(rules::steppedTime(currentTimeSeconds_, frames, report_->mediaInfo.frameRate));
}

// Plays the sound around a finding: the one given, else the selected one. With neither, it plays
// around the playhead, passing the same time as start and end. Unlike selectIssue it neither
// pauses nor seeks, as the player takes over the position.
void LumivaneViewModel::auditionSelectedOrCurrentIssue(const std::optional<QCIssue>& issue) {
    if (!report_) return;
    const std::optional<QCIssue> finding = issue ? issue : selectedIssue_;
    const double duration = report_->mediaInfo.durationSeconds;
    if (!finding) {
        const double t = currentTimeSeconds_;
        audition_->auditionAround(t, t, duration, rules::auditionLabel(nullptr));
        return;
    }
    setSelectedIssue(finding);
    // These two modes are left for the inspector; in any other mode the user's view stays as it
    // is.
    if (monitorMode_ == WorkspaceMonitorMode::watchFolder || monitorMode_ == WorkspaceMonitorMode::revisionDiff) {
        setMonitorMode(WorkspaceMonitorMode::qcInspector);
    }
    // Phase faults are heard when the channels are summed: a left sample of 0.5 and a right one of
    // -0.5 add up to 0, so the sound vanishes in mono while stereo still plays it.
    if (finding->category == QCCategory::audioPhase) audition_->setMonoSpeakerMode(true);
    audition_->auditionAround(finding->startSeconds, finding->endSeconds, duration, rules::auditionLabel(&*finding));
}

// ---- Fixes -----------------------------------------------------------------------------------

void LumivaneViewModel::refreshSimulatedGammaFrame() {
    // Works from the still frame already held, so a change of the preview setting needs no new
    // decode of the movie.
    if (!currentFrameRef_ || !report_) return;
    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(std::stop_source(), [self, poster, frame = currentFrameRef_, metadata = report_->mediaInfo.colorMetadata,
                                     preview = previewBeforeAfterWashout_,
                                     simulate = engines_.simulateWashout](std::stop_token) {
        ImageRef simulated = simulate(frame, metadata, preview);
        poster.post([self, frame, simulated = std::move(simulated)] {
            // A newer frame has its own simulation.
            if (self && self->currentFrameRef_ == frame) self->setSimulatedQuickTimeImage(simulated);
        });
    });
}

// Rewrites the movie's colour tags, in place or into another file, then brings report, player and
// simulated picture into line. One fix runs at a time; every way out of the posted code clears
// isPatchingGamma_, without which no further fix or undo could start.
void LumivaneViewModel::applyLosslessGammaFix(bool inPlace) {
    if (isPatchingGamma_ || !report_) return;
    setIsPatchingGamma(true);
    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    // No stop: a container rewrite is always finished, also at quit.
    work_.start(std::stop_source(), [self, poster, inPlace, target = gammaPatchTarget_, frame = currentFrameRef_,
                                     url = report_->mediaInfo.url, reportID = report_->id,
                                     invalidate = engines_.invalidateFrames, patch = engines_.patchColorTags,
                                     simulate = engines_.simulateWashout](std::stop_token) {
        invalidate(url);
        std::optional<GammaPatchResult> result;
        ImageRef simulated;
        std::optional<QString> failure;
        try {
            result = patch(url, target, inPlace);
            if (frame) simulated = simulate(frame, result->updatedMetadata, false);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        poster.post([self, inPlace, frame, reportID, result = std::move(result), simulated = std::move(simulated),
                     failure] {
            if (!self) return;
            LumivaneViewModel& vm = *self;
            if (failure) {
                vm.setIsPatchingGamma(false);
                vm.setErrorMessage(failure);
                return;
            }
            if (!vm.report_) {
                vm.setIsPatchingGamma(false);
                return;
            }
            const GammaPatchResult& r = *result;
            if (vm.report_->id != reportID) {
                // Another movie is shown now: its report, selection, player and picture
                // are not this fix's to change.
                vm.setIsPatchingGamma(false);
                vm.showToast(rules::gammaFixToast(inPlace, r));
                return;
            }
            vm.setLastGammaPatchResult(r);
            // The changes are made on a copy and published with one setReport, so views never see
            // a report that is half updated.
            ScanReport edited = *vm.report_;
            // The report now stands for the new file. fixIsOfShownMovie relies on this: it
            // compares the report's path with the fix's output, and undo would be refused if the
            // report still named the source.
            if (!inPlace) {
                edited.mediaInfo.url = r.outputURL;
                edited.mediaInfo.fileName = r.outputURL.filename().string();
            }
            edited.mediaInfo.colorMetadata = r.updatedMetadata;
            edited.gammaPatchedAt = std::chrono::system_clock::now();
            edited.patchedOutputURL = r.outputURL;
            // Colour findings go only when the new tags are judged matched; otherwise they remain
            // in the report. If the selected finding was one of them, the first remaining finding
            // is selected, or none when the list is empty.
            if (r.updatedMetadata.gammaStatus() == GammaHealthStatus::matchedQuickTime) {
                std::erase_if(edited.issues,
                              [](const QCIssue& issue) { return issue.category == QCCategory::gammaShift; });
                if (vm.selectedIssue_ && vm.selectedIssue_->category == QCCategory::gammaShift) {
                    vm.setSelectedIssue(edited.issues.empty() ? std::nullopt
                                                              : std::optional<QCIssue>(edited.issues.front()));
                }
            }
            const double duration = edited.mediaInfo.durationSeconds;
            vm.setReport(std::move(edited));
            vm.audition_->load(r.outputURL, duration, true);
            // When the playhead has moved during the rewrite, currentFrameRef_ is a different
            // frame and this simulation would not match it.
            if (simulated && vm.currentFrameRef_ == frame) vm.setSimulatedQuickTimeImage(simulated);
            vm.setIsPatchingGamma(false);
            vm.showToast(rules::gammaFixToast(inPlace, r));
        });
    });
}

// Writes the earlier colour tags back into the file the last fix produced. It also works with no
// report shown, in which case reportID stays empty and only the file and the fix's own state
// change.
void LumivaneViewModel::undoLastGammaFix() {
    if (isPatchingGamma_ || !lastGammaPatchResult_) return;
    const GammaPatchResult last = *lastGammaPatchResult_;
    if (!fixIsOfShownMovie(last)) return;
    // A fix that had to insert the colour atom has no earlier tags to put back.
    if (!last.previousMetadata.hasColrAtom) return;
    setIsPatchingGamma(true);
    std::optional<Uuid> reportID;
    if (report_) reportID = report_->id;
    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(std::stop_source(), [self, poster, last, reportID, frame = currentFrameRef_,
                                     invalidate = engines_.invalidateFrames, restore = engines_.restoreColorTags,
                                     simulate = engines_.simulateWashout](std::stop_token) {
        invalidate(last.outputURL);
        std::optional<GammaPatchResult> result;
        ImageRef simulated;
        std::optional<QString> failure;
        try {
            result = restore(last.outputURL, last.previousMetadata);
            if (frame) simulated = simulate(frame, result->updatedMetadata, false);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        poster.post([self, reportID, frame, result = std::move(result), simulated = std::move(simulated), failure] {
            if (!self) return;
            LumivaneViewModel& vm = *self;
            if (failure) {
                vm.setIsPatchingGamma(false);
                vm.setErrorMessage(failure);
                return;
            }
            const GammaPatchResult& r = *result;
            // True when another movie is shown by now, including one that appeared after an undo
            // begun with no report. The file has been restored, so the toast is still due, but the
            // shown report is not edited.
            if (vm.report_ && (!reportID || vm.report_->id != *reportID)) {
                vm.setIsPatchingGamma(false);
                vm.showToast(rules::gammaUndoToast(r));
                return;
            }
            if (vm.report_) {
                ScanReport edited = *vm.report_;
                edited.mediaInfo.colorMetadata = r.updatedMetadata;
                edited.gammaPatchedAt.reset();
                const bool hasColourFinding =
                    std::any_of(edited.issues.begin(), edited.issues.end(),
                                [](const QCIssue& issue) { return issue.category == QCCategory::gammaShift; });
                // The fix may have removed the colour finding, so it is put back, at the front,
                // when the restored tags carry the risk again. The check for an existing one
                // prevents a duplicate when the fix had left it in place.
                if (r.updatedMetadata.gammaStatus() == GammaHealthStatus::macGammaShiftRisk && !hasColourFinding) {
                    edited.issues.insert(edited.issues.begin(), rules::restoredColorTagFinding(r.updatedMetadata));
                }
                vm.setReport(std::move(edited));
            }
            // With the result gone, a second undo returns at its first check, and fileToShow falls
            // back to the report's own file.
            vm.setLastGammaPatchResult(std::nullopt);
            vm.setPreviewBeforeAfterWashout(false);
            if (simulated && vm.currentFrameRef_ == frame) vm.setSimulatedQuickTimeImage(simulated);
            vm.setIsPatchingGamma(false);
            vm.showToast(rules::gammaUndoToast(r));
        });
    });
}

// Runs the audio normalisation on a copy of the report, so the job is unaffected by what is shown
// meanwhile. Unlike the colour fix, it hands its stop token to the engine. The toast appears even
// if another movie is shown by then, since the file has been made.
void LumivaneViewModel::applyLosslessVideoAudioFix() {
    if (isFixingAudio_ || !report_) return;
    setIsFixingAudio(true);
    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(std::stop_source(), [self, poster, report = *report_, fixPhase = fixInvertedPhaseEnabled_,
                                     normalize = engines_.normalizeAudio](std::stop_token stop) {
        std::optional<AudioFixResult> result;
        std::optional<QString> failure;
        try {
            result = normalize(report, fixPhase, stop);
        } catch (const std::exception& error) {
            failure = QStringLiteral("Audio normalization failed: ") + errorText(error);
        }
        poster.post([self, reportID = report.id, result = std::move(result), failure] {
            if (!self) return;
            LumivaneViewModel& vm = *self;
            if (failure) {
                vm.setIsFixingAudio(false);
                vm.setErrorMessage(failure);
                return;
            }
            // The result belongs to the report the fix started on.
            if (vm.report_ && vm.report_->id == reportID) vm.setLastAudioFixResult(result);
            vm.setIsFixingAudio(false);
            vm.showToast(rules::audioFixToast(*result));
        });
    });
}

bool LumivaneViewModel::fixIsOfShownMovie(const GammaPatchResult& fix) const {
    // A fix points the report at the file it wrote; a result made for another movie must
    // never write into, reveal or open that movie's file while this one is shown.
    return !report_ || report_->mediaInfo.url == fix.outputURL;
}

// Chooses the file for the reveal and open commands: the last fix's output while it belongs to the
// shown movie, else the report's movie. With neither there is no file, and the callers do nothing.
std::optional<fs::path> LumivaneViewModel::fileToShow() const {
    if (lastGammaPatchResult_ && fixIsOfShownMovie(*lastGammaPatchResult_)) return lastGammaPatchResult_->outputURL;
    if (report_) return report_->mediaInfo.url;
    return std::nullopt;
}

void LumivaneViewModel::revealPatchedFileInFinder() {
    if (const auto file = fileToShow()) desktop_->revealFile(*file);
}

void LumivaneViewModel::openPatchedFileInQuickTime() {
    if (const auto file = fileToShow()) desktop_->openFile(*file);
}

void LumivaneViewModel::revealFileInFinder(const fs::path& file) { desktop_->revealFile(file); }

// ---- Exports ---------------------------------------------------------------------------------

void LumivaneViewModel::exportMarkers(MarkerExportFormat format) {
    if (!report_) return;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::saveFile;
    request.title = QStringLiteral("Export ") + QString::fromStdString(format.rawValue());
    request.suggestedName = rules::suggestedMarkerFileName(report_->mediaInfo.url, format);
    const auto destination = runFileDialog_(request);
    // report_ is tested again because a modal dialog can let posted results run while it is open,
    // so the state checked before it may have changed.
    if (!destination || !report_) return;
    try {
        // Runs on the calling thread, directly on the shown report. A failure returns before the
        // toast, so success is announced and the file revealed only when the export did not throw.
        engines_.exportMarkers(*report_, format, *destination);
    } catch (const std::exception& error) {
        setErrorMessage(errorText(error));
        return;
    }
    showToast(rules::markerExportToast(report_->issues.size(), *destination));
    desktop_->revealFile(*destination);
}

void LumivaneViewModel::exportPDFCertificate() {
    if (!report_) return;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::saveFile;
    request.title = QStringLiteral("Export Branded QC Certificate PDF");
    request.suggestedName = rules::suggestedCertificateFileName(report_->mediaInfo.url);
    request.nameFilters = QStringList{QStringLiteral("PDF Document (*.pdf)")};
    request.defaultSuffix = QStringLiteral("pdf");
    const auto destination = runFileDialog_(request);
    if (!destination || !report_) return;
    try {
        // Agency and operator come from the configuration as it stands now, which may have been
        // edited since the movie was scanned.
        engines_.exportCertificate(*report_, config_.agencyName, config_.operatorName, *destination);
    } catch (const std::exception& error) {
        setErrorMessage(errorText(error));
        return;
    }
    showToast(rules::certificateExportToast(*destination));
    desktop_->openFile(*destination);
}

// ---- Revision diff ---------------------------------------------------------------------------

void LumivaneViewModel::pickDiffFile(bool isVersionA) {
    // Only records the chosen version; no comparison starts until runRevisionDiff is called.
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::openFile;
    request.title = isVersionA ? QStringLiteral("Choose Version A (Previous Cut)")
                               : QStringLiteral("Choose Version B (New Revision)");
    request.nameFilters = movieNameFilters();
    const auto chosen = runFileDialog_(request);
    if (!chosen) return;
    if (isVersionA) {
        setDiffURLA(*chosen);
    } else {
        setDiffURLB(*chosen);
    }
}

// Creates two demo versions side by side and then compares them. isDiffing_ is set during the
// generation as well, so neither a second demo nor a comparison can start in between.
void LumivaneViewModel::runDemoRevisionDiff() {
    if (isDiffing_) return;
    setIsDiffing(true);
    setDiffProgress(0.05);
    setDiffStatus(QStringLiteral("Generating Demo V3 (buggy) vs. V4 (client notes fixed)…"));
    setDiffReport(std::nullopt);

    const QString failurePrefix = QStringLiteral("Could not generate Revision Diff demo: ");
    fs::path folder;
    try {
        folder = privateDemoFolder(diffDemoFolder_, "LumivaneDiffDemo");
    } catch (const std::exception& error) {
        setIsDiffing(false);
        setErrorMessage(failurePrefix + errorText(error));
        return;
    }
    const fs::path versionA = folder / "ClientCommercial_v3.mov";
    const fs::path versionB = folder / "ClientCommercial_v4_Fixed.mov";

    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(std::stop_source(), [self, poster, versionA, versionB, failurePrefix,
                                     generate = engines_.generateDemoMaster,
                                     invalidate = engines_.invalidateFrames](std::stop_token stop) {
        invalidate(versionA);
        invalidate(versionB);
        // Both versions at once; the first to fail stops the other, and its error is the
        // one reported.
        std::stop_source pairStop;
        // Links the quit request to the pair's own stop source, which a failure can trigger
        // without touching the outer one. If the stop was requested already, the callback runs at
        // once in this constructor.
        std::stop_callback forwardQuit(stop, [&pairStop] { pairStop.request_stop(); });
        std::mutex firstFailureMutex;
        std::optional<QString> firstFailure;
        // Runs on both threads, so the error is caught inside: an exception leaving a
        // std::thread's function would end the program.
        auto generateOne = [&](const fs::path& movie, bool fixedRevision) {
            try {
                generate(movie, fixedRevision, pairStop.get_token());
            } catch (const std::exception& error) {
                {
                    // Both generators may fail. The one stopped because of the other usually fails
                    // second, finds firstFailure set and leaves it, so the original cause is what
                    // the user reads.
                    std::lock_guard lock(firstFailureMutex);
                    if (!firstFailure) firstFailure = errorText(error);
                }
                pairStop.request_stop();
            }
        };
        std::thread fixedVersion([&] { generateOne(versionB, true); });
        generateOne(versionA, false);
        // The join has to come before firstFailure is read without the lock, and before the locals
        // that the thread uses by reference go out of scope.
        fixedVersion.join();
        if (stop.stop_requested()) return;
        poster.post([self, versionA, versionB, failurePrefix, failure = firstFailure] {
            if (!self) return;
            LumivaneViewModel& vm = *self;
            if (failure) {
                vm.setIsDiffing(false);
                vm.setErrorMessage(failurePrefix + *failure);
                return;
            }
            vm.setDiffURLA(versionA);
            vm.setDiffURLB(versionB);
            // Cleared before the next call, since runRevisionDiff returns at once while isDiffing_
            // is true.
            vm.setIsDiffing(false);
            vm.runRevisionDiff();
        });
    });
}

// Compares the two chosen versions and shows the first difference. It needs both paths and does
// nothing while another comparison runs. The old report is cleared first, so it cannot be taken
// for the new result.
void LumivaneViewModel::runRevisionDiff() {
    if (isDiffing_ || !diffURLA_ || !diffURLB_) return;
    setIsDiffing(true);
    setDiffProgress(0.05);
    setDiffStatus(QStringLiteral("Starting hardware frame comparison…"));
    setDiffReport(std::nullopt);
    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(std::stop_source(), [self, poster, a = *diffURLA_, b = *diffURLB_,
                                     compare = engines_.compareRevisions](std::stop_token stop) {
        // Called from within the job, so fraction and phase are copied into the post and applied
        // together on the main thread.
        const RevisionDiffProgress onProgress = [self, poster](double fraction, const std::string& phase) {
            poster.post([self, fraction, phase] {
                if (!self) return;
                self->setDiffProgress(fraction);
                self->setDiffStatus(QString::fromStdString(phase));
            });
        };
        std::optional<RevisionDiffReport> report;
        std::optional<QString> failure;
        try {
            report = compare(a, b, onProgress, stop);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        // A stopped comparison returns what it had compared so far: not a result.
        if (stop.stop_requested()) return;
        poster.post([self, report = std::move(report), failure] {
            if (!self) return;
            LumivaneViewModel& vm = *self;
            if (failure) {
                vm.setIsDiffing(false);
                vm.setErrorMessage(failure);
                return;
            }
            // Segments are taken in list order; identical versions have none, and the view then
            // goes to 0.
            const double firstChange = report->segments.empty() ? 0.0 : report->segments.front().startSeconds;
            vm.setDiffReport(report);
            vm.setIsDiffing(false);
            vm.seekDiff(firstChange);
        });
    });
}

// Shows both versions at one time with their difference. Each call starts a job of its own rather
// than waiting as seek does, so results can arrive out of order: after calls for 5 and 6 seconds,
// the frames for 5 are dropped even if they come last.
void LumivaneViewModel::seekDiff(double seconds) {
    if (!diffURLA_ || !diffURLB_) return;
    const std::uint64_t generation = ++diffSeekGeneration_;
    QPointer<LumivaneViewModel> self(this);
    const MainThreadInbox::Poster poster = inbox_->poster();
    work_.start(std::stop_source(), [self, poster, generation, seconds, a = *diffURLA_, b = *diffURLB_,
                                     extractPair = engines_.extractFramePair,
                                     heatmap = engines_.makeDifferenceHeatmap](std::stop_token) {
        auto [frameA, frameB] = extractPair(a, b, seconds);
        // A heatmap needs both frames. When one is missing, the null that is posted instead clears
        // the earlier picture, as a null frame does for its own side.
        ImageRef difference = frameA && frameB ? heatmap(frameA, frameB) : nullptr;
        poster.post([self, generation, frameA, frameB, difference = std::move(difference)] {
            // Only the newest request decides what is shown.
            if (!self || generation != self->diffSeekGeneration_) return;
            self->setDiffFrameA(frameA);
            self->setDiffFrameB(frameB);
            self->setDiffHeatmap(difference);
        });
    });
}

}  // namespace lumivane
