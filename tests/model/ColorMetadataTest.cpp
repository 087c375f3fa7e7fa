/*
 * Pins how colour tags are judged and stored: the gamma verdict and its sentence, the triplet
 * text, the HDR test and the JSON form. The tags helper builds metadata from three codes, and the
 * message builders assemble the expected sentences, so a table row carries just what varies. The
 * last two tests walk the gamma statuses and the patch targets by position, and feed each target's
 * own triplet and gamma back into the verdict. No movie is opened; the values are made in memory.
 */
#include <gtest/gtest.h>

#include <limits>

#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Json.h"

namespace lumivane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using U16 = std::optional<std::uint16_t>;

// The gamma flag follows from the value: passing a number, NaN included, marks the atom present,
// and leaving it out marks it absent. hasColr and kind are independent of the codes, so a case can
// hold codes without the atom, or an atom with no kind.
ColorMetadata tags(U16 primaries, U16 transfer, U16 matrix, std::optional<double> gamma = std::nullopt,
                   bool hasColr = true, std::optional<std::string> kind = std::string("nclc")) {
    ColorMetadata m;
    m.hasColrAtom = hasColr;
    m.colrType = kind;
    m.colorPrimaries = primaries;
    m.transferFunction = transfer;
    m.matrixCoefficients = matrix;
    m.hasGamaAtom = gamma.has_value();
    m.gamaAtomValue = gamma;
    return m;
}

const std::string kMatched1 = "Tagged 1-1-1 (nclc). Matches Apple ColorSync across QuickTime, Safari, YouTube, and iPhone.";
const std::string kMissing =
    "No `colr` (nclc/nclx) atom found in video sample entry. QuickTime and Chrome will guess color space "
    "inconsistently, causing washed-out contrast.";
// The argument is the triplet and, when a gamma is known, that gamma with two decimals, as in
// "1-1-1 (gama 2.40)".
std::string risk(const std::string& middle) {
    return "Tagged " + middle +
           ". macOS ColorSync applies a ~1.96 vs 2.4 gamma mismatch \u2014 shadows will appear washed-out and milky in "
           "QuickTime, Safari, and iOS.";
}
std::string hdr(const std::string& triplet) {
    return "HDR transfer (" + triplet + ") detected. Preserve PQ/HLG tags; do not force SDR Rec.709 tagging.";
}

