/*
 * Turns scan results, findings and playback values into the words, colours, symbols and yes-or-no
 * choices that the workspace shows. The functions keep no state and write nothing back, so each
 * answer follows from its arguments and the model calls made on them. Some build on others:
 * fileDetailsLine takes its speed from scanSpeed, and duplicateJumps offers its jumps only if
 * parseWholeDecimal accepts the stored seconds.
 */
#include "LumivaneKit/ui/WorkspaceRules.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ViewGeometry.h"

namespace lumivane::workspace {
namespace {

// Reads the bytes as UTF-8, so model text must be in that encoding to show correctly.
QString qs(const std::string& text) { return QString::fromStdString(text); }

const QString kDot = QStringLiteral(" · ");

}  // namespace

// ---- Shell ----------------------------------------------------------------------------

bool modeShowsTimeline(WorkspaceMonitorMode mode) {
    // Names the modes that have the strip, whereas modeShowsReadout names the one without a
    // readout. A new mode would therefore get the readout but no timeline until it is listed here.
    return mode == WorkspaceMonitorMode::qcInspector || mode == WorkspaceMonitorMode::gammaSimulator ||
           mode == WorkspaceMonitorMode::audioScope;
}

bool modeShowsReadout(WorkspaceMonitorMode mode) { return mode != WorkspaceMonitorMode::watchFolder; }

// ---- Status ribbon --------------------------------------------------------------------

PillFace statusPill(const ScanReport& report) {
    // Counts findings of every severity, not just those that choose the colour: one critical and
    // three informational findings read 4 ALERTS.
    const QString alerts = kDot + QString::number(report.issues.size()) + QStringLiteral(" ALERTS");
    // Tested before the warnings, so a report with both kinds takes the critical colour.
    if (report.criticalCount() > 0) {
        return {qs(report.verdict().rawValue()) + alerts, LVTheme::critical(),
                QStringLiteral("exclamationmark.triangle.fill")};
    }
    if (report.warningCount() > 0) {
        return {qs(report.verdict().rawValue()) + alerts, LVTheme::warning(),
                QStringLiteral("exclamationmark.triangle.fill")};
    }
    return {QStringLiteral("QC PASSED · 0 ISSUES"), LVTheme::pass(), QStringLiteral("checkmark.seal.fill")};
}

std::int64_t scanSpeed(const ScanReport& report) {
    const double fps = report.effectiveFPS();
    // Guards the conversion below, since casting a NaN or an infinity to an integer is undefined.
    // Such rates, and those not above zero, read as 0.
    if (!std::isfinite(fps) || fps <= 0) return 0;
    // The largest 64-bit integer rounds up to 2^63 as a double, so the test must be >= to stop
    // that value, which is already out of range for the cast.
    if (fps >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(fps);  // truncates toward zero
}

QString fileDetailsLine(const ScanReport& report) {
    const VideoMediaInfo& media = report.mediaInfo;
    // The rate keeps three decimals and the scan time one: 29.97 reads 29.970 and 12.34 seconds
    // reads 12.3s.
    return qs(media.resolutionLabel()) + kDot + QString::asprintf("%.3f", media.frameRate) +
           QStringLiteral(" fps · ") + qs(media.codecDisplayName) + kDot + qs(media.formattedFileSize()) +
           QStringLiteral(" · Scanned in ") + QString::asprintf("%.1fs", report.scanDurationSeconds) +
           QStringLiteral(" (") + QString::number(scanSpeed(report)) + QStringLiteral(" fps)");
}

GammaChip gammaChip(const ColorMetadata& tags) {
    const QString triplet = qs(tags.nclcTripletString());
    // Lists the healthy statuses instead of using a default, so a compiler can warn when a status
    // is added. They leave the switch for the shared return below.
    switch (tags.gammaStatus().value()) {
        case GammaHealthStatus::macGammaShiftRisk:
        case GammaHealthStatus::missingColorTags:
            return {true, QStringLiteral("Gamma Shift (") + triplet + QStringLiteral(") · Fix Lossless"),
                    QStringLiteral("wand.and.stars")};
        case GammaHealthStatus::matchedQuickTime:
        case GammaHealthStatus::hdrWorkflow: break;
    }
    return {false, QStringLiteral("Gamma OK · ") + triplet, QStringLiteral("checkmark.circle.fill")};
}

QString playheadReadout(double seconds, double frameRate) {
    // Both halves are worked out from the same seconds and rate, so the timecode and the frame
    // number describe one position.
    return qs(Timecode::formatSeconds(seconds, frameRate, false)) + QStringLiteral("  (F") +
           QString::number(Timecode::frameIndex(seconds, frameRate)) + QStringLiteral(")");
}

// ---- Issue timeline -------------------------------------------------------------------

QString timelineRangeLabel(double durationSeconds, double frameRate) {
    // The end passes through view::timelineSpan first, so the label shows that span and not the
    // raw duration.
    return QStringLiteral("00:00:00:00  →  ") +
           qs(Timecode::formatSeconds(view::timelineSpan(durationSeconds), frameRate, false));
}

QString markerTooltip(const QCIssue& issue) { return qs(issue.timecode) + kDot + qs(issue.title); }

// ---- Findings rail --------------------------------------------------------------------

QString railCaption(std::size_t listedCount) {
    return QStringLiteral("FLIGHT-CHECK FINDINGS (") + QString::number(listedCount) + QStringLiteral(")");
}

std::vector<FilterChip> filterChips(const ScanReport& report, const std::optional<QCLayer>& filter) {
    std::vector<FilterChip> chips;
    chips.push_back({QStringLiteral("All (") + QString::number(report.issues.size()) + QStringLiteral(")"),
                     std::nullopt, !filter.has_value()});
    // Adds a chip even for a layer with no findings, so the row has the same chips in the same
    // order for every report. Counts come from the whole report, so choosing a filter does not
    // change them.
    for (const QCLayer layer : QCLayer::allCases()) {
        std::size_t count = 0;
        for (const QCIssue& issue : report.issues) {
            if (issue.category.layer() == layer) ++count;
        }
        chips.push_back({qs(layer.rawValue()) + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")"),
                         layer, filter.has_value() && *filter == layer});
    }
    return chips;
}

bool markerMenuEnabled(const ScanReport& report) { return !report.issues.empty(); }

int detailLineLimit(bool selected) { return selected ? 6 : 2; }

AuditionButtonFace auditionButtonFace(QCCategory category) {
    if (category == QCCategory::audioPhase) {
        return {QStringLiteral("Audition in iPhone Mono ±2s"), LVTheme::warning()};
    }
    return {QStringLiteral("Audition ±2s"), LVTheme::accent()};
}

std::optional<double> parseWholeDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Each test rejects something different: text that is no number or out of range, leftovers as
    // in "12.5s", and the words "inf" and "nan", which from_chars accepts. Leading spaces and a
    // plus sign fail too, while "1e3" gives 1000.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<DuplicateJumps> duplicateJumps(const QCIssue& issue) {
    if (issue.category != QCCategory::duplicateBRoll) return std::nullopt;
    const auto timecode = issue.metadata.find("firstTimecode");
    const auto seconds = issue.metadata.find("firstSeconds");
    // Both entries are needed, one for the button's text and one for its target, and both
    // iterators must be checked before they are dereferenced.
    if (timecode == issue.metadata.end() || seconds == issue.metadata.end()) return std::nullopt;
    const std::optional<double> first = parseWholeDecimal(seconds->second);
    if (!first) return std::nullopt;
    return DuplicateJumps{QStringLiteral("1st Shot (") + qs(timecode->second) + QStringLiteral(")"), *first,
                          QStringLiteral("Duplicate (") + qs(issue.timecode) + QStringLiteral(")"),
                          issue.startSeconds};
}

// ---- Frame monitor --------------------------------------------------------------------

QString playingPillText(float playbackRate, const std::optional<QString>& rangeLabel) {
    // A range label replaces the whole text, so the rate is then not shown. Otherwise the rate is
    // rounded to a whole number, and 2 reads PLAYING (2x).
    if (rangeLabel) return *rangeLabel;
    return QStringLiteral("PLAYING (") + QString::asprintf("%.0fx", static_cast<double>(playbackRate)) +
           QStringLiteral(")");
}

QString monoButtonTitle(bool monoOn) {
    return monoOn ? QStringLiteral("iPhone Mono ON") : QStringLiteral("iPhone Mono");
}

}  // namespace lumivane::workspace
