#pragma once
// The one state object of the desktop window. Views read its published fields and call
// its actions; it owns the watch-folder service, the audition player and the menu-bar
// controller for its whole life.
//
// GUI thread only. Every published field has a getter, a setter and a change signal
// (emitted after the new value is stored, and only when it changed). Long work (scans,
// demo generation, colour-tag and loudness fixes, frame decoding, comparisons) runs on
// worker threads; results come back to the GUI thread before any field changes. An
// action reports a failure through errorMessage and a success or notice as a toast;
// none throws.
//
// Destroying the view model (or shutdown()) stops and joins its work and the watch
// folder's: scans (each within a second or so), the demo, the loudness fix and
// comparisons are asked to stop, a colour-tag rewrite is waited for, and the private
// demo folders are removed.

#include <QImage>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/automation/BackgroundWork.h"
#include "LumivaneKit/automation/MainThreadInbox.h"
#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/Image.h"
#include "LumivaneKit/model/SafeZone.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanProgress.h"
#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/pipeline/MarkerExportFormat.h"
#include "LumivaneKit/state/AuditionEngine.h"
#include "LumivaneKit/state/SettingsStore.h"
#include "LumivaneKit/state/ViewModelServices.h"
#include "LumivaneKit/state/WorkspaceMonitorMode.h"
#include "LumivaneKit/video/RevisionDiffEngine.h"

namespace lumivane {

class AuditionPlayerController;
class MenuBarDropController;
class WatchFolderService;

class LumivaneViewModel : public QObject {
    Q_OBJECT
public:
    /// With the program's engines, dialogs, timer and desktop. Reads the settings file,
    /// restores the watch service's settings and the folders that still exist (the
    /// auto-pilot stays paused) and wires the audition player to the playhead.
    explicit LumivaneViewModel(QObject* parent = nullptr);
    /// With the given dependencies; empty members take the program's own.
    explicit LumivaneViewModel(ViewModelDependencies dependencies, QObject* parent = nullptr);
    ~LumivaneViewModel() override;

    // ---- Published fields (start values in brackets) -----------------------------------