TEST(ColorMetadata, GammaStatusTable) {
    struct Case {
        const char* name;
        ColorMetadata metadata;
        GammaHealthStatus status;
        std::string explanation;
    };
    // The verdicts have an order. HDR codes win even without a colr atom (1-16-1) or with other
    // codes absent (primaries 9 alone, shown as Untagged). Next, a missing atom or code gives
    // missingColorTags. What remains is weighed by codes and gamma: 2.3 and 2.4 turn a matched
    // 1-1-1 into a risk, 2.28 and 2.52 do not, and NaN counts as not near 2.4. A matched sentence
    // leaves the gamma out, and an absent kind is printed as nclc.
    const Case cases[] = {
        {"1-1-1 nclc", tags(1, 1, 1), GammaHealthStatus::matchedQuickTime, kMatched1},
        {"1-1-1 kind absent", tags(1, 1, 1, std::nullopt, true, std::nullopt), GammaHealthStatus::matchedQuickTime,
         kMatched1},
        {"1-1-1 nclx", tags(1, 1, 1, std::nullopt, true, std::string("nclx")), GammaHealthStatus::matchedQuickTime,
         "Tagged 1-1-1 (nclx). Matches Apple ColorSync across QuickTime, Safari, YouTube, and iPhone."},
        {"1-13-1 gamma 2.2", tags(1, 13, 1, 2.2), GammaHealthStatus::matchedQuickTime,
         "Tagged 1-13-1 (nclc). Matches Apple ColorSync across QuickTime, Safari, YouTube, and iPhone."},
        {"1-1-1 gamma 1.96", tags(1, 1, 1, 1.96), GammaHealthStatus::matchedQuickTime, kMatched1},
        {"1-1-1 gamma 2.4", tags(1, 1, 1, 2.4), GammaHealthStatus::macGammaShiftRisk, risk("1-1-1 (gama 2.40)")},
        {"1-1-1 gamma 2.3", tags(1, 1, 1, 2.3), GammaHealthStatus::macGammaShiftRisk, risk("1-1-1 (gama 2.30)")},
        {"1-1-1 gamma 2.52", tags(1, 1, 1, 2.52), GammaHealthStatus::matchedQuickTime, kMatched1},
        {"1-1-1 gamma 2.28", tags(1, 1, 1, 2.28), GammaHealthStatus::matchedQuickTime, kMatched1},
        {"1-1-1 gamma NaN", tags(1, 1, 1, kNaN), GammaHealthStatus::matchedQuickTime, kMatched1},
        {"1-2-1 no gamma", tags(1, 2, 1), GammaHealthStatus::macGammaShiftRisk, risk("1-2-1")},
        {"1-2-1 gamma 2.4", tags(1, 2, 1, 2.4), GammaHealthStatus::macGammaShiftRisk, risk("1-2-1 (gama 2.40)")},
        {"2-2-2", tags(2, 2, 2), GammaHealthStatus::macGammaShiftRisk, risk("2-2-2")},
        {"6-6-6", tags(6, 6, 6), GammaHealthStatus::macGammaShiftRisk, risk("6-6-6")},
        {"1-1-6 matrix", tags(1, 1, 6), GammaHealthStatus::macGammaShiftRisk, risk("1-1-6")},
        {"9-16-9", tags(9, 16, 9), GammaHealthStatus::hdrWorkflow, hdr("9-16-9")},
        {"1-18-1", tags(1, 18, 1), GammaHealthStatus::hdrWorkflow, hdr("1-18-1")},
        {"9-1-9", tags(9, 1, 9), GammaHealthStatus::hdrWorkflow, hdr("9-1-9")},
        {"primaries 9 only", tags(9, std::nullopt, std::nullopt), GammaHealthStatus::hdrWorkflow, hdr("Untagged")},
        {"HDR without colr atom", tags(1, 16, 1, std::nullopt, false), GammaHealthStatus::hdrWorkflow, hdr("1-16-1")},
        {"no colr atom", tags(1, 1, 1, std::nullopt, false), GammaHealthStatus::missingColorTags, kMissing},
        {"matrix absent", tags(1, 1, std::nullopt), GammaHealthStatus::missingColorTags, kMissing},
        {"nothing", ColorMetadata{}, GammaHealthStatus::missingColorTags, kMissing},
    };
    for (const auto& c : cases) {
        // Status and sentence are checked separately because one status covers several sentences,
        // such as a risk with and without the gama part.
        EXPECT_EQ(c.metadata.gammaStatus(), c.status) << c.name;
        EXPECT_EQ(c.metadata.humanExplanation(), c.explanation) << c.name;
    }
}

// One absent code makes the whole triplet Untagged, while 0, 2 and 65535 are printed as plain
// numbers. A single sign is enough for HDR: 1-18-1 passes on its transfer alone, and primaries 9
// passes with nothing else known.
TEST(ColorMetadata, TripletTextAndHDR) {
    EXPECT_EQ(tags(1, 1, 1).nclcTripletString(), "1-1-1");
    EXPECT_EQ(tags(9, 16, 9).nclcTripletString(), "9-16-9");
    EXPECT_EQ(tags(65535, 0, 2).nclcTripletString(), "65535-0-2");
    EXPECT_EQ(tags(std::nullopt, 1, 1).nclcTripletString(), "Untagged");
    EXPECT_EQ(tags(1, std::nullopt, 1).nclcTripletString(), "Untagged");
    EXPECT_EQ(tags(1, 1, std::nullopt).nclcTripletString(), "Untagged");
    EXPECT_TRUE(tags(9, 16, 9).isHDR());
    EXPECT_TRUE(tags(1, 18, 1).isHDR());
    EXPECT_TRUE(tags(9, 1, 9).isHDR());
    EXPECT_TRUE(tags(9, std::nullopt, std::nullopt).isHDR());
    EXPECT_FALSE(tags(1, 1, 1).isHDR());
    EXPECT_FALSE(ColorMetadata{}.isHDR());
}

