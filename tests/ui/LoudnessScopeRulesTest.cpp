// The loudness scope's cards, fixer texts, meters and graph plan, as tables.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/LoudnessScopeRules.h"

using namespace lumivane;
using namespace lumivane::loudnessscope;

namespace {

// Each ordered comparison with NaN is false, so the cases using it pin down which way every check
// falls when a reading is not a number.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A baseline that passes every card for the YouTube preset. Tests copy it and change one figure,
// so a failing card can be traced to that figure. Changing a value here also changes the texts
// expected below, such as -9.84 shown as -9.8.
AudioHealthSummary healthy() {
    AudioHealthSummary audio;
    audio.hasAudio = true;
    audio.integratedLUFS = -14.2;
    audio.shortTermMaxLUFS = -9.84;
    audio.loudnessRangeLU = 6.4;
    audio.truePeakdBTP = -1.5;
    audio.leftRMSdBFS = -20;
    audio.rightRMSdBFS = -21;
    audio.minPhaseCorrelation = 0.87;
    return audio;
}

TEST(LoudnessCards, YouTubeReadingsAgainstTheReportsPreset) {
    const auto cards = statCards(healthy(), DeliveryPreset::youtube);
    const char* titles[] = {"INTEGRATED LOUDNESS", "TRUE-PEAK MAX (4× OVERSAMPLED)", "LOUDNESS RANGE (LRA)",
                            "MONO PHASE CORRELATION"};
    const char* values[] = {"-14.2 LUFS", "-1.50 dBTP", "6.4 LU", "+0.87"};
    const char* subtitles[] = {"Target: -14 LUFS ±1.5", "Ceiling: -1.0 dBTP", "Short-Term Max: -9.8 LUFS",
                               "Healthy mono fold-down"};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(cards[i].title, QString::fromUtf8(titles[i]));
        EXPECT_EQ(cards[i].value, QString::fromUtf8(values[i]));
        EXPECT_EQ(cards[i].subtitle, QString::fromUtf8(subtitles[i]));
        EXPECT_TRUE(cards[i].ok);
    }
}

TEST(LoudnessCards, OkEdgesOfEachCard) {
    struct Case {
        const char* name;
        DeliveryPreset preset;
        // A plain function pointer, so the lambdas in the table must capture nothing; they can
        // still use nan because it is a namespace constant.
        void (*adjust)(AudioHealthSummary&);
        // Position in the result of statCards: 0 is integrated loudness, 1 true peak, 2 loudness
        // range and 3 phase correlation.
        std::size_t card;
        bool ok;
        const char* value;
        const char* subtitle;
    };
    // Limits are inclusive: -15.5 is 1.5 from -14 and passes, -15.6 is 1.6 away and fails; a peak
    // of -1.00 passes and -0.99 fails. Loudness may miss on either side, so EU broadcast at -21.9
    // fails by being 1.1 too loud. A NaN reading fails its card, but the phase subtitle is chosen
    // separately and changes only for a value below -0.25, so it keeps the healthy text.
    const Case cases[] = {
        {"-15.5 is exactly 1.5 off", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.integratedLUFS = -15.5; },
         0, true, "-15.5 LUFS", "Target: -14 LUFS ±1.5"},
        {"-15.6 is too quiet", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.integratedLUFS = -15.6; }, 0,
         false, "-15.6 LUFS", "Target: -14 LUFS ±1.5"},
        {"-12.5 is at the loud edge", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.integratedLUFS = -12.5; },
         0, true, "-12.5 LUFS", "Target: -14 LUFS ±1.5"},
        {"Netflix target and tolerance", DeliveryPreset::netflix,
         [](AudioHealthSummary& a) { a.integratedLUFS = -25.0; }, 0, true, "-25.0 LUFS", "Target: -27 LUFS ±2.0"},
        {"EU broadcast -23 ±1", DeliveryPreset::euBroadcast, [](AudioHealthSummary& a) { a.integratedLUFS = -21.9; }, 0,
         false, "-21.9 LUFS", "Target: -23 LUFS ±1.0"},
        {"loudness not a number", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.integratedLUFS = nan; }, 0,
         false, "nan LUFS", "Target: -14 LUFS ±1.5"},
        {"peak at the ceiling", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.truePeakdBTP = -1.0; }, 1, true,
         "-1.00 dBTP", "Ceiling: -1.0 dBTP"},
        {"peak just over", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.truePeakdBTP = -0.99; }, 1, false,
         "-0.99 dBTP", "Ceiling: -1.0 dBTP"},
        {"US broadcast ceiling", DeliveryPreset::usBroadcast, [](AudioHealthSummary& a) { a.truePeakdBTP = -1.5; }, 1,
         false, "-1.50 dBTP", "Ceiling: -2.0 dBTP"},
        {"peak not a number", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.truePeakdBTP = nan; }, 1, false,
         "nan dBTP", "Ceiling: -1.0 dBTP"},
        {"any range is ok", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.loudnessRangeLU = 31.0; }, 2, true,
         "31.0 LU", "Short-Term Max: -9.8 LUFS"},
        {"phase -0.25 holds", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.minPhaseCorrelation = -0.25; }, 3,
         true, "-0.25", "Healthy mono fold-down"},
        {"phase -0.26 vanishes", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.minPhaseCorrelation = -0.26; },
         3, false, "-0.26", "⚠️ Vanishes on iPhone mono!"},
        {"phase not a number", DeliveryPreset::youtube, [](AudioHealthSummary& a) { a.minPhaseCorrelation = nan; }, 3,
         false, "+nan", "Healthy mono fold-down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so one adjustment never carries over into the next.
        AudioHealthSummary audio = healthy();
        c.adjust(audio);
        const StatCard card = statCards(audio, c.preset)[c.card];
        EXPECT_EQ(card.ok, c.ok);
        EXPECT_EQ(card.value, QString::fromUtf8(c.value));
        EXPECT_EQ(card.subtitle, QString::fromUtf8(c.subtitle));
    }
    // The flag alone picks the colours: a failing card gets the critical colour for its value and
    // the same colour at half opacity for its outline.
    EXPECT_EQ(cardValueColor(true), LVTheme::pass());
    EXPECT_EQ(cardValueColor(false), LVTheme::critical());
    EXPECT_EQ(cardOutlineColor(true), LVTheme::border());
    EXPECT_EQ(cardOutlineColor(false), LVTheme::withOpacity(LVTheme::critical(), 0.5));
}

