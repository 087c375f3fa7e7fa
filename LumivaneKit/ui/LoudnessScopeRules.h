#pragma once
// The loudness scope's decisions as pure functions: the four statistic cards judged
// against the report's own delivery preset, the fixer's texts, the level meters, and the
// loudness graph as a list of things to draw. A comparison with a value that is not a
// number is false, so such a measurement is never judged ok.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/model/DeliveryPreset.h"
#include "LumivaneKit/model/MediaInfo.h"

namespace lumivane::loudnessscope {

// ---- Statistic cards ------------------------------------------------------------------------

struct StatCard {
    QString title;
    QString value;
    QString subtitle;
    bool ok = true;
};

/// Integrated loudness, true peak, loudness range and phase correlation, left to right.
std::array<StatCard, 4> statCards(const AudioHealthSummary& audio, DeliveryPreset preset);

/// The value's colour: pass when ok, else critical.
QColor cardValueColor(bool ok);
/// The outline: the border colour when ok, else critical at 0.5 opacity.
QColor cardOutlineColor(bool ok);

/// The preset's target as a whole number: "-14".
QString wholeTarget(DeliveryPreset preset);

// ---- Fixer ----------------------------------------------------------------------------------

/// "Remasters audio to -14 LUFS / -1.0 dBTP ceiling while copying video untouched in seconds."
QString fixerDescription(DeliveryPreset preset);

struct FixButtonFace {
    QString title;
    bool enabled = true;
};
/// "Remuxing Audio…" and disabled while a fix runs, else "Fix Loudness & Peak".
FixButtonFace fixButton(bool fixing);

/// "100% Complete — Normalized -20.1 → -14.0 LUFS · Peak -3.20 → -1.20 dBTP in 2.3s (Video Bit-Exact)".
QString resultHeadline(const AudioFixResult& result);
/// "Saved: <file name>", then " · Repaired N inverted-phase blocks" when N is not 0.
QString resultDetail(const AudioFixResult& result);

// ---- Level meters ---------------------------------------------------------------------------

/// Fill of the bar: −60 dBFS empty, 0 dBFS and above (or not a number) full.
double meterFill(double dBFS);
/// A channel below −55 dBFS is dead.
bool isDeadChannel(double dBFS);
/// The filled part of a bar `barWidth` wide: the fill's share, at least a 2 pt stub.
double meterFillWidth(double dBFS, double barWidth);
/// "-12.3 dBFS".
QString meterValueText(double dBFS);

struct MeterColors {
    QColor label;
    QColor bar;
    QColor value;
};
/// All critical for a dead channel; otherwise accent label, pass bar, secondary value.
MeterColors meterColors(double dBFS);

// ---- Graph ----------------------------------------------------------------------------------

/// The graph's floor: levels at or below −48 LUFS lie on its bottom edge.
inline constexpr double kGraphFloorLUFS = -48.0;
/// A point whose phase correlation is below this gets a phase-dip tick.
inline constexpr double kPhaseDipCorrelation = -0.25;

/// y of a level on a graph `height` tall: 0 LUFS and above (or not a number) on the top
/// edge, −48 and below on the bottom edge.
double levelY(double lufs, double height);
/// y of the target line; the target is not clamped.
double targetY(double targetLUFS, double height);

/// "Target (-14 LUFS)".
QString targetLegend(DeliveryPreset preset);

struct GraphPlan {
    std::vector<double> gridY;  // −42 … −6 LUFS in 6 LU steps
    double targetY = 0;
    std::vector<QPointF> momentary;  // empty with fewer than two points
    std::vector<QPointF> shortTerm;
    std::vector<QRectF> phaseDipTicks;
    std::optional<double> playheadX;  // only with a curve
};

/// Everything the graph draws on a canvas of `size`, with x(t) = t / D × W unclamped.
GraphPlan graphPlan(const AudioHealthSummary& audio, DeliveryPreset preset, double durationSeconds,
                    double currentTimeSeconds, QSizeF size);

}  // namespace lumivane::loudnessscope
