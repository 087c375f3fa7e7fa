#pragma once
// The gamma simulator's decisions as pure functions: where the picture, divider and handle
// of the wipe lie, where a press puts the divider, and every text, colour and enabling rule
// of the colour-tag patch panel. The view only paints and places what these return.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/MediaInfo.h"

namespace lumivane::gammasim {

// ---- The wipe -------------------------------------------------------------------------------

/// The divider never goes closer to a picture edge than this fraction of its width.
inline constexpr double kMinimumSplit = 0.04;
inline constexpr double kMaximumSplit = 0.96;

/// The picture rectangle R in a wipe area of `area` points (origin top-left). Without a
/// decoded frame R is the whole area; with one it is the frame's aspect fit, or the empty
/// rectangle at the origin when the frame or the area has no size.
QRectF pictureRect(std::optional<QSizeF> framePixels, QSizeF area);

/// D = R.x + R.w × split: the divider's x.
double dividerX(const QRectF& picture, double split);

/// The handle's centre: on the divider, halfway down the picture.
QPointF handleCentre(const QRectF& picture, double split);

/// How much of the reference frame shows from the picture's left edge: max(0, R.w × split).
double referenceWidth(const QRectF& picture, double split);

/// The split a press or drag at `x` sets: (x − R.x) / max(R.w, 1), kept within 0.04 … 0.96.
double splitForPointer(double x, const QRectF& picture);

// ---- Captions -------------------------------------------------------------------------------

struct Caption {
    QString text;
    QColor color;
};

/// "RESOLVE REFERENCE (GAMMA 2.4)" in the pass colour.
Caption referenceCaption();
/// The washout side's caption: the before/after preview first, then matched, then at risk.
Caption washoutCaption(bool previewBeforeAfterWashout, GammaHealthStatus status);

// ---- Patch panel ----------------------------------------------------------------------------

/// The compare switch shows only for tags that already match QuickTime.
bool showsCompareSwitch(const ColorMetadata& tags);

/// The chips' values: "nclc · 1-2-1" (an absent colr type reads nclc) or "Missing"; the
/// gama value with two decimals or "None"; the sample entry's code, else the codec's.
QString colrChipValue(const ColorMetadata& tags);
QString gamaChipValue(const ColorMetadata& tags);
QString codecChipValue(const ColorMetadata& tags, const std::string& codecFourCC);

/// "1-1-1", "1-2-1" or "1-13-1": the triplet the target writes.
QString targetTripletText(GammaPatchTarget target);
/// The file has a colr atom whose triplet text is exactly the target's.
bool carriesTarget(const ColorMetadata& tags, GammaPatchTarget target);

struct ButtonFace {
    QString title;
    QString icon;
    bool enabled = true;
};

/// The in-place fix button: "Patching…" while a patch runs, "Gamma Matched (1-1-1)" when
/// the file already carries the target, else "Fix Mac Gamma (0.1s)". Disabled while
/// patching, for HDR tags and when the target is already there.
ButtonFace fixButton(const ColorMetadata& tags, GammaPatchTarget target, bool patching);
/// "Save Fixed Copy": disabled while patching and for HDR tags.
ButtonFace copyButton(const ColorMetadata& tags, bool patching);

/// "100% Complete — NCLC Color Tag Rewritten (1-2-1 → 1-1-1) in 0.4 ms".
QString resultHeadline(const GammaPatchResult& result);
/// "Updated in-place: <path> · Bit-exact lossless header patch (no transcode needed)", or
/// "Saved copy: …" for a copy.
QString resultDetail(const GammaPatchResult& result);
/// The undo button, present only when the tags before the patch had a colr atom:
/// "Undo (1-2-1)", disabled while a patch runs.
std::optional<ButtonFace> undoButton(const GammaPatchResult& result, bool patching);

}  // namespace lumivane::gammasim
