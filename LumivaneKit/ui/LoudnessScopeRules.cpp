/*
 * Turns audio measurements into texts, colours and coordinates, without drawing anything or
 * keeping state between calls. The card, fixer and meter functions map their input straight to
 * what is shown, and a card's verdict reaches the two card colour helpers as a plain bool.
 * graphPlan assembles the graph: levels go through levelY, the target through targetY and times
 * through view::timeToX, so grid, curves and ticks share one coordinate system whose y grows
 * downwards. wholeTarget gives the loudness card and the graph legend the same target text.
 */
#include "LumivaneKit/ui/LoudnessScopeRules.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ViewGeometry.h"

namespace lumivane::loudnessscope {
namespace {

/// Level meters: the scale's bottom and where a channel counts as dead.
constexpr double kMeterFloordBFS = -60.0;
constexpr double kDeadChanneldBFS = -55.0;
/// The thinnest filled bar, so a silent channel still shows where its bar starts.
constexpr double kMeterStubWidth = 2.0;
/// Phase-dip ticks stand on the graph's bottom edge.
constexpr double kTickWidth = 4.0;
constexpr double kTickHeight = 10.0;

}  // namespace

QString wholeTarget(DeliveryPreset preset) {
    // trunc cuts toward zero, so a target of -14.5 reads "-14", not "-15".
    return QString::number(static_cast<long long>(std::trunc(preset.targetLUFS())));
}

std::array<StatCard, 4> statCards(const AudioHealthSummary& audio, DeliveryPreset preset) {
    const bool a = audio.hasAudio;
    const double target = preset.targetLUFS();
    const double tolerance = preset.toleranceLU();
    const double ceiling = preset.maxTruePeakdBTP();
    const QString dash = QStringLiteral("—");
    const bool phaseDips = audio.minPhaseCorrelation < kPhaseDipCorrelation;
    // Without audio no card is flagged: `!a ||` settles the verdict before a measurement is
    // compared, and the range card has no limit at all. With audio, a target of −14 and a
    // tolerance of 1 pass −14.8 (0.8 away) and flag −15.2 (1.2 away). Both the tolerance and the
    // ceiling are inclusive.
    return {{
        {QStringLiteral("INTEGRATED LOUDNESS"),
         a ? QString::asprintf("%.1f LUFS", audio.integratedLUFS) : QStringLiteral("No Audio"),
         QStringLiteral("Target: ") + wholeTarget(preset) + QStringLiteral(" LUFS ±") +
             QString::asprintf("%.1f", tolerance),
         !a || std::abs(audio.integratedLUFS - target) <= tolerance},
        {QStringLiteral("TRUE-PEAK MAX (4× OVERSAMPLED)"),
         a ? QString::asprintf("%.2f dBTP", audio.truePeakdBTP) : dash,
         QString::asprintf("Ceiling: %.1f dBTP", ceiling), !a || audio.truePeakdBTP <= ceiling},
        {QStringLiteral("LOUDNESS RANGE (LRA)"), a ? QString::asprintf("%.1f LU", audio.loudnessRangeLU) : dash,
         QString::asprintf("Short-Term Max: %.1f LUFS", audio.shortTermMaxLUFS), true},
        {QStringLiteral("MONO PHASE CORRELATION"), a ? QString::asprintf("%+.2f", audio.minPhaseCorrelation) : dash,
         phaseDips ? QStringLiteral("⚠️ Vanishes on iPhone mono!") : QStringLiteral("Healthy mono fold-down"),
         !a || audio.minPhaseCorrelation >= kPhaseDipCorrelation},
    }};
}

QColor cardValueColor(bool ok) { return ok ? LVTheme::pass() : LVTheme::critical(); }

QColor cardOutlineColor(bool ok) { return ok ? LVTheme::border() : LVTheme::withOpacity(LVTheme::critical(), 0.5); }

QString fixerDescription(DeliveryPreset preset) {
    return QString::asprintf(
        "Remasters audio to %.0f LUFS / %.1f dBTP ceiling while copying video untouched in seconds.",
        preset.targetLUFS(), preset.maxTruePeakdBTP());
}

FixButtonFace fixButton(bool fixing) {
    return fixing ? FixButtonFace{QStringLiteral("Remuxing Audio…"), false}
                  : FixButtonFace{QStringLiteral("Fix Loudness & Peak"), true};
}

QString resultHeadline(const AudioFixResult& result) {
    // asprintf, not arg(): the doubled percent sign has to print as one.
    return QString::asprintf(
        "100%% Complete — Normalized %.1f → %.1f LUFS · Peak %.2f → %.2f dBTP in %.1fs (Video Bit-Exact)",
        result.previousLUFS, result.updatedLUFS, result.previousTruePeakdBTP, result.updatedTruePeakdBTP,
        result.elapsedSeconds);
}

QString resultDetail(const AudioFixResult& result) {
    // The temporary that filename() returns lives until this statement ends, so the c_str()
    // pointer stays valid while decodeName reads it.
    QString text = QStringLiteral("Saved: ") + QFile::decodeName(result.outputURL.filename().c_str());
    if (result.fixedPhaseBlocks != 0) {
        text += QStringLiteral(" · Repaired ") + QString::number(result.fixedPhaseBlocks) +
                QStringLiteral(" inverted-phase blocks");
    }
    return text;
}

double meterFill(double dBFS) {
    // The level is clamped to the floor, then measured from it as a share of the 60 dB span: −15
    // gives (−15 + 60) / 60 = 0.75, and −80 is raised to −60 and gives 0.
    if (dBFS < 0) return (std::max(dBFS, kMeterFloordBFS) - kMeterFloordBFS) / -kMeterFloordBFS;
    return 1.0;
}

bool isDeadChannel(double dBFS) { return dBFS < kDeadChanneldBFS; }

// At −60 dBFS the share is 0, so a 200 wide bar would vanish; the stub keeps 2 of it.
double meterFillWidth(double dBFS, double barWidth) { return std::max(meterFill(dBFS) * barWidth, kMeterStubWidth); }

QString meterValueText(double dBFS) { return QString::asprintf("%.1f dBFS", dBFS); }

MeterColors meterColors(double dBFS) {
    // The comparison behind this is strict, so a channel at exactly −55 dBFS keeps the normal
    // colours.
    if (isDeadChannel(dBFS)) return {LVTheme::critical(), LVTheme::critical(), LVTheme::critical()};
    return {LVTheme::accent(), LVTheme::pass(), LVTheme::secondaryText()};
}

double levelY(double lufs, double height) {
    const double span = -kGraphFloorLUFS;
    // `above` is the height over the floor in LU, held between 0 and 48. For −12 LUFS it is 36, so
    // on a graph 200 tall y = 200 × (1 − 36/48) = 50.
    const double above = lufs < 0 ? std::max(lufs, kGraphFloorLUFS) + span : span;
    return height * (1.0 - above / span);
}

double targetY(double targetLUFS, double height) {
    const double span = -kGraphFloorLUFS;
    // Same scale as levelY, but a target under the floor leaves the graph: −60 gives 1.25 ×
    // height, below the bottom edge.
    return height * (1.0 - (targetLUFS + span) / span);
}

QString targetLegend(DeliveryPreset preset) {
    return QStringLiteral("Target (") + wholeTarget(preset) + QStringLiteral(" LUFS)");
}

GraphPlan graphPlan(const AudioHealthSummary& audio, DeliveryPreset preset, double durationSeconds,
                    double currentTimeSeconds, QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    GraphPlan plan;
    // Whole numbers are exact in a double, so the counter hits −6 exactly and that last line is
    // included.
    for (double level = -42; level <= -6; level += 6) plan.gridY.push_back(levelY(level, h));
    plan.targetY = targetY(preset.targetLUFS(), h);
    // One point makes no curve. The plan returned here still has its grid and target line, while
    // the playhead stays unset.
    if (audio.timeline.size() < 2) return plan;

    for (const LoudnessTimelinePoint& point : audio.timeline) {
        const double x = view::timeToX(point.timeSeconds, durationSeconds, w);
        plan.momentary.emplace_back(x, levelY(point.momentaryLUFS, h));
        plan.shortTerm.emplace_back(x, levelY(point.shortTermLUFS, h));
        if (point.phaseCorrelation < kPhaseDipCorrelation) {
            // The tick is centred on its point: x = 100 gives a rectangle from 98 to 102, its
            // lower side at h.
            plan.phaseDipTicks.emplace_back(x - kTickWidth / 2, h - kTickHeight, kTickWidth, kTickHeight);
        }
    }
    plan.playheadX = view::timeToX(currentTimeSeconds, durationSeconds, w);
    return plan;
}

}  // namespace lumivane::loudnessscope
