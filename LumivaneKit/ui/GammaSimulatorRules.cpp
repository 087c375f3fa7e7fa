/*
 * Turns a file's colour tags, the chosen target and the state of a patch into the geometry,
 * captions and button faces that the wipe and the patch panel show. The functions keep nothing
 * between calls, so they can run in any order. The wipe's functions share one input: pictureRect
 * yields the rectangle that the divider, handle and pointer functions take, and painting and
 * pointer handling agree as long as both pass the same one. On the panel side, carriesTarget
 * compares the file's triplet text with targetTripletText, and fixButton draws its title and
 * enabled state from that answer.
 */
#include "LumivaneKit/ui/GammaSimulatorRules.h"

#include <QFile>

#include <algorithm>

#include "LumivaneKit/state/ViewModelRules.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ViewGeometry.h"

namespace lumivane::gammasim {
namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QRectF pictureRect(std::optional<QSizeF> framePixels, QSizeF area) {
    // The whole area keeps presses meaningful before a frame exists: in an area 800 points wide, x
    // = 200 still maps to a split of 0.25.
    if (!framePixels) return QRectF(0, 0, area.width(), area.height());
    const bool drawable =
        framePixels->width() > 0 && framePixels->height() > 0 && area.width() > 0 && area.height() > 0;
    if (!drawable) return QRectF(0, 0, 0, 0);
    return view::aspectFitRect(*framePixels, QRectF(QPointF(0, 0), area));
}

double dividerX(const QRectF& picture, double split) { return picture.x() + picture.width() * split; }

QPointF handleCentre(const QRectF& picture, double split) {
    return QPointF(dividerX(picture, split), picture.center().y());
}

double referenceWidth(const QRectF& picture, double split) { return std::max(0.0, picture.width() * split); }

double splitForPointer(double x, const QRectF& picture) {
    // Inverse of dividerX: for a picture at x = 100, 800 wide, a press at 300 gives 0.25, while
    // one at 110 gives 0.0125 and is raised to 0.04. The divisor of at least 1 avoids dividing by
    // zero on an empty rectangle.
    const double fraction = (x - picture.x()) / std::max(picture.width(), 1.0);
    return std::min(std::max(fraction, kMinimumSplit), kMaximumSplit);
}

Caption referenceCaption() { return {QStringLiteral("RESOLVE REFERENCE (GAMMA 2.4)"), LVTheme::pass()}; }

Caption washoutCaption(bool previewBeforeAfterWashout, GammaHealthStatus status) {
    if (previewBeforeAfterWashout) {
        return {QStringLiteral("BEFORE FIX · SIMULATED 1.96 WASHOUT"), LVTheme::warning()};
    }
    if (status == GammaHealthStatus::matchedQuickTime) {
        return {QStringLiteral("QUICKTIME / SAFARI / iPHONE (MATCHED ✓)"), LVTheme::pass()};
    }
    return {QStringLiteral("CLIENT QUICKTIME / SAFARI / iPHONE (1.96 WASHED-OUT)"), LVTheme::warning()};
}

bool showsCompareSwitch(const ColorMetadata& tags) { return tags.gammaStatus() == GammaHealthStatus::matchedQuickTime; }

QString colrChipValue(const ColorMetadata& tags) {
    // The atom's absence decides first, so a type or triplet held in the tags without an atom is
    // not shown.
    if (!tags.hasColrAtom) return QStringLiteral("Missing");
    return utf8(tags.colrType.value_or("nclc")) + QStringLiteral(" · ") + utf8(tags.nclcTripletString());
}

QString gamaChipValue(const ColorMetadata& tags) {
    if (!tags.gamaAtomValue) return QStringLiteral("None");
    return QString::asprintf("%.2f", *tags.gamaAtomValue);
}

QString codecChipValue(const ColorMetadata& tags, const std::string& codecFourCC) {
    return utf8(tags.videoSampleEntryFourCC.value_or(codecFourCC));
}

QString targetTripletText(GammaPatchTarget target) {
    const NclcTriplet triplet = target.nclcTriplet();
    return QStringLiteral("%1-%2-%3").arg(triplet.primaries).arg(triplet.transfer).arg(triplet.matrix);
}

bool carriesTarget(const ColorMetadata& tags, GammaPatchTarget target) {
    // The comparison is by text, so nclcTripletString() has to keep the same dash-separated form;
    // otherwise a file that carries the target would still be offered the fix.
    return tags.hasColrAtom && utf8(tags.nclcTripletString()) == targetTripletText(target);
}

ButtonFace fixButton(const ColorMetadata& tags, GammaPatchTarget target, bool patching) {
    const bool carries = carriesTarget(tags, target);
    // Worked out before the title is chosen, so HDR tags that do not carry the target keep the
    // "Fix Mac Gamma" title on a disabled button.
    const bool enabled = !patching && !tags.isHDR() && !carries;
    if (patching) return {QStringLiteral("Patching…"), QStringLiteral("hourglass"), enabled};
    if (carries) {
        return {QStringLiteral("Gamma Matched (") + targetTripletText(target) + QStringLiteral(")"),
                QStringLiteral("checkmark.circle.fill"), enabled};
    }
    return {QStringLiteral("Fix Mac Gamma (0.1s)"), QStringLiteral("bolt.fill"), enabled};
}

ButtonFace copyButton(const ColorMetadata& tags, bool patching) {
    // The target plays no part here: a file that already carries it can still be saved as a copy.
    return {QStringLiteral("Save Fixed Copy"), QStringLiteral("doc.on.doc"), !patching && !tags.isHDR()};
}

QString resultHeadline(const GammaPatchResult& result) {
    return QStringLiteral("100% Complete — NCLC Color Tag Rewritten (") +
           utf8(result.previousMetadata.nclcTripletString()) + QStringLiteral(" → ") +
           utf8(result.updatedMetadata.nclcTripletString()) + QStringLiteral(") in ") +
           ViewModelRules::patchDurationText(result.elapsedMilliseconds);
}

QString resultDetail(const GammaPatchResult& result) {
    const QString lead = result.patchedInPlace ? QStringLiteral("Updated in-place:") : QStringLiteral("Saved copy:");
    return lead + QStringLiteral(" ") + QFile::decodeName(result.outputURL.c_str()) +
           QStringLiteral(" · Bit-exact lossless header patch (no transcode needed)");
}

std::optional<ButtonFace> undoButton(const GammaPatchResult& result, bool patching) {
    // Without an earlier atom there is no triplet to name in the title, so the caller gets no face
    // at all and hides the button.
    if (!result.previousMetadata.hasColrAtom) return std::nullopt;
    return ButtonFace{
        QStringLiteral("Undo (") + utf8(result.previousMetadata.nclcTripletString()) + QStringLiteral(")"),
        QStringLiteral("arrow.uturn.backward"), !patching};
}

}  // namespace lumivane::gammasim