// The gamma takes part in equality as a double, so a NaN makes the metadata unequal even to
// itself. Code that detects changes with == would report one for such a value although nothing
// changed.
TEST(ColorMetadata, EqualityWithNaNGamma) {
    const ColorMetadata a = tags(1, 1, 1, 2.2);
    EXPECT_EQ(a, a);
    const ColorMetadata b = tags(1, 1, 1, kNaN);
    EXPECT_FALSE(b == b);
}

// Absent optional values are left out of the object, not written as null. The two flags are
// written even when false, because reading requires them.
TEST(ColorMetadataJson, OnlyTheFlagsWhenNothingElseIsKnown) {
    const ColorMetadata empty;
    const Json json = empty.toJson();
    EXPECT_EQ(json, Json::parse(R"({"hasColrAtom":false,"hasGamaAtom":false})"));
    EXPECT_EQ(ColorMetadata::fromJson(json), empty);
}

TEST(ColorMetadataJson, FullRoundTripAndStrictness) {
    ColorMetadata full = tags(1, 13, 1, 2.2, true, std::string("nclx"));
    // False, not absent: a writer that skipped false values would lose the difference.
    full.fullRangeFlag = false;
    // Above the signed 64-bit range and not exactly representable as a double, so the offset has
    // to stay an unsigned 64-bit integer through the text and back.
    full.colrAtomFileOffset = 0xFFFFFFFFFFFFFFF0ULL;
    full.gamaAtomFileOffset = 4096;
    full.videoSampleEntryFourCC = "avc1";
    const Json json = full.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // This order is not alphabetical, so it rests on toJson adding the fields in sequence and on
    // Json keeping insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"hasColrAtom", "colrType", "colorPrimaries", "transferFunction",
                                              "matrixCoefficients", "fullRangeFlag", "hasGamaAtom", "gamaAtomValue",
                                              "colrAtomFileOffset", "gamaAtomFileOffset", "videoSampleEntryFourCC"}));
    EXPECT_EQ(ColorMetadata::fromJson(Json::parse(json.dump())), full);

    // For an optional field, null reads the same as a missing key.
    Json nulls = json;
    nulls["colrType"] = nullptr;
    nulls["gamaAtomValue"] = nullptr;
    const ColorMetadata read = ColorMetadata::fromJson(nulls);
    EXPECT_FALSE(read.colrType);
    EXPECT_FALSE(read.gamaAtomValue);

    // A whole JSON number is accepted for a floating field; the opposite case, 1.5 for an integer
    // code, is refused below.
    Json integerGamma = json;
    integerGamma["gamaAtomValue"] = 2;
    EXPECT_EQ(ColorMetadata::fromJson(integerGamma).gamaAtomValue, 2.0);

    // The flags have no default: if one is missing, the reader throws and does not assume false.
    for (const char* flag : {"hasColrAtom", "hasGamaAtom"}) {
        Json missing = json;
        missing.erase(flag);
        EXPECT_THROW(ColorMetadata::fromJson(missing), LumivaneError) << flag;
    }
    // 65536 is one past the 16-bit limit, -1 and -5 are negative, 1.5 has a fraction and 1e30 does
    // not fit in 64 bits. Text, numbers and booleans are not converted into each other, so 0 is
    // not read as false.
    const std::pair<const char*, Json> wrong[] = {
        {"colorPrimaries", 65536}, {"colorPrimaries", -1},        {"colorPrimaries", 1.5},
        {"transferFunction", "1"}, {"colrAtomFileOffset", -5},    {"gamaAtomFileOffset", 1e30},
        {"fullRangeFlag", 0},      {"hasColrAtom", "true"},        {"gamaAtomValue", "2.2"},
        {"colrType", 1},
    };
    for (const auto& [key, value] : wrong) {
        // Starting from a valid object each time leaves the changed key as the sole cause of the
        // throw.
        Json bad = json;
        bad[key] = value;
        EXPECT_THROW(ColorMetadata::fromJson(bad), LumivaneError) << key << " = " << value.dump();
    }
}

