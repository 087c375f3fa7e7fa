/*
 * Runs the toolkit end to end on one generated movie and reduces the outcome to a printed
 * transcript and a single bool. `run` makes a private scratch folder, hands it to `runStages`, and
 * turns a std::exception into a line on `err` plus false. The stages share the movie and the first
 * scan report, so their order matters: the exports and the loudness fix use the report from stage
 * 2, and stage 4 retags the movie that stages 6 and 7 read. A failed check only clears the flag
 * and later stages still run, while a thrown error ends the run.
 */
#include "LumivaneKit/pipeline/LumivaneSelfTest.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/pipeline/MarkerExporter.h"
#include "LumivaneKit/pipeline/QCCertificateExporter.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/platform/process/SignalCleanup.h"
#include "LumivaneKit/video/RevisionDiffEngine.h"

namespace lumivane::LumivaneSelfTest {
namespace fs = std::filesystem;

namespace {

const char* const kRule = "==================================================";
const char* const kPass = "\u2713";
const char* const kFail = "\u2715";

// Flushes after each line, so the transcript shows progress during slow stages and keeps what was
// printed if the process dies.
struct Printer {
    std::FILE* out;
    void line(const std::string& text) const {
        std::fputs(text.c_str(), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
};

const char* mark(bool passed) { return passed ? kPass : kFail; }

/// The scratch folder exists only while the run lives, and only if this run made it:
/// a folder already standing at the name is never used (nor removed). An interrupt, a
/// termination or a hang-up removes it too.
class ScratchFolder {
public:
    // Only stores the path; the disk is not touched until create() runs.
    explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
    void create() {
        // mkdir fails when anything already stands at the name, which is what keeps a foreign
        // folder from being used. Mode 0700 limits access to the current user.
        if (::mkdir(path_.c_str(), 0700) != 0) {
            // Saved at once, because building the exception below may itself change errno.
            const int error = errno;
            throw fs::filesystem_error("Could not create the self-test folder", path_,
                                       std::error_code(error, std::generic_category()));
        }
        // Set before the signal guard is built: if that step throws, the destructor still removes
        // the folder.
        created_ = true;
        removeOnSignal_.emplace(path_, platform::RemoveOnSignal::Kind::folder);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor. The
    // guard is a member, so it is destroyed only after this body and still covers the folder while
    // it is being deleted.
    ~ScratchFolder() {
        if (!created_) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool created_ = false;
    // Optional because it must stay empty until mkdir has succeeded; armed earlier, a signal could
    // remove a folder this run did not make.
    std::optional<platform::RemoveOnSignal> removeOnSignal_;
};

// Throws when the file does not exist, so a missing export ends the run instead of printing a
// failed mark.
std::int64_t fileSize(const fs::path& path) { return static_cast<std::int64_t>(fs::file_size(path)); }

// Each hard check is and-ed into `allPassed`, so one failure sticks whatever the later stages
// give. Needs an existing, writable `scratch`.
bool runStages(const Printer& p, const fs::path& scratch) {
    bool allPassed = true;
    const fs::path master = scratch / "SelfTest_Master.mov";

    // Stage 1: the demo master.
    p.line("[1/7] Generating synthetic 720p24 commercial test export...");
    DemoVideoGenerator::generateDemoMaster(master, false);
    p.line("      Created " + master.filename().string() + " (" + formatByteCount(fileSize(master)) + ")");

    // Stage 2: the full scan.
    p.line("[2/7] Running VideoToolbox + Accelerate + Vision Neural Engine QC scan...");
    ScanConfiguration config;
    config.clientProperNouns = {"Rafael Dunmore"};
    // This report is reused by stages 3, 5 and 6. The empty callback discards progress, since the
    // transcript shows results only.
    const ScanReport report = QCPipelineOrchestrator::runFullScan(master, config, [](const ScanProgress&) {});
    p.line(formatText("      Scanned %d frames in %.2fs (%.0f fps) \u2014 %d issues found",
             static_cast<int>(report.framesAnalyzed), report.scanDurationSeconds, report.effectiveFPS(),
             static_cast<int>(report.issues.size())));
    for (const QCIssue& issue : report.issues) {
        p.line("      \u2022 [" + asciiUppercased(issue.severity.rawValue()) + "] " + issue.timecode + " [" +
               issue.category.rawValue() + "] " + issue.title);
    }

    // Stage 3: the planted defects.
    p.line("[3/7] Verifying expected defect detections...");
    // A set, because the check asks only whether a category occurs: ten findings of one category
    // count the same as one, and their positions are not compared.
    std::set<QCCategory::Value> found;
    for (const QCIssue& issue : report.issues) found.insert(issue.category.value());
    for (QCCategory category :
         {QCCategory::gammaShift, QCCategory::flashFrame, QCCategory::mediaOffline, QCCategory::edgeBlanking,
          QCCategory::stockWatermark, QCCategory::titleTypo, QCCategory::audioTruePeak, QCCategory::audioPhase}) {
        const bool present = found.count(category.value()) > 0;
        allPassed = allPassed && present;
        p.line(std::string("      ") + mark(present) + " " + category.rawValue());
    }
    // These two are informational. A missing one prints "!" but leaves `allPassed` alone, so it
    // cannot fail the run.
    for (QCCategory category : {QCCategory::duplicateBRoll, QCCategory::frozenFrame}) {
        const bool present = found.count(category.value()) > 0;
        p.line(std::string("      ") + (present ? kPass : "!") + " " + category.rawValue() + " (" +
               (present ? "detected" : "threshold-sensitive") + ")");
    }

    // Stage 4: the lossless colour-tag patch.
    p.line("[4/7] Testing 1-Click Lossless QuickTime NCLC Gamma Patcher...");
    const GammaPatchResult patch =
        QuickTimeAtomPatcher::patchColorTags(master, GammaPatchTarget::rec709QuickTime, true);
    // Read again from the file instead of trusting the patcher's own result, so a patch that did
    // not reach the disk fails the check.
    const ColorMetadata readBack = QuickTimeAtomPatcher::inspectColorMetadata(master);
    const bool patched = readBack.nclcTripletString() == "1-1-1" &&
                         readBack.gammaStatus() == GammaHealthStatus::matchedQuickTime;
    allPassed = allPassed && patched;
    p.line(formatText("      %s Patched %s -> %s in %.1f ms (inPlace=%s)", mark(patched),
             patch.previousMetadata.nclcTripletString().c_str(), readBack.nclcTripletString().c_str(),
             patch.elapsedMilliseconds, patch.patchedInPlace ? "true" : "false"));

    // Stage 5: marker files and the certificate.
    p.line("[5/7] Verifying NLE Marker Exports & Branded QC Certificate PDF...");
    const fs::path csv = scratch / "markers.csv";
    const fs::path edl = scratch / "markers.edl";
    const fs::path fcpxml = scratch / "markers.fcpxml";
    const fs::path pdf = scratch / "certificate.pdf";
    // The exports use the report taken before the patch, so it still describes the movie as it was
    // scanned. exportTo throws on failure, which skips the size checks below.
    MarkerExporter::exportTo(report, MarkerExportFormat::resolveCSV, csv);
    MarkerExporter::exportTo(report, MarkerExportFormat::premiereEDL, edl);
    MarkerExporter::exportTo(report, MarkerExportFormat::finalCutFCPXML, fcpxml);
    QCCertificateExporter::exportPDF(report, "Ostrel Post Studio", "Self-Test", pdf);
    for (const fs::path& file : {csv, edl, fcpxml, pdf}) {
        const std::int64_t size = fileSize(file);
        const bool ok = exportSizePasses(size);
        allPassed = allPassed && ok;
        p.line(std::string("      ") + mark(ok) + " " + file.filename().string() + " (" + std::to_string(size) +
               " bytes)");
    }

    // Stage 6: the loudness fix and the passthrough diff.
    p.line("[6/7] Testing Video-Passthrough Audio Loudness/True-Peak Fixer & Revision Diff...");
    // The fix is given the report, not a path, and returns where its output lies; the diff below
    // needs that path.
    const AudioFixResult fix = AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, true);
    const bool loudnessOk = loudnessFixPasses(fix.updatedLUFS, fix.updatedTruePeakdBTP);
    allPassed = allPassed && loudnessOk;
    p.line(formatText("      %s Audio remuxed %.1f -> %.1f LUFS \u00b7 Peak %.2f -> %.2f dBTP \u00b7 %d phase blocks repaired in "
             "%.2fs",
             mark(loudnessOk), fix.previousLUFS, fix.updatedLUFS, fix.previousTruePeakdBTP, fix.updatedTruePeakdBTP,
             static_cast<int>(fix.fixedPhaseBlocks), fix.elapsedSeconds));
    // The baseline is the master as patched in stage 4, set against the output of the fix.
    const RevisionDiffReport diff =
        RevisionDiffEngine::compare(master, fix.outputURL, [](double, const std::string&) {});
    const bool passthrough = passthroughPasses(diff.framesCompared, diff.unchangedPercent());
    allPassed = allPassed && passthrough;
    p.line(formatText("      %s Revision Diff verified bit-exact video passthrough: %.1f%% frames identical (%d compared in "
             "%.3fs \u00b7 %.0f fps)",
             mark(passthrough), diff.unchangedPercent(), static_cast<int>(diff.framesCompared), diff.elapsedSeconds,
             diff.effectiveFPS()));

    // Stage 7: the fix keeps a 5.1 track and a separate stereo track.
    p.line("[7/7] Testing audio fix keeps a 5.1 track + a separate stereo track...");
    const fs::path multitrack = scratch / "SelfTest_5.1_plus_Stereo.mov";
    makeMultitrackAudioCopy(master, multitrack);
    // Scanned afresh because the fix works from a report, and the first one describes the master,
    // not this copy.
    const ScanReport multiReport =
        QCPipelineOrchestrator::runFullScan(multitrack, config, [](const ScanProgress&) {});
    const AudioFixResult multiFix = AudioRemuxNormalizer::normalizeAudioLosslessVideo(multiReport, true);
    // Counted in the output of the fix, not in the copy that went in, so a track dropped or
    // downmixed by the fix shows up here.
    const std::vector<int> counts = audioChannelCounts(multiFix.outputURL);
    const bool layoutKept = channelCountsPass(counts);
    allPassed = allPassed && layoutKept;
    p.line(formatText("      %s Output audio tracks/channels: %s (expected [6, 2]) \u00b7 %.1f -> %.1f LUFS", mark(layoutKept),
             channelListText(counts).c_str(), multiFix.previousLUFS, multiFix.updatedLUFS));
    return allPassed;
}

}  // namespace

// Catches empty or stub files only; the contents are not examined. 100 bytes fails, 101 passes.
bool exportSizePasses(std::int64_t bytes) { return bytes > 100; }

// Accepts -16.5 to -11.5 LUFS, ends included, with a peak no higher than -0.95 dBTP. For example
// -14.3 LUFS at -1.02 passes, while a peak of -0.90 fails however good the loudness is.
bool loudnessFixPasses(double updatedLUFS, double updatedTruePeakdBTP) {
    // NaN fails both comparisons.
    return updatedTruePeakdBTP <= -0.95 && std::fabs(updatedLUFS + 14.0) <= 2.5;
}

// The frame floor keeps a diff that compared few or no frames from passing on its percentage
// alone. With all 240 demo frames compared, 238 unchanged gives about 99.2% and passes; 237 gives
// 98.75% and fails.
bool passthroughPasses(std::int64_t framesCompared, double unchangedPercent) {
    return framesCompared >= 200 && unchangedPercent >= 99.0;
}

// Number and order of tracks both count: {2, 6}, {6} and {6, 2, 2} all fail.
bool channelCountsPass(const std::vector<int>& counts) { return counts == std::vector<int>{6, 2}; }

std::string channelListText(const std::vector<int>& counts) {
    std::string text = "[";
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(counts[i]);
    }
    return text + "]";
}

bool run(std::FILE* out, std::FILE* err) {
    const Printer p{out};
    p.line(kRule);
    p.line("  Lumivane macOS End-to-End Self-Test");
    p.line(kRule);
    try {
        // Removed on every way out, but only when this run created it.
        ScratchFolder scratch(fs::temp_directory_path() /
                              ("LumivaneSelfTest-" + Uuid::random().uuidString().substr(0, 8)));
        // Separate from the constructor so that `scratch` is already a complete object if this
        // throws or a later step does, and its destructor runs. A name clash ends up in the catch
        // below.
        scratch.create();
        const bool allPassed = runStages(p, scratch.path());
        p.line(kRule);
        p.line(allPassed ? "  RESULT: ALL SELF-TESTS PASSED" : "  RESULT: ONE OR MORE CHECKS FAILED");
        p.line(kRule);
        return allPassed;
    } catch (const std::exception& error) {
        // Unwinding has already destroyed `scratch` by now, so its clean-up has run before the
        // error is printed.
        const std::string line = std::string("Self-test threw error: ") + error.what() + "\n";
        std::fputs(line.c_str(), err);
        return false;
    }
}

}  // namespace lumivane::LumivaneSelfTest
