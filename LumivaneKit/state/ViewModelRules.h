#pragma once
// The view model's rules that need no state: which pane a finding opens, which finding a
// finished scan shows, the findings filter, the batch folder's movie list, and every
// text the view model publishes. Numbers in texts are written with a full stop whatever
// the user's locale.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/SafeZone.h"
#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/pipeline/MarkerExportFormat.h"
#include "LumivaneKit/state/WorkspaceMonitorMode.h"

namespace lumivane::ViewModelRules {

// Selection and playhead ----------------------------------------------------------------

/// Audio findings open the audio scope, the colour-tag finding the gamma simulator,
/// everything else the QC inspector.
WorkspaceMonitorMode monitorModeFor(QCCategory category);

/// The overlay a safe-zone finding turns on: the configured platform, or for
/// "Auto (Match Aspect)" the one the movie's shape calls for.
SafeZonePlatform safeZoneOverlayFor(SafeZonePlatform configured, std::int64_t width, std::int64_t height);

/// The finding a finished scan selects: the first that is not the colour-tag finding,
/// else the first; nothing for a report without findings.
std::optional<QCIssue> findingToShow(const ScanReport& report);

/// Where a report without findings puts the playhead: a quarter of the movie, at most 1 s.
double quietReportPlayhead(double durationSeconds);

/// The playhead for a requested time: within 0 and the duration.
double clampPlayhead(double seconds, double durationSeconds);

/// The time `frames` frames away from `seconds` (a rate below 1 counts as 1).
double steppedTime(double seconds, std::int64_t frames, double frameRate);

/// "±2s · " and the finding's title, or "±2s Preview" around the playhead.
QString auditionLabel(const QCIssue* finding);

// Reports --------------------------------------------------------------------------------

/// Puts `report` at the front of the newest-first list, dropping every other report of
/// the same movie; with `trim`, the list then keeps at most 12 entries.
void insertRecentReport(std::vector<ScanReport>& recent, ScanReport report, bool trim);

inline constexpr std::size_t kRecentReportLimit = 12;

/// The findings the rail lists: the report's in order, of the chosen layer, whose title,
/// detail, timecode and category title contain the trimmed query (ignoring case).
std::vector<QCIssue> filterIssues(const std::optional<ScanReport>& report, const std::optional<QCLayer>& layer,
                                  const QString& query);

// Batch folder scan ----------------------------------------------------------------------

/// The folder's .mov, .mp4 and .m4v entries (any letter case, hidden ones too), sorted by
/// name as plain texts (by code point after canonical normalisation, so capitals come
/// first and digits are not read as numbers). Nothing when the folder cannot be listed.
std::optional<std::vector<std::filesystem::path>> batchMovies(const std::filesystem::path& folder);

/// "Batch scanning 2/5: clip.mov..." for index 1 of 5.
QString batchProgressText(std::size_t index, std::size_t count, const std::filesystem::path& movie);
/// index / count, within 0 and 1.
double batchProgressFraction(std::size_t index, std::size_t count);
/// "Batch scan complete: 3 passed, 1 with alerts."
QString batchCompleteToast(int passed, int withAlerts);
/// "No .mov/.mp4 files found in <folder name>."
QString noMoviesToast(const std::filesystem::path& folder);
/// Whether a report counts as "with alerts": any critical or warning finding.
bool hasAlerts(const ScanReport& report);

// Fixes ----------------------------------------------------------------------------------

/// A patch's duration: one decimal below 1 ms ("0.4 ms"), none from there ("13 ms").
QString patchDurationText(double milliseconds);
/// "✅ Done! Updated in-place (1-2-1 → 1-1-1) in 0.4 ms · Lossless, no re-encode needed."
/// or "✅ Done! Saved <copy name> (…".
QString gammaFixToast(bool inPlace, const GammaPatchResult& result);
/// "↩ Restored original NCLC tag (1-2-1) in 0.3 ms."
QString gammaUndoToast(const GammaPatchResult& result);
/// "✅ Audio Normalized (-20.1 → -14.0 LUFS · -1.20 dBTP) in 2.3s — Video Bit-Exact Passthrough!"
QString audioFixToast(const AudioFixResult& result);
/// The colour-tag finding an undo puts back: the scan's finding for the tags, with the
/// window's own suggested fix.
QCIssue restoredColorTagFinding(const ColorMetadata& restored);
inline constexpr const char* kRestoredFindingSuggestedFix =
    "Click 'Fix Mac Gamma (0.1s)' to rewrite the container colr/nclc/gama atoms losslessly.";

// Exports --------------------------------------------------------------------------------

/// "<base name>_Lumivane_Markers.<extension>" (Spot.final.mov → Spot.final_Lumivane_Markers.csv).
/// Both suggested names are shortened as fittedFileName does when a long movie name would
/// make them too long for the file system.
QString suggestedMarkerFileName(const std::filesystem::path& movie, MarkerExportFormat format);
/// "<base name>_QC_Certificate.pdf".
QString suggestedCertificateFileName(const std::filesystem::path& movie);
/// "Exported 7 timeline markers to Spot_Lumivane_Markers.csv"
QString markerExportToast(std::size_t findingCount, const std::filesystem::path& destination);
/// "Exported Branded QC Certificate: Spot_QC_Certificate.pdf"
QString certificateExportToast(const std::filesystem::path& destination);

}  // namespace lumivane::ViewModelRules