// The titles double as the stored text, so rewording one makes saved values unreadable. The array
// must follow the order of allCases.
TEST(GammaHealthStatus, Titles) {
    const char* titles[] = {"QuickTime Matched (Rec.709-A)", "Mac Gamma Shift Risk", "Missing NCLC Color Tags",
                            "HDR / Wide Gamut"};
    for (std::size_t i = 0; i < 4; ++i) {
        const GammaHealthStatus status = GammaHealthStatus::allCases()[i];
        EXPECT_EQ(status.rawValue(), titles[i]);
        EXPECT_EQ(GammaHealthStatus::fromRawValue(titles[i]), status);
        EXPECT_EQ(GammaHealthStatus::fromJson(status.toJson()), status);
    }
    // Lookup is exact: without the spaces around the slash there is no match.
    EXPECT_FALSE(GammaHealthStatus::fromRawValue("HDR/Wide Gamut"));
}

// A target's title serves as raw value, id and JSON text at once, while the short label is
// separate and is not used for lookup here.
TEST(GammaPatchTarget, TableAndTitles) {
    struct Row {
        GammaPatchTarget target;
        const char* title;
        NclcTriplet triplet;
        double gamma;
        const char* label;
    };
    const Row rows[] = {
        {GammaPatchTarget::rec709QuickTime, "Rec.709-A (1-1-1) \u2014 Match QuickTime / Safari / YouTube", {1, 1, 1},
         1.96, "1-1-1 (Rec.709-A)"},
        {GammaPatchTarget::rec709Broadcast, "Rec.709 Gamma 2.4 (1-2-1) \u2014 Broadcast / Resolve Reference",
         {1, 2, 1}, 2.4, "1-2-1 (Gamma 2.4)"},
        {GammaPatchTarget::srgbWeb, "sRGB / Web (1-13-1) \u2014 Browser Consistency", {1, 13, 1}, 2.2,
         "1-13-1 (sRGB)"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(GammaPatchTarget::allCases()[i], row.target);
        EXPECT_EQ(row.target.rawValue(), row.title);
        EXPECT_EQ(row.target.id(), row.title);
        EXPECT_EQ(row.target.nclcTriplet(), row.triplet);
        EXPECT_EQ(row.target.gammaAtomValue(), row.gamma);
        EXPECT_EQ(row.target.shortLabel(), row.label);
        EXPECT_EQ(GammaPatchTarget::fromRawValue(row.title), row.target);
        EXPECT_EQ(GammaPatchTarget::fromJson(row.target.toJson()), row.target);

        // What each target classifies as once written into a file.
        const NclcTriplet t = row.target.nclcTriplet();
        // The broadcast target yields 1-2-1 with 2.4, so its own result is classed as a risk. The
        // other two, 1-1-1 with 1.96 and 1-13-1 with 2.2, come out matched.
        const auto status = tags(t.primaries, t.transfer, t.matrix, row.gamma).gammaStatus();
        EXPECT_EQ(status, row.target == GammaPatchTarget::rec709Broadcast ? GammaHealthStatus::macGammaShiftRisk
                                                                          : GammaHealthStatus::matchedQuickTime);
    }
    // A plain hyphen in place of the em dash makes a different title.
    EXPECT_FALSE(GammaPatchTarget::fromRawValue("sRGB / Web (1-13-1) - Browser Consistency"));
}

}  // namespace
}  // namespace lumivane