    /// The user's scan settings; every scan takes a copy when it starts. [saved settings]
    const ScanConfiguration& config() const { return config_; }
    void setConfig(ScanConfiguration config);
    /// The report the workspace shows. [none]
    const std::optional<ScanReport>& report() const { return report_; }
    void setReport(std::optional<ScanReport> report);
    /// This run's reports, newest first, one per movie. [empty]
    const std::vector<ScanReport>& recentReports() const { return recentReports_; }
    void setRecentReports(std::vector<ScanReport> reports);
    /// A single-file, batch or demo scan runs. [false]
    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool scanning);
    /// The latest progress snapshot. ["Ready", 0, 0, 0, 0]
    const ScanProgress& progress() const { return progress_; }
    void setProgress(ScanProgress progress);
    /// The workspace pane. [qcInspector]
    WorkspaceMonitorMode monitorMode() const { return monitorMode_; }
    void setMonitorMode(WorkspaceMonitorMode mode);
    /// The selected finding. [none]
    const std::optional<QCIssue>& selectedIssue() const { return selectedIssue_; }
    void setSelectedIssue(std::optional<QCIssue> issue);
    /// Layer filter of filteredIssues(). [none: all layers]
    const std::optional<QCLayer>& layerFilter() const { return layerFilter_; }
    void setLayerFilter(std::optional<QCLayer> layer);
    /// Text filter of filteredIssues(). [empty]
    const QString& searchQuery() const { return searchQuery_; }
    void setSearchQuery(QString query);
    /// The playhead in seconds. [0]
    double currentTimeSeconds() const { return currentTimeSeconds_; }
    void setCurrentTimeSeconds(double seconds);
    /// The decoded frame at the playhead, and the same picture as the engines take it. [none]
    const QImage& currentFrameImage() const { return currentFrameImage_; }
    const ImageRef& currentFrameRef() const { return currentFrameRef_; }
    void setCurrentFrameImage(ImageRef frame);
    /// That frame as QuickTime on a Mac would show it. [none]
    const QImage& simulatedQuickTimeImage() const { return simulatedQuickTimeImage_; }
    const ImageRef& simulatedQuickTimeRef() const { return simulatedQuickTimeRef_; }
    void setSimulatedQuickTimeImage(ImageRef frame);
    /// Split line of the gamma simulator, 0 to 1. [0.5]
    double gammaSplitPosition() const { return gammaSplitPosition_; }
    void setGammaSplitPosition(double position);
    /// The triplet the colour-tag fix writes. [rec709QuickTime]
    GammaPatchTarget gammaPatchTarget() const { return gammaPatchTarget_; }
    void setGammaPatchTarget(GammaPatchTarget target);
    /// The last colour-tag fix of the current file; what undo works from. [none]
    const std::optional<GammaPatchResult>& lastGammaPatchResult() const { return lastGammaPatchResult_; }
    void setLastGammaPatchResult(std::optional<GammaPatchResult> result);
    /// A colour-tag fix or undo runs. [false]
    bool isPatchingGamma() const { return isPatchingGamma_; }
    void setIsPatchingGamma(bool patching);
    /// Before/after switch of the gamma simulator. [false]
    bool previewBeforeAfterWashout() const { return previewBeforeAfterWashout_; }
    void setPreviewBeforeAfterWashout(bool on);
    /// A loudness fix runs. [false]
    bool isFixingAudio() const { return isFixingAudio_; }
    void setIsFixingAudio(bool fixing);
    /// The loudness fix also repairs inverted phase. [true]
    bool fixInvertedPhaseEnabled() const { return fixInvertedPhaseEnabled_; }
    void setFixInvertedPhaseEnabled(bool on);
    /// The last loudness fix of the current file. [none]
    const std::optional<AudioFixResult>& lastAudioFixResult() const { return lastAudioFixResult_; }
    void setLastAudioFixResult(std::optional<AudioFixResult> result);
    /// The safe-zone overlay drawn on the monitor. [none ("Off")]
    SafeZonePlatform activeSafeZoneOverlay() const { return activeSafeZoneOverlay_; }
    void setActiveSafeZoneOverlay(SafeZonePlatform platform);
    /// Version A (previous cut) and B (new revision) of the revision diff. [none]
    const std::optional<std::filesystem::path>& diffURLA() const { return diffURLA_; }
    void setDiffURLA(std::optional<std::filesystem::path> url);
    const std::optional<std::filesystem::path>& diffURLB() const { return diffURLB_; }
    void setDiffURLB(std::optional<std::filesystem::path> url);
    /// The last comparison's result. [none]
    const std::optional<RevisionDiffReport>& diffReport() const { return diffReport_; }
    void setDiffReport(std::optional<RevisionDiffReport> report);
    /// The demo pair is generated or a comparison runs. [false]
    bool isDiffing() const { return isDiffing_; }
    void setIsDiffing(bool diffing);
    /// Fraction done of the comparison. [0]
    double diffProgress() const { return diffProgress_; }
    void setDiffProgress(double fraction);
    /// Status line of the comparison. [empty]
    const QString& diffStatus() const { return diffStatus_; }
    void setDiffStatus(QString status);
    /// Frames of A and B at the diff playhead and their difference heatmap. [none]
    const QImage& diffFrameA() const { return diffFrameA_; }
    const ImageRef& diffFrameARef() const { return diffFrameARef_; }
    void setDiffFrameA(ImageRef frame);
    const QImage& diffFrameB() const { return diffFrameB_; }
    const ImageRef& diffFrameBRef() const { return diffFrameBRef_; }
    void setDiffFrameB(ImageRef frame);
    const QImage& diffHeatmap() const { return diffHeatmap_; }
    const ImageRef& diffHeatmapRef() const { return diffHeatmapRef_; }
    void setDiffHeatmap(ImageRef heatmap);
    /// Wipe line of the diff view, 0 to 1. [0.5]
    double diffSplitPosition() const { return diffSplitPosition_; }
    void setDiffSplitPosition(double position);
    /// The diff view shows the heatmap instead of the wipe. [false]
    bool showDiffHeatmap() const { return showDiffHeatmap_; }
    void setShowDiffHeatmap(bool on);
    /// The client brand list sheet is open. [false]
    bool showClientDictionarySheet() const { return showClientDictionarySheet_; }
    void setShowClientDictionarySheet(bool on);
    /// The short notice on screen; only showToast() sets it and only its timer clears it. [none]
    const std::optional<QString>& toastMessage() const { return toastMessage_; }
    void setToastMessage(std::optional<QString> message);
    /// The last failure of an action; the window's alert shows it and clears it. [none]
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<QString> message);

    // ---- Owned objects --------------------------------------------------------------------

    WatchFolderService* watchFolder() const { return watchFolder_; }
    AuditionPlayerController* audition() const { return audition_; }
    MenuBarDropController* menuBar() const { return menuBar_; }

    // ---- State and start-up -----------------------------------------------------------------

    /// Shows `message` as the toast and clears it 4.5 s later unless another text has
    /// replaced it meanwhile.
    void showToast(const QString& message);
    static constexpr std::chrono::milliseconds kToastDuration{4500};
    /// Saves the configuration and the watch-folder settings. When the file cannot be
    /// written, errorMessage says so, once until a save succeeds again; a scan that
    /// starts leaves that alert on screen.
    void persistSettings();
    /// Stops and joins all background work (the destructor does this too). Idempotent;
    /// afterwards nothing new starts.
    void shutdown();

    // ---- Scanning ------------------------------------------------------------------------

    /// The report's findings of the chosen layer that match the search query, in order.
    std::vector<QCIssue> filteredIssues() const;
    /// Open dialog for one movie, then scanVideo().
    void presentOpenPanel();
    /// Scans one movie, replacing (and cancelling) the running single-file or demo scan;
    /// movies still waiting from scanVideos() are dropped. Anything that is not a regular
    /// file is refused with an error before anything starts.
    void scanVideo(const std::filesystem::path& url);
    /// Scans the movies one after another as single-file scans, each starting once the
    /// single-file or demo scan before it has ended, so the last one stays on screen. A
    /// movie that fails or is refused shows its error, which the next scans leave on
    /// screen, and the next one goes on. scanVideo(), the demo and cancelScan() drop the
    /// movies still waiting.
    void scanVideos(const std::vector<std::filesystem::path>& movies);
    /// Open dialog for one folder, then runBatchFolderScan().
    void presentBatchFolderPanel();
    /// Scans the folder's movies one after another; ends with a tally toast. Neither
    /// cancelScan() nor a new scan stops it.
    void runBatchFolderScan(const std::filesystem::path& folder);
    /// Writes the demo master with planted defects and scans it.
    void loadAndScanDemoExport();
    /// Cancels the running single-file or demo scan; isScanning turns false at once.
    void cancelScan();
    /// Whether a single-file or demo scan was started (it may have ended since).
    bool hasScanTask() const { return scanTask_.has_value(); }

    // ---- Selection and playhead ----------------------------------------------------------

    /// Moves the playhead (within the movie) and decodes the frame there; while a decode
    /// runs only the newest waiting time is decoded next.
    void seek(double seconds);
    /// Pauses the audition, selects the finding, opens its pane (and its safe-zone
    /// overlay) and seeks to its start.
    void selectIssue(const QCIssue& issue);
    /// Seeks by `frames` frame durations.
    void stepFrames(std::int64_t frames);
    /// Auditions 2 s around the given finding, else the selected one, else the playhead.
    void auditionSelectedOrCurrentIssue(const std::optional<QCIssue>& issue = std::nullopt);

    // ---- Fixes -------------------------------------------------------------------------------

    /// Recomputes simulatedQuickTimeImage from currentFrameImage.
    void refreshSimulatedGammaFrame();
    /// Rewrites the loaded movie's colour tags to gammaPatchTarget (in place or in a copy).
    void applyLosslessGammaFix(bool inPlace);
    /// Writes the tags from before the last fix back into the file it patched; nothing
    /// while another movie's report is shown.
    void undoLastGammaFix();
    /// Writes a loudness-fixed copy of the loaded movie beside it.
    void applyLosslessVideoAudioFix();
    /// Shows the patched file of the movie shown (else that movie) in the file manager.
    void revealPatchedFileInFinder();
    /// Opens the patched file of the movie shown (else that movie) with the default application.
    void openPatchedFileInQuickTime();
    /// Shows `file` selected in the file manager (the loudness fixer's copy, for one).
    void revealFileInFinder(const std::filesystem::path& file);

    // ---- Exports -----------------------------------------------------------------------------

    /// Save dialog, then the report's markers in `format`; toast and reveal.
    void exportMarkers(MarkerExportFormat format);
    /// Save dialog, then the PDF certificate with the configured agency and operator; toast and open.
    void exportPDFCertificate();

    // ---- Watch folders -------------------------------------------------------------------------

    /// Folder dialog, then the watch service watches the chosen folder and the settings
    /// are saved; a cancelled dialog changes nothing.
    void pickWatchFolder();
    /// Opens a file of a watch-folder job (its certificate) with the default application.
    void openWatchFolderFile(const std::filesystem::path& file);
    /// Shows a report of the watch folders in the QC inspector as any report is shown (see
    /// showReport) and moves the playhead to its first finding (0 without findings).
    void inspectReport(const ScanReport& report);

    // ---- Revision diff -----------------------------------------------------------------------

    /// Open dialog for version A (true) or B (false).
    void pickDiffFile(bool isVersionA);
    /// Writes the demo pair into a private temporary folder and compares it.
    void runDemoRevisionDiff();
    /// Compares diffURLA with diffURLB.
    void runRevisionDiff();
    /// Decodes both versions' frames at `seconds` and their heatmap; only the newest
    /// request's result is shown.
    void seekDiff(double seconds);