// Only the values turn into placeholders. The subtitles are still built from the preset and the
// summary, which is why the short-term maximum reads -70.0.
TEST(LoudnessCards, NoAudioReadsDashesInThePassColour) {
    const auto cards = statCards(AudioHealthSummary::empty(), DeliveryPreset::youtube);
    const char* values[] = {"No Audio", "—", "—", "—"};
    const char* subtitles[] = {"Target: -14 LUFS ±1.5", "Ceiling: -1.0 dBTP", "Short-Term Max: -70.0 LUFS",
                               "Healthy mono fold-down"};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i].value, QString::fromUtf8(values[i]));
        EXPECT_EQ(cards[i].subtitle, QString::fromUtf8(subtitles[i]));
        EXPECT_TRUE(cards[i].ok) << i;
    }
    // Without audio, even figures that would fail are not judged.
    AudioHealthSummary silentButOdd = AudioHealthSummary::empty();
    // With audio present, -0.9 would fail the phase card and a peak of 3 would fail the ceiling,
    // so a pass here can only come from the missing audio.
    silentButOdd.minPhaseCorrelation = -0.9;
    silentButOdd.truePeakdBTP = 3;
    for (const StatCard& card : statCards(silentButOdd, DeliveryPreset::youtube)) EXPECT_TRUE(card.ok);
}

// The numbers in the texts come from the preset, so the description, the legend and the loudness
// card must agree on one target. The argument of fixButton tells whether a fix is running: true
// changes the title and disables the button.
TEST(LoudnessFixer, TextsAndButton) {
    EXPECT_EQ(
        fixerDescription(DeliveryPreset::youtube),
        QString::fromUtf8("Remasters audio to -14 LUFS / -1.0 dBTP ceiling while copying video untouched in seconds."));
    EXPECT_EQ(
        fixerDescription(DeliveryPreset::usBroadcast),
        QString::fromUtf8("Remasters audio to -24 LUFS / -2.0 dBTP ceiling while copying video untouched in seconds."));
    EXPECT_EQ(fixButton(false).title, QStringLiteral("Fix Loudness & Peak"));
    EXPECT_TRUE(fixButton(false).enabled);
    EXPECT_EQ(fixButton(true).title, QString::fromUtf8("Remuxing Audio…"));
    EXPECT_FALSE(fixButton(true).enabled);
    EXPECT_EQ(targetLegend(DeliveryPreset::youtube), QStringLiteral("Target (-14 LUFS)"));
    EXPECT_EQ(targetLegend(DeliveryPreset::netflix), QStringLiteral("Target (-27 LUFS)"));
}

