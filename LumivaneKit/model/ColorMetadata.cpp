/*
 * Turns the colour tags of a movie into a verdict, a text for the user and JSON, and holds the
 * tables behind the verdict and patch-target enumerations. The verdict is not stored: gammaStatus
 * works it out from the tags on each call, and humanExplanation words that same result, so the two
 * agree. Both enumerations use their titles as their JSON form, so a changed title also changes
 * what fromJson accepts. The tables are indexed by the enumerator's number and must keep the order
 * of the enums.
 */
#include "LumivaneKit/model/ColorMetadata.h"

#include <cmath>
#include <cstdio>

#include "LumivaneKit/model/EnumSupport.h"
#include "LumivaneKit/model/Json.h"

namespace lumivane {

// ---- GammaHealthStatus

const std::string& GammaHealthStatus::rawValue() const noexcept {
    static const std::string titles[] = {"QuickTime Matched (Rec.709-A)", "Mac Gamma Shift Risk",
                                         "Missing NCLC Color Tags", "HDR / Wide Gamut"};
    return titles[value_];
}

std::optional<GammaHealthStatus> GammaHealthStatus::fromRawValue(std::string_view text) {
    return detail::enumFromTitle(allCases(), text);
}

const std::array<GammaHealthStatus, 4>& GammaHealthStatus::allCases() {
    // fromRawValue searches only this list, so a status left out here could still be written by
    // toJson but not read back.
    static const std::array<GammaHealthStatus, 4> cases{matchedQuickTime, macGammaShiftRisk, missingColorTags,
                                                        hdrWorkflow};
    return cases;
}

Json GammaHealthStatus::toJson() const { return rawValue(); }
GammaHealthStatus GammaHealthStatus::fromJson(const Json& json) {
    return detail::enumFromJson<GammaHealthStatus>(json, "GammaHealthStatus");
}

// ---- GammaPatchTarget

namespace {

struct TargetInfo {
    std::string title;
    NclcTriplet triplet;
    double gamma;
    std::string shortLabel;
};

const TargetInfo& targetInfo(GammaPatchTarget::Value value) {
    // The row order must follow the enumerators: srgbWeb has the value 2 and so picks the third
    // row, 1-13-1 with gamma 2.2. The table is static, which lets rawValue and shortLabel return
    // references into it.
    static const TargetInfo table[] = {
        {"Rec.709-A (1-1-1) \u2014 Match QuickTime / Safari / YouTube", {1, 1, 1}, 1.96, "1-1-1 (Rec.709-A)"},
        {"Rec.709 Gamma 2.4 (1-2-1) \u2014 Broadcast / Resolve Reference", {1, 2, 1}, 2.4, "1-2-1 (Gamma 2.4)"},
        {"sRGB / Web (1-13-1) \u2014 Browser Consistency", {1, 13, 1}, 2.2, "1-13-1 (sRGB)"},
    };
    return table[value];
}

}  // namespace

const std::string& GammaPatchTarget::rawValue() const noexcept { return targetInfo(value_).title; }
NclcTriplet GammaPatchTarget::nclcTriplet() const noexcept { return targetInfo(value_).triplet; }
double GammaPatchTarget::gammaAtomValue() const noexcept { return targetInfo(value_).gamma; }
const std::string& GammaPatchTarget::shortLabel() const noexcept { return targetInfo(value_).shortLabel; }

std::optional<GammaPatchTarget> GammaPatchTarget::fromRawValue(std::string_view text) {
    return detail::enumFromTitle(allCases(), text);
}

const std::array<GammaPatchTarget, 3>& GammaPatchTarget::allCases() {
    static const std::array<GammaPatchTarget, 3> cases{rec709QuickTime, rec709Broadcast, srgbWeb};
    return cases;
}

Json GammaPatchTarget::toJson() const { return rawValue(); }
GammaPatchTarget GammaPatchTarget::fromJson(const Json& json) {
    return detail::enumFromJson<GammaPatchTarget>(json, "GammaPatchTarget");
}

// ---- ColorMetadata

std::string ColorMetadata::nclcTripletString() const {
    if (!colorPrimaries || !transferFunction || !matrixCoefficients) return "Untagged";
    return std::to_string(*colorPrimaries) + "-" + std::to_string(*transferFunction) + "-" +
           std::to_string(*matrixCoefficients);
}

bool ColorMetadata::isHDR() const noexcept {
    // One sign is enough: primaries 9 count as HDR even with a transfer of 1. An absent tag counts
    // as no sign of HDR.
    return (transferFunction && (*transferFunction == 16 || *transferFunction == 18)) ||
           (colorPrimaries && *colorPrimaries == 9);
}

// The order of the tests sets their precedence. HDR comes first, so a file with transfer 16 and no
// matrix is reported as HDR and not as missing tags. The test for missing tags must stay ahead of
// the later ones, because they dereference the optionals.
GammaHealthStatus ColorMetadata::gammaStatus() const noexcept {
    if (isHDR()) return GammaHealthStatus::hdrWorkflow;
    if (!transferFunction || !colorPrimaries || !matrixCoefficients || !hasColrAtom) {
        return GammaHealthStatus::missingColorTags;
    }
    if (*colorPrimaries != 1) return GammaHealthStatus::macGammaShiftRisk;
    // Transfer 2 (unspecified) stops here, so 1-2-1, the triplet of the rec709Broadcast target, is
    // rated a shift risk, while 1-1-1 and 1-13-1 go on to the next tests.
    if (*transferFunction != 1 && *transferFunction != 13) return GammaHealthStatus::macGammaShiftRisk;
    if (*matrixCoefficients != 1) return GammaHealthStatus::macGammaShiftRisk;
    // Good code points can still be overruled by the gama value when it lies less than 0.12 from
    // 2.4. A value of 2.35 is 0.05 away and is a risk; 2.2 is 0.2 away and passes. Without a gama
    // value the code points decide alone.
    if (gamaAtomValue && std::fabs(*gamaAtomValue - 2.4) < 0.12) return GammaHealthStatus::macGammaShiftRisk;
    return GammaHealthStatus::matchedQuickTime;
}

std::string ColorMetadata::humanExplanation() const {
    const std::string triplet = nclcTripletString();
    switch (gammaStatus()) {
        case GammaHealthStatus::matchedQuickTime:
            // gammaStatus does not look at colrType, so it can be absent here; the text then says
            // nclc.
            return "Tagged " + triplet + " (" + colrType.value_or("nclc") +
                   "). Matches Apple ColorSync across QuickTime, Safari, YouTube, and iPhone.";
        case GammaHealthStatus::macGammaShiftRisk: {
            std::string gamma;
            // The value is shown whenever there is one, even if the code points alone caused the
            // verdict: 2.4 adds " (gama 2.40)". snprintf cuts off a number too long for the
            // buffer.
            if (gamaAtomValue) {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, " (gama %.2f)", *gamaAtomValue);
                gamma = buffer;
            }
            return "Tagged " + triplet + gamma +
                   ". macOS ColorSync applies a ~1.96 vs 2.4 gamma mismatch \u2014 shadows will appear washed-out and "
                   "milky in QuickTime, Safari, and iOS.";
        }
        case GammaHealthStatus::missingColorTags:
            return "No `colr` (nclc/nclx) atom found in video sample entry. QuickTime and Chrome will guess color "
                   "space inconsistently, causing washed-out contrast.";
        case GammaHealthStatus::hdrWorkflow:
            return "HDR transfer (" + triplet + ") detected. Preserve PQ/HLG tags; do not force SDR Rec.709 tagging.";
    }
    // The four cases above all return, so this line only gives the function a result for a number
    // outside the enum.
    return {};
}

