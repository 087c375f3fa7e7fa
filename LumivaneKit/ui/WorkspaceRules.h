#pragma once
// The inspection workspace's texts and choices as pure functions: which strips a
// monitor mode shows, the ribbon's pill, details line and gamma chip, the
// playhead readout, the findings rail's caption, chips and card buttons, and the
// frame monitor's pills and transport faces. The views only show what these return.
// Numbers are written with a full stop whatever the user's locale.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/state/WorkspaceMonitorMode.h"

namespace lumivane::workspace {

// ---- Shell ----------------------------------------------------------------------------

/// The issue timeline sits under the QC inspector, the gamma simulator and the audio scope.
bool modeShowsTimeline(WorkspaceMonitorMode mode);
/// The playhead readout shows in every mode but the watch dashboard.
bool modeShowsReadout(WorkspaceMonitorMode mode);

// ---- Status ribbon --------------------------------------------------------------------

/// The face of a pill badge: text, colour and symbol name.
struct PillFace {
    QString text;
    QColor color;
    QString icon;
    friend bool operator==(const PillFace&, const PillFace&) = default;
};

/// "ACTION REQUIRED · 4 ALERTS" with any critical finding, "WARNINGS · 7 ALERTS" with any
/// warning (N counts every finding), else "QC PASSED · 0 ISSUES".
PillFace statusPill(const ScanReport& report);

/// Frames analysed per second of scanning, truncated; 0 when the scan took no time.
std::int64_t scanSpeed(const ScanReport& report);

/// "1080p (1920×1080) · 25.000 fps · H.264 · 12.3 MB · Scanned in 4.0s (600 fps)".
QString fileDetailsLine(const ScanReport& report);

/// The ribbon's gamma chip: a fix button for tags at risk or missing, else a pass pill.
struct GammaChip {
    bool offersFix = false;
    QString text;  // "Gamma Shift (1-2-1) · Fix Lossless" or "Gamma OK · 1-1-1"
    QString icon;  // "wand.and.stars" or "checkmark.circle.fill"
    friend bool operator==(const GammaChip&, const GammaChip&) = default;
};
GammaChip gammaChip(const ColorMetadata& tags);

/// "00:00:12:05  (F305)": non-drop-frame timecode of the playhead and its frame number.
QString playheadReadout(double seconds, double frameRate);

// ---- Issue timeline -------------------------------------------------------------------

inline constexpr const char* kTimelineHeading =
    "INTERACTIVE ISSUE TIMELINE — CLICK ANY MARKER TO JUMP TO EXACT FRAME";

/// "00:00:00:00  →  00:01:30:00": from the start to the strip's span (at least 0.1 s),
/// always with colons.
QString timelineRangeLabel(double durationSeconds, double frameRate);

/// A marker's tooltip: "00:00:04:12 · Flash Frame Detected".
QString markerTooltip(const QCIssue& issue);

// ---- Findings rail --------------------------------------------------------------------

/// "FLIGHT-CHECK FINDINGS (3)".
QString railCaption(std::size_t listedCount);

/// One filter chip: its title, the layer it sets (none: all layers) and whether it is the
/// current filter.
struct FilterChip {
    QString title;
    std::optional<QCLayer> layer;
    bool selected = false;
    friend bool operator==(const FilterChip&, const FilterChip&) = default;
};
/// "All (5)" then one chip per layer in declaration order, each counting the whole
/// report whatever the filter.
std::vector<FilterChip> filterChips(const ScanReport& report, const std::optional<QCLayer>& filter);

/// The marker export menu works while the report has any finding, whatever the filter.
bool markerMenuEnabled(const ScanReport& report);

/// Lines of detail a card shows: 2, or 6 on the selected card.
int detailLineLimit(bool selected);

/// The selected card's audition button: "Audition in iPhone Mono ±2s" in the warning
/// colour for phase cancellation, else "Audition ±2s" in the accent colour.
struct AuditionButtonFace {
    QString text;
    QColor tint;
    friend bool operator==(const AuditionButtonFace&, const AuditionButtonFace&) = default;
};
AuditionButtonFace auditionButtonFace(QCCategory category);

/// `text` as a decimal number when the whole of it reads as one and it is finite
/// ("12.480", "-3", "1e2"); nothing for empty text, spaces, a sign "+", trailing
/// characters, "inf" or "nan".
std::optional<double> parseWholeDecimal(const std::string& text);

/// The two jump buttons of a duplicate B-roll card.
struct DuplicateJumps {
    QString firstLabel;       // "1st Shot (00:00:02:10)"
    double firstSeconds = 0;  // the metadata's "firstSeconds"
    QString duplicateLabel;   // "Duplicate (00:00:08:05)"
    double duplicateSeconds = 0;
    friend bool operator==(const DuplicateJumps&, const DuplicateJumps&) = default;
};
/// The jumps of a duplicate B-roll finding whose metadata holds "firstTimecode" and a
/// "firstSeconds" that reads wholly as a number; nothing for any other finding.
std::optional<DuplicateJumps> duplicateJumps(const QCIssue& issue);

inline constexpr const char* kEmptyStateTitle = "Clear for Takeoff";
inline constexpr const char* kEmptyStateText =
    "No issues matched this filter. Your export looks ready for client delivery.";
inline constexpr const char* kExportNote =
    "Exports drop directly into DaVinci Resolve, Premiere Pro, Avid & Final Cut Pro.";

// ---- Frame monitor --------------------------------------------------------------------

/// The first playing pill: the audition's range label when there is one, else
/// "PLAYING (1x)", "PLAYING (-2x)", ... of the rate.
QString playingPillText(float playbackRate, const std::optional<QString>& rangeLabel);

/// The second playing pill, shown only while the mono fold-down is on.
inline constexpr const char* kMonoPillText = "iPHONE MONO SPEAKER (L+R)";

/// "iPhone Mono ON" while the fold-down is on, else "iPhone Mono".
QString monoButtonTitle(bool monoOn);

inline constexpr const char* kDecodingText = "Decoding exact frame…";

}  // namespace lumivane::workspace