// The headline is the same for every case, since the number of repaired blocks affects only the
// detail line. With 0 blocks the repair part is left out together with its separator.
TEST(LoudnessFixer, ResultLines) {
    struct Case {
        std::int64_t blocks;
        const char* detail;
    };
    const Case cases[] = {
        {0, "Saved: Spot_AudioFixed.mov"},
        {1, "Saved: Spot_AudioFixed.mov · Repaired 1 inverted-phase blocks"},
        {12, "Saved: Spot_AudioFixed.mov · Repaired 12 inverted-phase blocks"},
    };
    for (const Case& c : cases) {
        AudioFixResult result;
        // Only the file name reaches the detail line; the folder is dropped.
        result.outputURL = "/jobs/Spot_AudioFixed.mov";
        // The figures carry more digits than are shown, to check the rounding: -20.14 gives -20.1,
        // -1.234 gives -1.23 and 2.26 gives 2.3.
        result.previousLUFS = -20.14;
        result.updatedLUFS = -14.02;
        result.previousTruePeakdBTP = -3.2;
        result.updatedTruePeakdBTP = -1.234;
        result.elapsedSeconds = 2.26;
        result.fixedPhaseBlocks = c.blocks;
        EXPECT_EQ(resultHeadline(result),
                  QString::fromUtf8("100% Complete — Normalized -20.1 → -14.0 LUFS · Peak -3.20 → -1.23 dBTP in 2.3s "
                                    "(Video Bit-Exact)"));
        EXPECT_EQ(resultDetail(result), QString::fromUtf8(c.detail));
    }
}

// The bar maps -60..0 dBFS to 0..1 and clamps outside that, so -30 fills half and 3 fills it all.
// The drawn width never drops below 2: at -59.5 the fill is 0.5 / 60, or about 1.7 of 200, and is
// raised to 2. A channel is dead only below -55, so -55 itself is alive and -55.1 is not. NaN
// counts as a full, live bar.
TEST(LoudnessMeters, FillDeadAndColours) {
    struct Case {
        double dBFS;
        double fill;
        double width;  // of a 200 pt bar
        bool dead;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, 200, false, "0.0 dBFS"},
        {3, 1, 200, false, "3.0 dBFS"},
        {-30, 0.5, 100, false, "-30.0 dBFS"},
        {-60, 0, 2, true, "-60.0 dBFS"},
        {-96, 0, 2, true, "-96.0 dBFS"},
        {-59.5, 0.5 / 60, 2, true, "-59.5 dBFS"},  // thinner than the stub
        {-55, 5.0 / 60, 200 * 5.0 / 60, false, "-55.0 dBFS"},
        {-55.1, 4.9 / 60, 200 * 4.9 / 60, true, "-55.1 dBFS"},
        {nan, 1, 200, false, "nan dBFS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dBFS);
        // Fractions such as 5.0 / 60 have no exact binary form, so fill and width are compared
        // with a small tolerance.
        EXPECT_NEAR(meterFill(c.dBFS), c.fill, 1e-12);
        EXPECT_NEAR(meterFillWidth(c.dBFS, 200), c.width, 1e-9);
        EXPECT_EQ(isDeadChannel(c.dBFS), c.dead);
        EXPECT_EQ(meterValueText(c.dBFS), QString::fromUtf8(c.text));
        // A dead channel turns label, bar and value critical together, while a live one uses a
        // different colour for each.
        const MeterColors colors = meterColors(c.dBFS);
        EXPECT_EQ(colors.label, c.dead ? LVTheme::critical() : LVTheme::accent());
        EXPECT_EQ(colors.bar, c.dead ? LVTheme::critical() : LVTheme::pass());
        EXPECT_EQ(colors.value, c.dead ? LVTheme::critical() : LVTheme::secondaryText());
    }
}