// The two has-flags are written every time, while an absent optional leaves its key out. fromJson
// mirrors this with plain and optional readers, so a key must be renamed in both.
Json ColorMetadata::toJson() const {
    Json json = Json::object();
    json["hasColrAtom"] = hasColrAtom;
    if (colrType) json["colrType"] = *colrType;
    if (colorPrimaries) json["colorPrimaries"] = *colorPrimaries;
    if (transferFunction) json["transferFunction"] = *transferFunction;
    if (matrixCoefficients) json["matrixCoefficients"] = *matrixCoefficients;
    if (fullRangeFlag) json["fullRangeFlag"] = *fullRangeFlag;
    json["hasGamaAtom"] = hasGamaAtom;
    if (gamaAtomValue) json["gamaAtomValue"] = json::number(*gamaAtomValue, "ColorMetadata.gamaAtomValue");
    if (colrAtomFileOffset) json["colrAtomFileOffset"] = *colrAtomFileOffset;
    if (gamaAtomFileOffset) json["gamaAtomFileOffset"] = *gamaAtomFileOffset;
    if (videoSampleEntryFourCC) json["videoSampleEntryFourCC"] = *videoSampleEntryFourCC;
    return json;
}

ColorMetadata ColorMetadata::fromJson(const Json& json) {
    const json::ObjectReader r(json, "ColorMetadata");
    // The fields are not checked against each other: hasColrAtom true without primaries loads as
    // it is, and gammaStatus then reports missing tags unless another tag marks it as HDR.
    ColorMetadata m;
    m.hasColrAtom = r.boolean("hasColrAtom");
    m.colrType = r.optionalString("colrType");
    m.colorPrimaries = r.optionalUInt16("colorPrimaries");
    m.transferFunction = r.optionalUInt16("transferFunction");
    m.matrixCoefficients = r.optionalUInt16("matrixCoefficients");
    m.fullRangeFlag = r.optionalBoolean("fullRangeFlag");
    m.hasGamaAtom = r.boolean("hasGamaAtom");
    m.gamaAtomValue = r.optionalNumber("gamaAtomValue");
    m.colrAtomFileOffset = r.optionalUInt64("colrAtomFileOffset");
    m.gamaAtomFileOffset = r.optionalUInt64("gamaAtomFileOffset");
    m.videoSampleEntryFourCC = r.optionalString("videoSampleEntryFourCC");
    return m;
}

}  // namespace lumivane
