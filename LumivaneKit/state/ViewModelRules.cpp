/*
 * Works out what the window selects, lists and says from findings, reports and paths, in free
 * functions that keep nothing between calls. insertRecentReport changes the list it is given; the
 * others hand back a new value. batchMovies reads a folder, and the batch texts below it take a
 * zero-based position in such a list. The toast functions format results that the engines have
 * already produced, so they need a finished fix or export.
 */
#include "LumivaneKit/state/ViewModelRules.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/pipeline/QCPipelineStages.h"

namespace lumivane::ViewModelRules {

namespace fs = std::filesystem;

namespace {

// File names are raw bytes on Linux, so they are decoded as Qt does for file names, not assumed to
// be UTF-8 as in utf8().
QString fileName(const fs::path& path) { return QFile::decodeName(path.filename().c_str()); }

QString utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

WorkspaceMonitorMode monitorModeFor(QCCategory category) {
    // Tested before the layer, so this category opens the simulator whatever layer it belongs to.
    if (category == QCCategory::gammaShift) return WorkspaceMonitorMode::gammaSimulator;
    if (category.layer() == QCLayer::audio) return WorkspaceMonitorMode::audioScope;
    return WorkspaceMonitorMode::qcInspector;
}

SafeZonePlatform safeZoneOverlayFor(SafeZonePlatform configured, std::int64_t width, std::int64_t height) {
    return configured.resolved(width, height);
}

std::optional<QCIssue> findingToShow(const ScanReport& report) {
    if (report.issues.empty()) return std::nullopt;
    const auto it = std::find_if(report.issues.begin(), report.issues.end(),
                                 [](const QCIssue& issue) { return issue.category != QCCategory::gammaShift; });
    // The fallback is reached when the report holds nothing but gammaShift findings.
    return it != report.issues.end() ? *it : report.issues.front();
}

// A 2 s movie gives 0.5 s; from 4 s upwards the result stays at 1 s.
double quietReportPlayhead(double durationSeconds) { return std::min(durationSeconds / 4.0, 1.0); }

// The argument order matters for NaN: std::min and std::max return their first argument when the
// comparison is false, so min passes the NaN on and max answers 0.0. With max's arguments swapped,
// NaN would come out. A negative duration also gives 0.
double clampPlayhead(double seconds, double durationSeconds) {
    // A NaN request lands on 0.
    return std::max(0.0, std::min(seconds, durationSeconds));
}

// Negative frame counts step back: -12 frames at 24 fps from 2 s gives 1.5 s. The result is not
// limited to the movie, which is clampPlayhead's part. The floor of 1 keeps a rate of 0 from
// dividing by zero.
double steppedTime(double seconds, std::int64_t frames, double frameRate) {
    const double fps = std::max(frameRate, 1.0);
    return seconds + static_cast<double>(frames) / fps;
}

QString auditionLabel(const QCIssue* finding) {
    if (finding == nullptr) return QStringLiteral("±2s Preview");
    return QStringLiteral("±2s · ") + utf8(finding->title);
}

void insertRecentReport(std::vector<ScanReport>& recent, ScanReport report, bool trim) {
    const fs::path url = report.mediaInfo.url;
    // Removing the older report before inserting means that a rescan in a full list pushes no
    // other movie out: 12 entries become 11, then 12 again. A new movie makes 13, and the oldest
    // is dropped.
    std::erase_if(recent, [&](const ScanReport& r) { return r.mediaInfo.url == url; });
    recent.insert(recent.begin(), std::move(report));
    if (trim && recent.size() > kRecentReportLimit) recent.pop_back();
}

std::vector<QCIssue> filterIssues(const std::optional<ScanReport>& report, const std::optional<QCLayer>& layer,
                                  const QString& query) {
    std::vector<QCIssue> kept;
    if (!report) return kept;
    const QString q = query.trimmed().toLower();
    for (const QCIssue& issue : report->issues) {
        if (layer && issue.category.layer() != *layer) continue;
        if (!q.isEmpty()) {
            // The fields are searched as one text joined by spaces, so a query can match across
            // the end of one and the start of the next: "level peak" finds the title "Low level"
            // followed by the detail "Peak high".
            const QString text = utf8(issue.title + " " + issue.detail + " " + issue.timecode + " " +
                                      issue.category.rawValue())
                                     .toLower();
            if (!text.contains(q)) continue;
        }
        kept.push_back(issue);
    }
    return kept;
}

std::optional<std::vector<fs::path>> batchMovies(const fs::path& folder) {
    std::error_code error;
    // With the error code, a folder that cannot be opened gives nothing instead of an exception. A
    // folder without movies gives an empty list, so a caller can tell the two apart.
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    // The key serves the sorting alone. The path is kept exactly as the folder gave it, since a
    // normalised name might not match the bytes on disk.
    struct Entry {
        std::string key;
        fs::path path;
    };
    std::vector<Entry> movies;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        const fs::path& path = it->path();
        const std::string extension = lowercasedExtension(path);
        if (extension != "mov" && extension != "mp4" && extension != "m4v") continue;
        // Decomposing gives "é" the same key whether it is stored as one code point or as "e" with
        // a combining accent.
        const QString name = fileName(path).normalized(QString::NormalizationForm_D);
        // UTF-8 bytes order like the code points they encode.
        movies.push_back({name.toStdString(), path});
    }
    // "Z.mov" comes before "a.mov", and "clip10.mov" before "clip2.mov". Names with equal keys
    // stay in the order the folder listed them.
    std::stable_sort(movies.begin(), movies.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::vector<fs::path> sorted;
    sorted.reserve(movies.size());
    for (Entry& entry : movies) sorted.push_back(std::move(entry.path));
    return sorted;
}

QString batchProgressText(std::size_t index, std::size_t count, const fs::path& movie) {
    // The name is filled in last, so a "%1" or "%2" inside it is not taken for a placeholder.
    return QStringLiteral("Batch scanning %1/%2: %3...").arg(index + 1).arg(count).arg(fileName(movie));
}

// Counts the movies before this one, so the first of 5 shows 0 and the last 0.8; 1 is reached when
// index equals count.
double batchProgressFraction(std::size_t index, std::size_t count) {
    if (count == 0) return 0;
    return std::clamp(static_cast<double>(index) / static_cast<double>(count), 0.0, 1.0);
}

QString batchCompleteToast(int passed, int withAlerts) {
    return QStringLiteral("Batch scan complete: %1 passed, %2 with alerts.").arg(passed).arg(withAlerts);
}

QString noMoviesToast(const fs::path& folder) {
    // A path ending in a slash has no file name of its own: for "/media/day1/" the parent path is
    // "/media/day1", which yields "day1".
    const fs::path name = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
    return QStringLiteral("No .mov/.mp4 files found in ") + QFile::decodeName(name.c_str()) + QStringLiteral(".");
}

bool hasAlerts(const ScanReport& report) { return report.criticalCount() >= 1 || report.warningCount() >= 1; }

QString patchDurationText(double milliseconds) {
    // The form is chosen before rounding, so 0.96 reads "1.0 ms" and 1.4 reads "1 ms".
    return milliseconds < 1 ? QString::asprintf("%.1f ms", milliseconds) : QString::asprintf("%.0f ms", milliseconds);
}

QString gammaFixToast(bool inPlace, const GammaPatchResult& result) {
    const QString mode = inPlace ? QStringLiteral("Updated in-place") : QStringLiteral("Saved ") + fileName(result.outputURL);
    return QStringLiteral("✅ Done! ") + mode + QStringLiteral(" (") + utf8(result.previousMetadata.nclcTripletString()) +
           QStringLiteral(" → ") + utf8(result.updatedMetadata.nclcTripletString()) + QStringLiteral(") in ") +
           patchDurationText(result.elapsedMilliseconds) + QStringLiteral(" · Lossless, no re-encode needed.");
}

QString gammaUndoToast(const GammaPatchResult& result) {
    // The updated metadata of a restore holds the tags that were put back. The time keeps one
    // decimal at any length, unlike patchDurationText: 12.34 reads "12.3 ms".
    return QStringLiteral("↩ Restored original NCLC tag (") + utf8(result.updatedMetadata.nclcTripletString()) +
           QStringLiteral(") in ") + QString::asprintf("%.1f ms", result.elapsedMilliseconds) + QStringLiteral(".");
}

QString audioFixToast(const AudioFixResult& result) {
    return QString::asprintf("✅ Audio Normalized (%.1f → %.1f LUFS · %.2f dBTP) in %.1fs — Video Bit-Exact Passthrough!",
                             result.previousLUFS, result.updatedLUFS, result.updatedTruePeakdBTP, result.elapsedSeconds);
}

QCIssue restoredColorTagFinding(const ColorMetadata& restored) {
    // Only called for tags at risk, for which the scan always has a finding.
    QCIssue finding = *QCPipelineOrchestrator::colorTagFinding(restored);
    // Only the suggested fix is replaced; the other fields stay as the pipeline filled them.
    finding.suggestedFix = kRestoredFindingSuggestedFix;
    return finding;
}

QString suggestedMarkerFileName(const fs::path& movie, MarkerExportFormat format) {
    const std::string name = fittedFileName(movie.stem().string(), "_Lumivane_Markers." + format.fileExtension());
    return QFile::decodeName(name.c_str());
}

QString suggestedCertificateFileName(const fs::path& movie) {
    return QFile::decodeName(fittedFileName(movie.stem().string(), "_QC_Certificate.pdf").c_str());
}

QString markerExportToast(std::size_t findingCount, const fs::path& destination) {
    return QStringLiteral("Exported %1 timeline markers to ").arg(findingCount) + fileName(destination);
}

QString certificateExportToast(const fs::path& destination) {
    return QStringLiteral("Exported Branded QC Certificate: ") + fileName(destination);
}

}  // namespace lumivane::ViewModelRules
