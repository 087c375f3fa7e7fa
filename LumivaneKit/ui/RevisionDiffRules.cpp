/*
 * Turns the state of the revision diff page into the words, colours, icon names and geometry that
 * its widgets draw. The functions keep nothing between calls, so RevisionDiffView can ask for
 * everything again on each refresh. Lines with decimal fractions go through printfText, while
 * plain counts are joined with QString::number. The wipe takes two steps: splitForPointer turns a
 * pointer position into a split fraction, and wipeGeometry turns a fraction into rectangles inside
 * the fitted picture.
 */
#include "LumivaneKit/ui/RevisionDiffRules.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ViewGeometry.h"

namespace lumivane::diffview {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

/// The C library's printf formatting (its rounding of exact ties included), as text.
__attribute__((format(printf, 1, 2))) QString printfText(const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // A negative length means the formatting failed, so the buffer's content is not used and the
    // caller gets an empty string.
    if (length < 0) return QString();
    // vsnprintf returns the length the whole text would have needed, not what fitted. A 600-byte
    // result therefore has to be cut to the 511 bytes that stand before the terminator, or
    // fromUtf8 would read past the buffer.
    return QString::fromUtf8(buffer, std::min<int>(length, sizeof buffer - 1));
}

}  // namespace

Body bodyFor(bool isDiffing, bool hasReport) {
    // Tested before hasReport, so a second comparison hides the earlier result until it ends.
    if (isDiffing) return Body::progress;
    return hasReport ? Body::result : Body::empty;
}

bool compareEnabled(bool hasVersionA, bool hasVersionB, bool isDiffing) {
    return hasVersionA && hasVersionB && !isDiffing;
}

QString compareTitle(bool isDiffing) {
    return isDiffing ? QStringLiteral("Comparing…") : QStringLiteral("Compare Versions");
}

bool showsUseCurrent(bool hasReport, bool hasVersionA) { return hasReport && !hasVersionA; }

VersionCardFace versionCard(bool isVersionA, const std::optional<std::filesystem::path>& file) {
    VersionCardFace face;
    face.label = isVersionA ? QStringLiteral("VERSION A (PREVIOUS CUT)") : QStringLiteral("VERSION B (NEW REVISION)");
    face.color = isVersionA ? LVTheme::warning() : LVTheme::accent();
    face.chosen = file.has_value();
    face.icon = face.chosen ? QStringLiteral("film") : QStringLiteral("plus.circle");
    // filename() returns a temporary path, which lives until the end of this statement, long
    // enough for decodeName to copy its characters.
    face.fileText = face.chosen ? QFile::decodeName(file->filename().c_str()) : QStringLiteral("Choose .MOV / .MP4…");
    return face;
}

BadgeFace summaryBadge(const RevisionDiffReport& report) {
    if (report.segments.empty()) return {QStringLiteral("100% PIXEL-IDENTICAL"), LVTheme::pass()};
    return {QString::number(report.segments.size()) + QStringLiteral(" CHANGED RANGES"), LVTheme::accent()};
}

QString summaryText(const RevisionDiffReport& report) {
    // The casts match %lld whatever integer type the report uses, since variadic arguments are not
    // converted to fit the format. The plus flag prints a sign on gains too: 1.5 gives "+1.50s".
    return printfText("%.1f%% frames unchanged · %lld / %lld frames modified · Δ Duration %+.2fs (scanned in %.1fs)",
                             report.unchangedPercent(), static_cast<long long>(report.changedFrameCount),
                             static_cast<long long>(report.framesCompared), report.durationDeltaSeconds,
                             report.elapsedSeconds);
}

QString rangeListHeader(std::size_t segmentCount) {
    return QStringLiteral("CHANGED FRAME RANGES (") + QString::number(segmentCount) + QStringLiteral(")");
}

QString identicalText() {
    return QStringLiteral("Both exports match frame-for-frame with zero visual differences.");
}

QString rangeText(const RevisionChangeSegment& segment) {
    return utf8(segment.startTimecode) + QStringLiteral(" → ") + utf8(segment.endTimecode);
}

QString frameCountText(const RevisionChangeSegment& segment) {
    return QString::number(segment.frameCount()) + QStringLiteral("f");
}

QString peakDeltaText(const RevisionChangeSegment& segment) {
    return printfText("Peak visual delta: %.1f%%", segment.peakDeltaPercent);
}

MonitorContent monitorContent(bool showHeatmap, bool hasHeatmap, bool hasFrameA, bool hasFrameB) {
    // A chosen heatmap that is not there falls through to the wipe, so the monitor still shows the
    // frames if both exist.
    if (showHeatmap && hasHeatmap) return MonitorContent::heatmap;
    if (hasFrameA && hasFrameB) return MonitorContent::wipe;
    return MonitorContent::placeholder;
}

QString placeholderText() { return QStringLiteral("Click any changed range on the right to inspect V1 vs V2."); }

QString versionABadgeText(const RevisionDiffReport& report) { return QStringLiteral("V1: ") + utf8(report.fileNameA); }

QString versionBBadgeText(const RevisionDiffReport& report) { return QStringLiteral("V2: ") + utf8(report.fileNameB); }

WipeGeometry wipeGeometry(QSizeF frameA, QSizeF monitor, double split) {
    WipeGeometry geometry;
    geometry.fitted = view::aspectFitRect(frameA, QRectF(QPointF(0, 0), monitor));
    const QRectF& fitted = geometry.fitted;
    // For a picture fitted at x 0, y 75 and 800 × 450 in size, a split of 0.25 gives a clip 200
    // wide and a divider at x 200 running from y 75 to 525.
    geometry.frameAClip = QRectF(fitted.left(), fitted.top(), std::max(fitted.width() * split, 0.0), fitted.height());
    const double x = fitted.left() + split * fitted.width();
    geometry.divider = QLineF(x, fitted.top(), x, fitted.bottom());
    return geometry;
}

double splitForPointer(double x, double monitorWidth) {
    const double fraction = x / std::max(monitorWidth, 1.0);
    // A location that is not a number leaves the divider at its lowest stop.
    if (std::isnan(fraction)) return 0.05;
    // In an 800 pt monitor, x 200 gives 0.25, x 790 gives 0.95 and x -30 gives 0.05. std::max and
    // std::min hand back their first argument when it is NaN, so this line alone would let one
    // through.
    return std::min(std::max(fraction, 0.05), 0.95);
}

}  // namespace lumivane::diffview
