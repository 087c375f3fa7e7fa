/*
 * Connects the view model's replaceable services to the program's real ones. programDefaults()
 * fills each engine slot with a small lambda that passes its arguments straight to a scanner,
 * patcher, extractor or exporter, so callers depend on the function types alone.
 * qtFileDialogRunner() turns a FileDialogRequest into a Qt dialog and its answer into a path.
 * Neither keeps state of its own, but the frame functions share one extractor.
 */
#include "LumivaneKit/state/ViewModelServices.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

#include "LumivaneKit/media/GammaSimulator.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/pipeline/MarkerExporter.h"
#include "LumivaneKit/pipeline/QCCertificateExporter.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/video/FrameExtractor.h"

namespace lumivane {

namespace fs = std::filesystem;

// The lambdas capture nothing, so the returned struct can be copied, kept for any time, or have
// single members replaced by a test. A member added to the struct needs an assignment here too,
// because calling an empty std::function throws std::bad_function_call.
ViewModelEngines ViewModelEngines::programDefaults() {
    ViewModelEngines e;
    e.runFullScan = [](const fs::path& url, const ScanConfiguration& config, const ProgressCallback& onProgress,
                       std::stop_token stop) {
        return QCPipelineOrchestrator::runFullScan(url, config, onProgress, std::move(stop));
    };
    e.generateDemoMaster = [](const fs::path& location, bool fixedRevision, std::stop_token stop) {
        DemoVideoGenerator::generateDemoMaster(location, fixedRevision, std::move(stop));
    };
    // This and the two extract functions below must use the same shared extractor; otherwise
    // dropping a file's decoders would not affect the ones that later extractions use.
    e.invalidateFrames = [](const std::optional<fs::path>& url) { FrameExtractor::shared().invalidate(url); };
    e.extractFrame = [](const fs::path& url, double seconds, bool exact) {
        return FrameExtractor::shared().extractFrame(url, seconds, exact);
    };
    e.extractFramePair = [](const fs::path& a, const fs::path& b, double seconds) {
        return FrameExtractor::shared().extractFramePair(a, b, seconds);
    };
    e.simulateWashout = [](const ImageRef& image, const ColorMetadata& metadata, bool force) {
        return GammaSimulator::simulateQuickTimeWashout(image, metadata, force);
    };
    e.patchColorTags = [](const fs::path& url, GammaPatchTarget target, bool inPlace) {
        return QuickTimeAtomPatcher::patchColorTags(url, target, inPlace);
    };
    e.restoreColorTags = [](const fs::path& url, const ColorMetadata& wanted) {
        return QuickTimeAtomPatcher::restoreColorTags(url, wanted);
    };
    e.normalizeAudio = [](const ScanReport& report, bool fixInvertedPhase, std::stop_token stop) {
        return AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, fixInvertedPhase, std::move(stop));
    };
    e.compareRevisions = [](const fs::path& a, const fs::path& b, const RevisionDiffProgress& onProgress,
                            std::stop_token stop) { return RevisionDiffEngine::compare(a, b, onProgress, std::move(stop)); };
    e.makeDifferenceHeatmap = [](const ImageRef& a, const ImageRef& b) {
        return RevisionDiffEngine::makeDifferenceHeatmap(a, b);
    };
    e.exportMarkers = [](const ScanReport& report, MarkerExportFormat format, const fs::path& destination) {
        MarkerExporter::exportTo(report, format, destination);
    };
    e.exportCertificate = [](const ScanReport& report, const std::string& agency, const std::string& operatorName,
                             const fs::path& destination) {
        QCCertificateExporter::exportPDF(report, agency, operatorName, destination);
    };
    return e;
}

FileDialogRunner qtFileDialogRunner() {
    return [](const FileDialogRequest& request) -> std::optional<fs::path> {
        // The parent is looked up on each call, so the dialog belongs to whichever window is
        // active at that moment.
        QFileDialog dialog(QApplication::activeWindow(), request.title);
        // Set ahead of the modes, names and filters below, because Qt wants this option chosen
        // before other dialog properties are changed.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        switch (request.kind) {
            case FileDialogRequest::Kind::openFile:
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setFileMode(QFileDialog::ExistingFile);
                break;
            case FileDialogRequest::Kind::openFolder:
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setFileMode(QFileDialog::Directory);
                dialog.setOption(QFileDialog::ShowDirsOnly, true);
                break;
            case FileDialogRequest::Kind::saveFile:
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setFileMode(QFileDialog::AnyFile);
                // With "pdf", a typed "Spot" comes back as "Spot.pdf", while a name that already
                // has an extension is left alone.
                if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
                if (!request.suggestedName.isEmpty()) dialog.selectFile(request.suggestedName);
                break;
        }
        if (!request.nameFilters.isEmpty()) dialog.setNameFilters(request.nameFilters);
        // exec() runs its own event loop, so timers and queued calls on the GUI thread still fire
        // while the dialog is open. State read before the call may have changed by the time it
        // returns.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        // An empty choice counts as cancelled, so a caller that gets a path never gets an empty
        // one.
        if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
        // The reverse of the decodeName() used for display: it gives back the file system's byte
        // form of the name.
        return fs::path(QFile::encodeName(chosen.first()).toStdString());
    };
}

}  // namespace lumivane
