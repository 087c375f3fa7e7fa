#pragma once
// The revision diff page's decisions as pure functions: which body shows, what the
// version cards, the summary row and the changed-range rows say, what the comparison
// monitor draws and where the wipe's parts lie, and where a press puts the divider.

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <optional>

#include "LumivaneKit/video/RevisionDiffEngine.h"

namespace lumivane::diffview {

// ---- Page ------------------------------------------------------------------------------

enum class Body { progress, empty, result };

/// A running comparison shows its progress even over an older result; without a
/// result the empty state; otherwise the result.
Body bodyFor(bool isDiffing, bool hasReport);

/// "Compare Versions" works only with both versions chosen and no comparison running.
bool compareEnabled(bool hasVersionA, bool hasVersionB, bool isDiffing);
/// "Comparing…" while a comparison runs, else "Compare Versions".
QString compareTitle(bool isDiffing);
/// "Use Current as V1" shows only with a loaded report and no version A.
bool showsUseCurrent(bool hasReport, bool hasVersionA);

// ---- Version cards ---------------------------------------------------------------------

struct VersionCardFace {
    QString label;       // "VERSION A (PREVIOUS CUT)" / "VERSION B (NEW REVISION)"
    QColor color;        // warning for A, accent for B
    QString icon;        // "plus.circle" until a file is chosen, then "film"
    QString fileText;    // the file's last path component, or "Choose .MOV / .MP4…"
    bool chosen = false; // symbol and name in white (else the secondary colour)
};

VersionCardFace versionCard(bool isVersionA, const std::optional<std::filesystem::path>& file);

// ---- Summary row and range list --------------------------------------------------------

struct BadgeFace {
    QString text;
    QColor color;
};

/// "3 CHANGED RANGES" in the accent colour, or "100% PIXEL-IDENTICAL" in the pass colour.
BadgeFace summaryBadge(const RevisionDiffReport& report);
/// "99.2% frames unchanged · 2 / 240 frames modified · Δ Duration +0.00s (scanned in 1.4s)".
QString summaryText(const RevisionDiffReport& report);
/// "CHANGED FRAME RANGES (3)".
QString rangeListHeader(std::size_t segmentCount);
/// Shown instead of the rows when nothing changed.
QString identicalText();

/// "00:00:01:00 → 00:00:01:11".
QString rangeText(const RevisionChangeSegment& segment);
/// The range's length in frames: "12f" (at least "1f").
QString frameCountText(const RevisionChangeSegment& segment);
/// "Peak visual delta: 34.2%".
QString peakDeltaText(const RevisionChangeSegment& segment);

// ---- Comparison monitor ----------------------------------------------------------------

enum class MonitorContent { heatmap, wipe, placeholder };

/// The heatmap when it is chosen and present; otherwise the wipe when both frames are
/// present; otherwise the placeholder text.
MonitorContent monitorContent(bool showHeatmap, bool hasHeatmap, bool hasFrameA, bool hasFrameB);

QString placeholderText();
/// "V1: " + name of version A, "V2: " + name of version B.
QString versionABadgeText(const RevisionDiffReport& report);
QString versionBBadgeText(const RevisionDiffReport& report);

struct WipeGeometry {
    /// Frame A's size fitted into the monitor, centred; frame B is stretched into it too.
    QRectF fitted;
    /// The part of `fitted` where frame A shows: its left fw × s (never negative).
    QRectF frameAClip;
    /// The 2 pt white divider at x = left + s × fw, over the fitted height.
    QLineF divider;
};

/// The wipe of frame A (`frameA` pixels) over B in a monitor of `monitor` points at
/// split fraction `split`.
WipeGeometry wipeGeometry(QSizeF frameA, QSizeF monitor, double split);

/// The split a press or drag at `x` sets: x / max(width, 1), held within 0.05 … 0.95.
/// The fraction is of the whole monitor width, not of the fitted picture.
double splitForPointer(double x, double monitorWidth);

}  // namespace lumivane::diffview