signals:
    void configChanged();
    void reportChanged();
    void recentReportsChanged();
    void isScanningChanged();
    void progressChanged();
    void monitorModeChanged();
    void selectedIssueChanged();
    void layerFilterChanged();
    void searchQueryChanged();
    void currentTimeSecondsChanged();
    void currentFrameImageChanged();
    void simulatedQuickTimeImageChanged();
    void gammaSplitPositionChanged();
    void gammaPatchTargetChanged();
    void lastGammaPatchResultChanged();
    void isPatchingGammaChanged();
    void previewBeforeAfterWashoutChanged();
    void isFixingAudioChanged();
    void fixInvertedPhaseEnabledChanged();
    void lastAudioFixResultChanged();
    void activeSafeZoneOverlayChanged();
    void diffURLAChanged();
    void diffURLBChanged();
    void diffReportChanged();
    void isDiffingChanged();
    void diffProgressChanged();
    void diffStatusChanged();
    void diffFrameAChanged();
    void diffFrameBChanged();
    void diffHeatmapChanged();
    void diffSplitPositionChanged();
    void showDiffHeatmapChanged();
    void showClientDictionarySheetChanged();
    void toastMessageChanged();
    void errorMessageChanged();

private:
    struct ScanTask {
        std::stop_source stop;
        std::uint64_t generation = 0;
    };
    struct BatchRun;

    void restoreSettings(const SettingsStore::PersistedState& saved);
    void wireAudition();
    /// Posts `job` to the GUI thread; it runs only while this view model exists.
    template <class Job>
    void postToMain(Job job);

    std::uint64_t beginSingleScan();
    // The state every single scan starts from: scanning, result boxes and selection
    // cleared, and, with `clearAlert`, no error.
    void showScanStarting(const ScanProgress& progress, bool clearAlert = true);
    /// Starts a single-file scan; false when the movie was refused.
    bool startSingleScan(const std::filesystem::path& url, bool clearAlert);
    /// Starts the next movie waiting from scanVideos(), if any.
    void scanNextWaitingMovie();
    void startScanPipeline(const std::filesystem::path& url, std::uint64_t generation, std::stop_source stop);
    void finishScan(std::uint64_t generation, std::optional<ScanReport> report, std::optional<QString> failure);
    void endSingleScan(std::uint64_t generation, std::optional<QString> failure);
    void reloadShownMovie();
    /// Puts `report` on screen in place of the report shown. The fix results, the
    /// selection and the still frame belong to the movie shown so far and go; the report's
    /// movie is loaded into the player, and its frames are decoded afresh (cached frames
    /// of an earlier file at that location are dropped first). The caller moves the
    /// playhead, which decodes the new still frame.
    void showReport(ScanReport report);
    void scanNextBatchMovie(std::shared_ptr<BatchRun> batch);
    void updateScanningFlag();

    void startNextFrameDecode();
    /// Whether a colour-tag fix result was made for the movie shown (or nothing is shown).
    bool fixIsOfShownMovie(const GammaPatchResult& fix) const;
    std::optional<std::filesystem::path> fileToShow() const;
    std::filesystem::path privateDemoFolder(std::optional<std::filesystem::path>& folder, const char* prefix);

    // Dependencies.
    ViewModelEngines engines_;
    FileDialogRunner runFileDialog_;
    ToastTimer toastTimer_;
    std::shared_ptr<DesktopServices> desktop_;

    // Published fields.
    ScanConfiguration config_;
    std::optional<ScanReport> report_;
    std::vector<ScanReport> recentReports_;
    bool isScanning_ = false;
    ScanProgress progress_{"Ready", 0, 0, 0, 0};
    WorkspaceMonitorMode monitorMode_ = WorkspaceMonitorMode::qcInspector;
    std::optional<QCIssue> selectedIssue_;
    std::optional<QCLayer> layerFilter_;
    QString searchQuery_;
    double currentTimeSeconds_ = 0;
    QImage currentFrameImage_;
    ImageRef currentFrameRef_;
    QImage simulatedQuickTimeImage_;
    ImageRef simulatedQuickTimeRef_;
    double gammaSplitPosition_ = 0.5;
    GammaPatchTarget gammaPatchTarget_ = GammaPatchTarget::rec709QuickTime;
    std::optional<GammaPatchResult> lastGammaPatchResult_;
    bool isPatchingGamma_ = false;
    bool previewBeforeAfterWashout_ = false;
    bool isFixingAudio_ = false;
    bool fixInvertedPhaseEnabled_ = true;
    std::optional<AudioFixResult> lastAudioFixResult_;
    SafeZonePlatform activeSafeZoneOverlay_ = SafeZonePlatform::none;
    std::optional<std::filesystem::path> diffURLA_;
    std::optional<std::filesystem::path> diffURLB_;
    std::optional<RevisionDiffReport> diffReport_;
    bool isDiffing_ = false;
    double diffProgress_ = 0;
    QString diffStatus_;
    QImage diffFrameA_;
    ImageRef diffFrameARef_;
    QImage diffFrameB_;
    ImageRef diffFrameBRef_;
    QImage diffHeatmap_;
    ImageRef diffHeatmapRef_;
    double diffSplitPosition_ = 0.5;
    bool showDiffHeatmap_ = false;
    bool showClientDictionarySheet_ = false;
    std::optional<QString> toastMessage_;
    std::optional<QString> errorMessage_;

    // Owned objects.
    WatchFolderService* watchFolder_ = nullptr;
    AuditionPlayerController* audition_ = nullptr;
    MenuBarDropController* menuBar_ = nullptr;

    // Private state.
    std::optional<ScanTask> scanTask_;
    /// Bumped by every single-file or demo scan; a result of an older one is dropped.
    std::uint64_t scanGeneration_ = 0;
    bool singleScanRunning_ = false;
    /// The fraction the single-file or demo scan has shown so far.
    double singleScanFraction_ = 0;
    /// Movies of scanVideos() not started yet.
    std::deque<std::filesystem::path> waitingMovies_;
    int batchesRunning_ = 0;
    bool isDecodingSeek_ = false;
    std::optional<double> pendingSeekSeconds_;
    /// Bumped by showReport(); a frame decoded for a report shown before is not shown.
    std::uint64_t shownReportGeneration_ = 0;
    /// The movie whose cached frames the next frame decode drops first.
    std::optional<std::filesystem::path> framesToDrop_;
    /// Bumped by every seekDiff(); only the newest request's frames are shown.
    std::uint64_t diffSeekGeneration_ = 0;
    /// The alert of the settings save that failed, until a save succeeds again.
    std::optional<QString> settingsSaveAlert_;
    std::optional<std::filesystem::path> demoFolder_;
    std::optional<std::filesystem::path> diffDemoFolder_;
    bool shutDown_ = false;

    // Last: the work is joined before the fields it reports to go away, and the inbox
    // outlives the threads that post to it.
    MainThreadInbox* inbox_ = nullptr;
    BackgroundWork work_;
};

}  // namespace lumivane
