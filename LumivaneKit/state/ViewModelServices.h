#pragma once
// What the view model calls outside itself, each replaceable in tests: the engines, the
// file dialogs, the toast timer and the desktop (reveal a file, open it).

#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/Image.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanProgress.h"
#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/pipeline/MarkerExportFormat.h"
#include "LumivaneKit/state/AuditionEngine.h"
#include "LumivaneKit/video/RevisionDiffEngine.h"

namespace lumivane {

/// The engines the view model runs. Every member is called on a worker thread, except
/// the two exports, which run on the GUI thread. Defaults: the program's own engines.
struct ViewModelEngines {
    std::function<ScanReport(const std::filesystem::path&, const ScanConfiguration&, const ProgressCallback&,
                             std::stop_token)>
        runFullScan;
    std::function<void(const std::filesystem::path&, bool fixedRevision, std::stop_token)> generateDemoMaster;
    /// Drops cached decoders of one file (every file without one).
    std::function<void(const std::optional<std::filesystem::path>&)> invalidateFrames;
    std::function<ImageRef(const std::filesystem::path&, double seconds, bool exact)> extractFrame;
    std::function<std::pair<ImageRef, ImageRef>(const std::filesystem::path&, const std::filesystem::path&, double)>
        extractFramePair;
    std::function<ImageRef(const ImageRef&, const ColorMetadata&, bool forceSimulate)> simulateWashout;
    std::function<GammaPatchResult(const std::filesystem::path&, GammaPatchTarget, bool inPlace)> patchColorTags;
    std::function<GammaPatchResult(const std::filesystem::path&, const ColorMetadata&)> restoreColorTags;
    std::function<AudioFixResult(const ScanReport&, bool fixInvertedPhase, std::stop_token)> normalizeAudio;
    std::function<RevisionDiffReport(const std::filesystem::path&, const std::filesystem::path&,
                                     const RevisionDiffProgress&, std::stop_token)>
        compareRevisions;
    std::function<ImageRef(const ImageRef&, const ImageRef&)> makeDifferenceHeatmap;
    std::function<void(const ScanReport&, MarkerExportFormat, const std::filesystem::path&)> exportMarkers;
    std::function<void(const ScanReport&, const std::string& agencyName, const std::string& operatorName,
                       const std::filesystem::path&)>
        exportCertificate;

    static ViewModelEngines programDefaults();
};

/// One modal file dialog the view model asks for.
struct FileDialogRequest {
    enum class Kind { openFile, openFolder, saveFile };
    Kind kind = Kind::openFile;
    QString title;
    /// Name filters as QFileDialog takes them; empty: every file.
    QStringList nameFilters;
    /// Save dialogs: the proposed file name.
    QString suggestedName;
    /// Save dialogs: the extension added when the user types none ("pdf"), empty for none.
    QString defaultSuffix;
};

/// Runs a dialog modally; the chosen location, or nothing when cancelled. The default
/// uses Qt's own (non-native) QFileDialog.
using FileDialogRunner = std::function<std::optional<std::filesystem::path>(const FileDialogRequest&)>;
FileDialogRunner qtFileDialogRunner();

/// Calls `fire` once on the GUI thread after `delay`. The default is a single-shot QTimer.
using ToastTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

/// The desktop's file viewer and default applications. Never a shell.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    /// Shows the file selected in a file-manager window (the folder opened where the file
    /// manager cannot select).
    virtual void revealFile(const std::filesystem::path& file) = 0;
    /// Opens the file with the user's default application for it.
    virtual void openFile(const std::filesystem::path& file) = 0;
};

/// Everything a view model is built with; each member left empty takes the program's own.
struct ViewModelDependencies {
    ViewModelEngines engines = ViewModelEngines::programDefaults();
    FileDialogRunner runFileDialog;
    ToastTimer toastTimer;
    std::shared_ptr<DesktopServices> desktop;
    /// The audition player's playback engine.
    std::unique_ptr<AuditionEngine> auditionEngine;
    /// What the watch-folder service calls outside itself.
    WatchFolderServiceDependencies watchFolder;
};

}  // namespace lumivane
