// The gamma wipe's geometry and the colour-tag panel's texts and enabling rules, as tables.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LumivaneKit/ui/GammaSimulatorRules.h"
#include "LumivaneKit/ui/LVTheme.h"

using namespace lumivane;
using namespace lumivane::gammasim;

namespace {

// Builds tags as read from a file that has a colr atom. Passing nullopt as the type gives an atom
// whose type is not known, and the gama fields stay at their defaults unless a test sets them.
ColorMetadata tagged(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix,
                     std::optional<std::string> type = "nclc") {
    ColorMetadata tags;
    tags.hasColrAtom = true;
    tags.colrType = std::move(type);
    tags.colorPrimaries = primaries;
    tags.transferFunction = transfer;
    tags.matrixCoefficients = matrix;
    return tags;
}

// Default tags stand for a file without a colr atom; the chip and button tables rely on that
// default.
ColorMetadata untagged() { return ColorMetadata{}; }

// Compares the four numbers one by one, so a failure names the edge that is off and the tolerance
// is that of EXPECT_DOUBLE_EQ rather than QRectF's own fuzzy comparison.
void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

// The frame is scaled to fit and centred. For 1920x1080 in 1000x800 the width is the limit: the
// height is 1000 x 1080 / 1920 = 562.5, and half of the remaining 237.5 puts the top at 118.75. A
// zero side in the frame or the area has to give an empty rectangle instead of a division by zero.
TEST(GammaWipe, PictureRectangleFollowsTheFrame) {
    struct Case {
        const char* name;
        std::optional<QSizeF> frame;
        QSizeF area;
        QRectF expected;
    };
    const Case cases[] = {
        {"no frame: the whole area", std::nullopt, {1000, 800}, {0, 0, 1000, 800}},
        {"no frame in an empty area", std::nullopt, {0, 0}, {0, 0, 0, 0}},
        {"16:9 frame, bars above and below", QSizeF(1920, 1080), {1000, 800}, {0, 118.75, 1000, 562.5}},
        {"frame without width", QSizeF(0, 1080), {1000, 800}, {0, 0, 0, 0}},
        {"area without height", QSizeF(1920, 1080), {1000, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The trace adds the row's name to failures reported from inside the helper, whose own
        // line would be the same for each row.
        SCOPED_TRACE(c.name);
        expectRect(pictureRect(c.frame, c.area), c.expected);
    }
}

TEST(GammaWipe, DividerAndHandleSitOnTheSplit) {
    // This picture spans y 118.75 to 681.25, so its vertical middle, where the handle sits, is
    // 400.
    const QRectF picture = pictureRect(QSizeF(1920, 1080), {1000, 800});
    EXPECT_DOUBLE_EQ(dividerX(picture, 0.5), 500);
    EXPECT_EQ(handleCentre(picture, 0.5), QPointF(500, 400));
    // The reference width is a share of the picture's width: a quarter of 1000 is 250. An empty
    // picture gives 0.
    EXPECT_DOUBLE_EQ(referenceWidth(picture, 0.25), 250);
    EXPECT_DOUBLE_EQ(referenceWidth(QRectF(0, 0, 0, 0), 0.5), 0);
    // A portrait frame is centred, so the divider starts at the picture's left edge.
    const QRectF portrait = pictureRect(QSizeF(1080, 1920), {1000, 800});
    // The portrait picture is 800 x 1080 / 1920 = 450 wide and starts at (1000 - 450) / 2 = 275.
    // Half of it adds 225, which gives 500 again; only the split of 0 on the next line shows that
    // the left edge is counted in.
    EXPECT_DOUBLE_EQ(dividerX(portrait, 0.5), 500);
    EXPECT_DOUBLE_EQ(dividerX(portrait, 0.0), 275);
}

// The split is the pointer's distance from the picture's left edge divided by the picture's width,
// held between 0.04 and 0.96 so that the divider can't be pushed out of reach. For x 100 on the
// portrait picture, (100 - 275) / 450 is negative and becomes 0.04.
TEST(GammaWipe, PointerSetsTheSplitWithinFourAndNinetySixPercent) {
    struct Case {
        const char* name;
        double x;
        QRectF picture;
        double expected;
    };
    // The same two rectangles that the fitting tests work out for a 16:9 and a 9:16 frame in a
    // 1000x800 area.
    const QRectF wide(0, 118.75, 1000, 562.5);
    const QRectF portrait(275, 0, 450, 800);
    const Case cases[] = {
        {"press in the middle", 500, wide, 0.5},
        {"press at a third", 333, wide, 0.333},
        {"dragged past the left end", -200, wide, 0.04},
        {"dragged past the right end", 1400, wide, 0.96},
        {"just inside the left stop", 41, wide, 0.041},
        {"measured from the picture's edge", 275 + 225, portrait, 0.5},
        {"on the black bar left of a portrait picture", 100, portrait, 0.04},
        {"empty picture: measured against 1 pt", 0.5, QRectF(0, 0, 0, 0), 0.5},
        {"empty picture: past 1 pt stops at 96 %", 3, QRectF(0, 0, 0, 0), 0.96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The division can leave a rounding error in the last digits, so the result is compared
        // within a tiny tolerance.
        EXPECT_NEAR(splitForPointer(c.x, c.picture), c.expected, 1e-12);
    }
}

// The order of the checks matters: the before-fix preview is tested first and hides even a matched
// status. After that only matchedQuickTime gets the pass colour; the other three statuses in the
// table share the washed-out text.
TEST(GammaCaptions, PreviewWinsThenMatchedThenWashedOut) {
    struct Case {
        bool preview;
        GammaHealthStatus status;
        const char* text;
        QColor color;
    };
    const Case cases[] = {
        {true, GammaHealthStatus::matchedQuickTime, "BEFORE FIX · SIMULATED 1.96 WASHOUT", LVTheme::warning()},
        {true, GammaHealthStatus::macGammaShiftRisk, "BEFORE FIX · SIMULATED 1.96 WASHOUT", LVTheme::warning()},
        {false, GammaHealthStatus::matchedQuickTime, "QUICKTIME / SAFARI / iPHONE (MATCHED ✓)", LVTheme::pass()},
        {false, GammaHealthStatus::macGammaShiftRisk, "CLIENT QUICKTIME / SAFARI / iPHONE (1.96 WASHED-OUT)",
         LVTheme::warning()},
        {false, GammaHealthStatus::missingColorTags, "CLIENT QUICKTIME / SAFARI / iPHONE (1.96 WASHED-OUT)",
         LVTheme::warning()},
        {false, GammaHealthStatus::hdrWorkflow, "CLIENT QUICKTIME / SAFARI / iPHONE (1.96 WASHED-OUT)",
         LVTheme::warning()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Caption caption = washoutCaption(c.preview, c.status);
        EXPECT_EQ(caption.text, QString::fromUtf8(c.text));
        EXPECT_EQ(caption.color, c.color);
    }
    // The reference side takes no status or preview argument, so its caption stays the same
    // whatever the file's tags are.
    EXPECT_EQ(referenceCaption().text, QStringLiteral("RESOLVE REFERENCE (GAMMA 2.4)"));
    EXPECT_EQ(referenceCaption().color, LVTheme::pass());
}

TEST(GammaPanel, ChipsReadTheTags) {
    struct Case {
        const char* name;
        ColorMetadata tags;
        std::string codec;
        const char* colr;
        const char* gama;
        const char* entry;
    };
    // The sample entry code is set as well and wins over the codec passed in: the chip reads apch,
    // not avc1. The gama value is printed with two decimals, so 2.2 becomes 2.20.
    ColorMetadata withGama = tagged(1, 2, 1);
    withGama.hasGamaAtom = true;
    withGama.gamaAtomValue = 2.2;
    withGama.videoSampleEntryFourCC = "apch";
    ColorMetadata nclx = tagged(9, 16, 9, "nclx");
    // Only the value is set here, not hasGamaAtom, and the chip is still expected to show it,
    // rounded from 1.961 to 1.96.
    nclx.gamaAtomValue = 1.961;
    ColorMetadata partial = tagged(1, 1, 1);
    // With one of the three codes absent the chip shows no partial triplet: the whole value reads
    // Untagged. The colr atom is still there, so it doesn't read Missing.
    partial.matrixCoefficients.reset();
    const Case cases[] = {
        {"tagged 1-2-1 with gama 2.2", withGama, "avc1", "nclc · 1-2-1", "2.20", "apch"},
        {"no colr type reads nclc", tagged(1, 1, 1, std::nullopt), "avc1", "nclc · 1-1-1", "None", "avc1"},
        {"nclx HDR", nclx, "hvc1", "nclx · 9-16-9", "1.96", "hvc1"},
        {"no colr atom", untagged(), "avc1", "Missing", "None", "avc1"},
        {"a code missing", partial, "avc1", "nclc · Untagged", "None", "avc1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colrChipValue(c.tags), QString::fromUtf8(c.colr));
        EXPECT_EQ(gamaChipValue(c.tags), QString::fromUtf8(c.gama));
        EXPECT_EQ(codecChipValue(c.tags, c.codec), QString::fromUtf8(c.entry));
    }
}

// Patching is decided first, then whether the tags already carry the chosen target, then HDR. The
// fix is enabled only when none of the three applies. The copy button ignores the target, so a
// matched file can still be saved as a copy, while HDR and a running patch turn it off.
TEST(GammaPanel, FixAndCopyButtonsFollowTagsTargetAndPatching) {
    struct Case {
        const char* name;
        ColorMetadata tags;
        GammaPatchTarget target;
        bool patching;
        const char* fixTitle;
        const char* fixIcon;
        bool fixEnabled;
        bool copyEnabled;
    };
    const Case cases[] = {
        {"already carries 1-1-1", tagged(1, 1, 1), GammaPatchTarget::rec709QuickTime, false, "Gamma Matched (1-1-1)",
         "checkmark.circle.fill", false, true},
        {"1-1-1 file, target 1-2-1", tagged(1, 1, 1), GammaPatchTarget::rec709Broadcast, false, "Fix Mac Gamma (0.1s)",
         "bolt.fill", true, true},
        {"1-2-1 file, target 1-2-1", tagged(1, 2, 1), GammaPatchTarget::rec709Broadcast, false, "Gamma Matched (1-2-1)",
         "checkmark.circle.fill", false, true},
        {"1-13-1 target", tagged(1, 13, 1), GammaPatchTarget::srgbWeb, false, "Gamma Matched (1-13-1)",
         "checkmark.circle.fill", false, true},
        {"no colr atom never carries the target", untagged(), GammaPatchTarget::rec709QuickTime, false,
         "Fix Mac Gamma (0.1s)", "bolt.fill", true, true},
        {"HDR: both off", tagged(9, 16, 9), GammaPatchTarget::rec709QuickTime, false, "Fix Mac Gamma (0.1s)",
         "bolt.fill", false, false},
        {"patching wins over matched", tagged(1, 1, 1), GammaPatchTarget::rec709QuickTime, true, "Patching…",
         "hourglass", false, false},
        {"patching an at-risk file", tagged(1, 2, 1), GammaPatchTarget::rec709QuickTime, true, "Patching…", "hourglass",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same tags can give either face depending on the target: 1-1-1 is matched against
        // rec709QuickTime but can be fixed against rec709Broadcast.
        const ButtonFace fix = fixButton(c.tags, c.target, c.patching);
        EXPECT_EQ(fix.title, QString::fromUtf8(c.fixTitle));
        EXPECT_EQ(fix.icon, QString::fromUtf8(c.fixIcon));
        EXPECT_EQ(fix.enabled, c.fixEnabled);
        const ButtonFace copy = copyButton(c.tags, c.patching);
        EXPECT_EQ(copy.title, QStringLiteral("Save Fixed Copy"));
        EXPECT_EQ(copy.enabled, c.copyEnabled);
    }
}

// The triplet is written primaries, transfer, matrix. The three targets differ only in the middle
// number.
TEST(GammaPanel, TargetTripletComesFromTheTarget) {
    EXPECT_EQ(targetTripletText(GammaPatchTarget::rec709QuickTime), QStringLiteral("1-1-1"));
    EXPECT_EQ(targetTripletText(GammaPatchTarget::rec709Broadcast), QStringLiteral("1-2-1"));
    EXPECT_EQ(targetTripletText(GammaPatchTarget::srgbWeb), QStringLiteral("1-13-1"));
    // Only an exact match counts: 1-1-13 is not 1-13-1, and a colr atom is required.
    EXPECT_FALSE(carriesTarget(tagged(1, 1, 13), GammaPatchTarget::srgbWeb));
    ColorMetadata codesWithoutAtom = tagged(1, 1, 1);
    // The three codes agree with the target, so only the cleared flag can make the check below
    // fail.
    codesWithoutAtom.hasColrAtom = false;
    EXPECT_FALSE(carriesTarget(codesWithoutAtom, GammaPatchTarget::rec709QuickTime));
}

// The switch appears for 1-1-1 alone here. 1-2-1, no tags and HDR each keep it hidden.
TEST(GammaPanel, CompareSwitchOnlyForMatchedTags) {
    EXPECT_TRUE(showsCompareSwitch(tagged(1, 1, 1)));
    EXPECT_FALSE(showsCompareSwitch(tagged(1, 2, 1)));
    EXPECT_FALSE(showsCompareSwitch(untagged()));
    EXPECT_FALSE(showsCompareSwitch(tagged(9, 16, 9)));
}

TEST(GammaPanel, ResultBoxTexts) {
    struct Case {
        const char* name;
        bool inPlace;
        ColorMetadata before;
        double milliseconds;
        const char* headline;
        const char* detail;
        // No value means that no undo button is expected at all, which is different from a
        // disabled one.
        std::optional<const char*> undo;
    };
    const Case cases[] = {
        {"in place, under a millisecond", true, tagged(1, 2, 1), 0.4,
         "100% Complete — NCLC Color Tag Rewritten (1-2-1 → 1-1-1) in 0.4 ms",
         "Updated in-place: /Volumes/Job/Spot.mov · Bit-exact lossless header patch (no transcode needed)",
         "Undo (1-2-1)"},
        {"a copy, rounded to whole ms", false, tagged(1, 2, 1), 12.6,
         "100% Complete — NCLC Color Tag Rewritten (1-2-1 → 1-1-1) in 13 ms",
         "Saved copy: /Volumes/Job/Spot.mov · Bit-exact lossless header patch (no transcode needed)", "Undo (1-2-1)"},
        {"inserted atom: no undo", true, untagged(), 3.0,
         "100% Complete — NCLC Color Tag Rewritten (Untagged → 1-1-1) in 3 ms",
         "Updated in-place: /Volumes/Job/Spot.mov · Bit-exact lossless header patch (no transcode needed)",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GammaPatchResult result;
        result.outputURL = "/Volumes/Job/Spot.mov";
        result.patchedInPlace = c.inPlace;
        result.previousMetadata = c.before;
        // The new tags are 1-1-1 in each row, so the right side of the arrow in the headline is
        // fixed and only the left side follows the row.
        result.updatedMetadata = tagged(1, 1, 1);
        // Times under a millisecond keep one decimal, as in 0.4 ms; longer ones are rounded to
        // whole numbers, so 12.6 reads 13.
        result.elapsedMilliseconds = c.milliseconds;
        EXPECT_EQ(resultHeadline(result), QString::fromUtf8(c.headline));
        EXPECT_EQ(resultDetail(result), QString::fromUtf8(c.detail));
        const auto undo = undoButton(result, false);
        // Both sides must agree before the block below runs, because it dereferences the expected
        // title whenever a button exists.
        ASSERT_EQ(undo.has_value(), c.undo.has_value());
        if (undo) {
            // The title carries the tags the undo would bring back, taken from previousMetadata. A
            // file that had none gives no triplet to return to, hence no button.
            EXPECT_EQ(undo->title, QString::fromUtf8(*c.undo));
            EXPECT_EQ(undo->icon, QStringLiteral("arrow.uturn.backward"));
            EXPECT_TRUE(undo->enabled);
            EXPECT_FALSE(undoButton(result, true)->enabled);  // no undo while a patch runs
        }
    }
}

}  // namespace