// The graph spans 0 LUFS at the top to -48 at the bottom, so y is -lufs / 48 times the height: -6
// gives 6 / 48 * 480 = 60. Levels outside the span stick to the nearest edge, and NaN goes to the
// top.
TEST(LoudnessGraph, LevelsAndTargetLine) {
    struct Case {
        double lufs;
        double y;  // on a graph 480 pt tall
    };
    const Case levels[] = {{0, 0}, {5, 0}, {-24, 240}, {-48, 480}, {-70, 480}, {-6, 60}, {nan, 0}};
    for (const Case& c : levels) EXPECT_NEAR(levelY(c.lufs, 480), c.y, 1e-9) << c.lufs;

    struct TargetCase {
        DeliveryPreset preset;
        double fraction;
    };
    const TargetCase targets[] = {
        {DeliveryPreset::netflix, 0.5625}, {DeliveryPreset::usBroadcast, 0.5}, {DeliveryPreset::youtube, 14.0 / 48}};
    // The summary is empty, so this also shows that the target line needs no timeline. For
    // Netflix, 27 / 48 is 0.5625, which puts the line at 225 of 400.
    for (const TargetCase& t : targets) {
        const GraphPlan plan = graphPlan({}, t.preset, 10, 0, {600, 400});
        EXPECT_NEAR(plan.targetY, t.fraction * 400, 1e-9) << t.preset.rawValue();
    }
    // The target line is not clamped like the levels are.
    EXPECT_NEAR(targetY(-60, 480), 600, 1e-9);
    // Here 6 LUFS lies above the top edge: -6 / 48 * 480 = -60.
    EXPECT_NEAR(targetY(6, 480), -60, 1e-9);
}

TEST(LoudnessGraph, CurvesTicksAndPlayheadNeedTwoPoints) {
    auto point = [](double t, double momentary, double shortTerm, double phase) {
        LoudnessTimelinePoint p;
        p.timeSeconds = t;
        p.momentaryLUFS = momentary;
        p.shortTermLUFS = shortTerm;
        p.phaseCorrelation = phase;
        return p;
    };
    AudioHealthSummary audio = healthy();
    // The phase of this point is low enough for a tick, so the empty tick list below comes from
    // there being just one point. The grid does not depend on the timeline and is complete even
    // then.
    audio.timeline = {point(1, -24, -12, -0.2501)};
    GraphPlan one = graphPlan(audio, DeliveryPreset::youtube, 10, 5, {500, 480});
    EXPECT_EQ(one.gridY.size(), 7u);
    EXPECT_TRUE(one.momentary.empty());
    EXPECT_TRUE(one.shortTerm.empty());
    EXPECT_TRUE(one.phaseDipTicks.empty());
    EXPECT_FALSE(one.playheadX.has_value());

    // Ten seconds across 500 gives 50 per second, so the points land at x 50, 250 and 600. The
    // last lies beyond the duration and is kept there, not pulled back to the edge.
    audio.timeline = {point(1, -24, -12, -0.2501), point(5, -48, 0, -0.25), point(12, nan, -6, 0.9)};
    const GraphPlan plan = graphPlan(audio, DeliveryPreset::youtube, 10, 5, {500, 480});
    ASSERT_EQ(plan.momentary.size(), 3u);
    EXPECT_EQ(plan.momentary[0], QPointF(50, 240));
    EXPECT_EQ(plan.momentary[1], QPointF(250, 480));
    EXPECT_EQ(plan.momentary[2], QPointF(600, 0));  // past the end, off the graph; a NaN level on top
    ASSERT_EQ(plan.shortTerm.size(), 3u);
    EXPECT_EQ(plan.shortTerm[0], QPointF(50, 120));
    EXPECT_EQ(plan.shortTerm[1], QPointF(250, 0));
    ASSERT_EQ(plan.phaseDipTicks.size(), 1u);  // -0.2501 dips, -0.25 does not
    // The tick is 4 wide and centred on x 50, hence 48, and its 10 of height end at the bottom
    // edge, 480.
    EXPECT_EQ(plan.phaseDipTicks[0], QRectF(48, 470, 4, 10));
    ASSERT_TRUE(plan.playheadX.has_value());
    EXPECT_DOUBLE_EQ(*plan.playheadX, 250);
    // The grid runs from the quietest line to the loudest, so y falls along the list, from 420 at
    // the front to 60 at the back.
    EXPECT_DOUBLE_EQ(plan.gridY.front(), 480 * (1 - 6.0 / 48));  // -42 LUFS
    EXPECT_DOUBLE_EQ(plan.gridY.back(), 480 * (1 - 42.0 / 48));  // -6 LUFS

    // A movie of no length spans 0.1 s.
    const GraphPlan instant = graphPlan(audio, DeliveryPreset::youtube, 0, 0.05, {500, 480});
    // Halfway through the 0.1 s span: 0.05 / 0.1 * 500 = 250. Without that minimum, a duration of
    // 0 would mean dividing by zero.
    EXPECT_DOUBLE_EQ(*instant.playheadX, 250);
}

}  // namespace
