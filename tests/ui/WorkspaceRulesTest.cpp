// The workspace's texts and choices, as tables.

#include <gtest/gtest.h>

#include <limits>

#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/WorkspaceRules.h"
#include "ui/WorkspaceFixtures.h"

using namespace lumivane;
using namespace lumivane::workspace;

namespace {

// Builds the findings grouped by severity, most severe first. No category is passed, and the chip
// test below relies on such findings counting as technical.
std::vector<QCIssue> findingsOf(int critical, int warning, int info, int pass = 0) {
    std::vector<QCIssue> issues;
    for (int i = 0; i < critical; ++i) issues.push_back(test::findingAt(1, QCSeverity::critical));
    for (int i = 0; i < warning; ++i) issues.push_back(test::findingAt(2, QCSeverity::warning));
    for (int i = 0; i < info; ++i) issues.push_back(test::findingAt(3, QCSeverity::info));
    for (int i = 0; i < pass; ++i) issues.push_back(test::findingAt(4, QCSeverity::pass));
    return issues;
}

// Changes only the two values the scan speed is worked out from. The movie's size, frame rate and
// codec stay as the fixture sets them, and the details line test expects those.
ScanReport timedReport(std::int64_t frames, double seconds) {
    ScanReport report = test::workspaceReport("/movies/spot.mov");
    report.framesAnalyzed = frames;
    report.scanDurationSeconds = seconds;
    return report;
}

}  // namespace

TEST(WorkspaceShell, ModesChooseTheStrips) {
    struct Case {
        WorkspaceMonitorMode mode;
        bool timeline;
        bool readout;
    };
    // The two strips are decided separately: the revision diff loses the timeline but keeps the
    // readout, while the watch folder loses both.
    const Case cases[] = {
        {WorkspaceMonitorMode::qcInspector, true, true},
        {WorkspaceMonitorMode::gammaSimulator, true, true},
        {WorkspaceMonitorMode::audioScope, true, true},
        {WorkspaceMonitorMode::revisionDiff, false, true},
        {WorkspaceMonitorMode::watchFolder, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.rawValue());
        EXPECT_EQ(modeShowsTimeline(c.mode), c.timeline);
        EXPECT_EQ(modeShowsReadout(c.mode), c.readout);
    }
}

// The wording comes from the worst severity present, while the number adds up the severities: 1
// critical and 3 warnings read as 4 alerts, and 2 critical with 10 info as 12. Without a critical
// or warning finding the pill passes and reads 0 issues, even when the report holds three info
// findings.
TEST(StatusRibbon, PillFollowsTheMostSevereFindingAndCountsThemAll) {
    struct Case {
        int critical, warning, info, pass;
        const char* text;
        QColor color;
        const char* icon;
    };
    const Case cases[] = {
        {1, 3, 0, 0, "ACTION REQUIRED · 4 ALERTS", LVTheme::critical(), "exclamationmark.triangle.fill"},
        {0, 2, 5, 0, "WARNINGS · 7 ALERTS", LVTheme::warning(), "exclamationmark.triangle.fill"},
        {0, 0, 3, 1, "QC PASSED · 0 ISSUES", LVTheme::pass(), "checkmark.seal.fill"},  // info only still passes
        {0, 0, 0, 0, "QC PASSED · 0 ISSUES", LVTheme::pass(), "checkmark.seal.fill"},
        {2, 0, 10, 0, "ACTION REQUIRED · 12 ALERTS", LVTheme::critical(), "exclamationmark.triangle.fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScanReport report = test::workspaceReport("/movies/spot.mov", findingsOf(c.critical, c.warning, c.info, c.pass));
        const PillFace pill = statusPill(report);
        EXPECT_EQ(pill.text, QString::fromUtf8(c.text));
        EXPECT_EQ(pill.color, c.color);
        EXPECT_EQ(pill.icon, QString::fromUtf8(c.icon));
    }
}

TEST(StatusRibbon, DetailsLineNamesTheMovieAndTheScanSpeed) {
    // 2400 frames over 4.0 s give the 600 fps at the end of the line. The file size is taken from
    // the report's own formatter, so this checks where the size stands and not how it is written.
    ScanReport report = timedReport(2400, 4.0);
    EXPECT_EQ(fileDetailsLine(report), QString::fromUtf8("1080p (1920×1080) · 25.000 fps · H.264 · ") +
                                           QString::fromStdString(report.mediaInfo.formattedFileSize()) +
                                           QString::fromUtf8(" · Scanned in 4.0s (600 fps)"));
    report.mediaInfo.frameRate = 29.97;
    report.mediaInfo.width = 1280;
    report.mediaInfo.height = 720;
    // Only the start is compared. 1280×720 appears without a short name such as 1080p, and the
    // rate is padded to three decimals, so 29.97 reads 29.970.
    EXPECT_TRUE(fileDetailsLine(report).startsWith(QString::fromUtf8("1280×720 · 29.970 fps · ")));

    struct Case {
        std::int64_t frames;
        double seconds;
        std::int64_t speed;
    };
    // Speed is frames divided by seconds, cut to a whole number. A duration that is zero, negative
    // or not a number gives 0 instead of a division result, and so does a scan of no frames.
    const Case cases[] = {
        {2400, 4.0, 600}, {2400, 3.5, 685},  // 685.7 truncated
        {2400, 0.0, 0},   {2400, -1.0, 0},   {2400, std::numeric_limits<double>::quiet_NaN(), 0},
        {0, 4.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames in " << c.seconds << " s");
        EXPECT_EQ(scanSpeed(timedReport(c.frames, c.seconds)), c.speed);
    }
    // An unusable duration still yields a complete line: the speed falls to 0 and the text keeps
    // its shape.
    EXPECT_TRUE(fileDetailsLine(timedReport(2400, 0.0)).endsWith(QString::fromUtf8("Scanned in 0.0s (0 fps)")));
}

TEST(StatusRibbon, GammaChipOffersTheFixOnlyForTagsAtRiskOrMissing) {
    struct Case {
        const char* name;
        ColorMetadata tags;
        bool fix;
        const char* text;
    };
    // The chip has two faces. Risky and absent tags share the one that offers the fix, with
    // "Untagged" in place of the three codes when the metadata is empty. The HDR row shows that
    // tags other than 1-1-1 can pass as well.
    const Case cases[] = {
        {"gamma 2.4 transfer", test::nclc(1, 2, 1), true, "Gamma Shift (1-2-1) · Fix Lossless"},
        {"no colr atom", ColorMetadata{}, true, "Gamma Shift (Untagged) · Fix Lossless"},
        {"matched", test::nclc(1, 1, 1), false, "Gamma OK · 1-1-1"},
        {"HDR gets the pass pill", test::nclc(9, 16, 9), false, "Gamma OK · 9-16-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GammaChip chip = gammaChip(c.tags);
        EXPECT_EQ(chip.offersFix, c.fix);
        EXPECT_EQ(chip.text, QString::fromUtf8(c.text));
        // The icon is derived from the same flag as the fix, so the two cannot disagree in any
        // row.
        EXPECT_EQ(chip.icon, c.fix ? QStringLiteral("wand.and.stars") : QStringLiteral("checkmark.circle.fill"));
    }
}

TEST(PlayheadTexts, ReadoutAndTimelineRangeNeverUseDropFrame) {
    struct Readout {
        double seconds, fps;
        const char* text;
    };
    // Seconds become a whole frame number, which is then split at the rounded rate. 60 s at 29.97
    // is 1798.2, so frame 1798; counted 30 to the second that is 59 × 30 + 28, hence 00:00:59:28.
    // At 59.94, 10 s gives frame 599, which is 9 × 60 + 59.
    const Readout readouts[] = {
        {12.2, 25, "00:00:12:05  (F305)"},
        {60, 29.97, "00:00:59:28  (F1798)"},  // colons at 29.97
        {10, 59.94, "00:00:09:59  (F599)"},
        {0, 25, "00:00:00:00  (F0)"},
    };
    for (const Readout& r : readouts) {
        EXPECT_EQ(playheadReadout(r.seconds, r.fps), QString::fromUtf8(r.text)) << r.seconds << " s at " << r.fps;
    }

    struct Range {
        double duration, fps;
        const char* text;
    };
    // The range starts at zero and ends at the movie's length: 90 s at 25 fps is 2250 frames, or 1
    // minute 30. Negative and not-a-number lengths are treated like zero, so the label has a
    // usable end even before a real duration is known.
    const Range ranges[] = {
        {90, 25, "00:00:00:00  →  00:01:30:00"},
        {60, 29.97, "00:00:00:00  →  00:00:59:28"},
        {0, 25, "00:00:00:00  →  00:00:00:03"},  // a movie of no length spans 0.1 s: 2.5 frames round up
        {-4, 25, "00:00:00:00  →  00:00:00:03"},
        {std::numeric_limits<double>::quiet_NaN(), 25, "00:00:00:00  →  00:00:00:03"},
    };
    for (const Range& r : ranges) {
        EXPECT_EQ(timelineRangeLabel(r.duration, r.fps), QString::fromUtf8(r.text)) << r.duration << " s";
    }

    test::FindingSpec spec;
    spec.start = 4.48;
    spec.title = "Flash Frame Detected";
    // The tooltip joins the start timecode and the title. 4.48 s × 25 is frame 112, which is 4 s
    // and 12 frames.
    EXPECT_EQ(markerTooltip(test::makeFinding(spec)), QString::fromUtf8("00:00:04:12 · Flash Frame Detected"));
}

TEST(FindingsRail, ChipsCountTheWholeReportAndTheCaptionTheList) {
    std::vector<QCIssue> issues = findingsOf(1, 1, 0);  // two technical findings
    issues.push_back(test::findingAt(5, QCSeverity::warning, QCCategory::audioPhase));
    issues.push_back(test::findingAt(6, QCSeverity::info, QCCategory::lipSync));
    issues.push_back(test::findingAt(7, QCSeverity::info, QCCategory::duplicateBRoll));
    const ScanReport report = test::workspaceReport("/movies/spot.mov", issues);

    // The selected layer only marks its chip and does not change the numbers: with the audio
    // filter on, "All" still counts 5, made up of 2 technical, 2 audio and 1 from the AI layer.
    // Lip sync counts as audio, and a layer without findings keeps its chip with a 0.
    const std::vector<FilterChip> chips = filterChips(report, QCLayer::audio);
    const std::vector<FilterChip> expected = {
        {"All (5)", std::nullopt, false},
        {"Technical & Color (2)", QCLayer::technical, false},
        {"Audio Health (2)", QCLayer::audio, true},
        {"AI Editor's Eye (1)", QCLayer::aiEye, false},
        {"Privacy & Legal (0)", QCLayer::privacy, false},
    };
    EXPECT_EQ(chips, expected);
    // No filter means the first chip, "All", is the selected one.
    EXPECT_TRUE(filterChips(report, std::nullopt).front().selected);
    // The caption takes its number from the caller, so it can show the length of a filtered list
    // while the chips keep showing the whole report.
    EXPECT_EQ(railCaption(2), QStringLiteral("FLIGHT-CHECK FINDINGS (2)"));
    // A filter on a layer without findings still leaves the export menu on.
    EXPECT_TRUE(markerMenuEnabled(report));

    const ScanReport empty = test::workspaceReport("/movies/spot.mov");
    for (const FilterChip& chip : filterChips(empty, std::nullopt)) {
        EXPECT_TRUE(chip.title.endsWith(QStringLiteral("(0)"))) << chip.title.toStdString();
    }
    // The export menu depends on the report having findings, not on what the filter lets through.
    EXPECT_FALSE(markerMenuEnabled(empty));
    EXPECT_EQ(railCaption(0), QStringLiteral("FLIGHT-CHECK FINDINGS (0)"));
}

TEST(FindingsRail, SelectedCardButtonsFollowTheCategoryAndTheMetadata) {
    EXPECT_EQ(auditionButtonFace(QCCategory::audioPhase),
              (AuditionButtonFace{QString::fromUtf8("Audition in iPhone Mono ±2s"), LVTheme::warning()}));
    // Loudness is here on purpose as a second audio category: the mono wording and the warning
    // colour belong to the phase finding, not to audio findings in general.
    for (const QCCategory category : {QCCategory::audioLoudness, QCCategory::flashFrame, QCCategory::duplicateBRoll}) {
        EXPECT_EQ(auditionButtonFace(category),
                  (AuditionButtonFace{QString::fromUtf8("Audition ±2s"), LVTheme::accent()}));
    }
    // A closed card gives its detail text two lines, a selected one six.
    EXPECT_EQ(detailLineLimit(false), 2);
    EXPECT_EQ(detailLineLimit(true), 6);

    struct Case {
        const char* name;
        QCCategory category;
        std::map<std::string, std::string> metadata;
        bool jumps;
        double firstSeconds;
    };
    // Jumps need the duplicate category, a first timecode and a first time that reads as a finite
    // number; the rows after the first each break one of these. In those rows the expected time is
    // a filler that is never compared.
    const Case cases[] = {
        {"complete metadata", QCCategory::duplicateBRoll, {{"firstTimecode", "00:00:02:10"}, {"firstSeconds", "2.400"}}, true, 2.4},
        {"no first time", QCCategory::duplicateBRoll, {{"firstTimecode", "00:00:02:10"}}, false, 0},
        {"no first timecode", QCCategory::duplicateBRoll, {{"firstSeconds", "2.400"}}, false, 0},
        {"time not a number", QCCategory::duplicateBRoll, {{"firstTimecode", "00:00:02:10"}, {"firstSeconds", "soon"}}, false, 0},
        {"time with trailing text", QCCategory::duplicateBRoll, {{"firstTimecode", "x"}, {"firstSeconds", "2.4s"}}, false, 0},
        {"infinite time", QCCategory::duplicateBRoll, {{"firstTimecode", "x"}, {"firstSeconds", "inf"}}, false, 0},
        {"another category", QCCategory::frozenFrame, {{"firstTimecode", "00:00:02:10"}, {"firstSeconds", "2.400"}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FindingSpec spec;
        spec.category = c.category;
        spec.start = 8.2;
        spec.metadata = c.metadata;
        const std::optional<DuplicateJumps> jumps = duplicateJumps(test::makeFinding(spec));
        // Stops the test on a mismatch, so the reads below never touch an empty result. Rows that
        // rightly have no jumps are then skipped.
        ASSERT_EQ(jumps.has_value(), c.jumps);
        if (!jumps) continue;
        // The first label repeats the timecode text from the metadata, while the duplicate's is
        // worked out from the finding's own start: 8.2 s × 25 is frame 205, or 8 s and 5 frames.
        EXPECT_EQ(jumps->firstLabel, QStringLiteral("1st Shot (00:00:02:10)"));
        EXPECT_DOUBLE_EQ(jumps->firstSeconds, c.firstSeconds);
        EXPECT_EQ(jumps->duplicateLabel, QStringLiteral("Duplicate (00:00:08:05)"));
        EXPECT_DOUBLE_EQ(jumps->duplicateSeconds, 8.2);
    }
}

// The text counts only if the number takes up all of it, so spaces at either end, a decimal comma
// and a unit all refuse it. A minus sign and an exponent are accepted, a plus sign is not.
// Infinity, not-a-number and values too large for a double, such as 1e999, give no value, so
// callers get a finite number or nothing.
TEST(FindingsRail, DecimalsMustReadWhole) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12.480", 12.48}, {"-3", -3.0},           {"0", 0.0},          {"1e2", 100.0},
        {"", std::nullopt}, {" 1.0", std::nullopt}, {"1.0 ", std::nullopt}, {"+1", std::nullopt},
        {"1,5", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseWholeDecimal(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(FrameMonitorTexts, PlayingPillShowsTheRangeOrTheRate) {
    struct Case {
        float rate;
        std::optional<QString> label;
        const char* text;
    };
    // The rate is written without decimals and keeps its sign, so reverse play at double speed
    // reads -2x. A range label replaces the whole text, including the word PLAYING.
    const Case cases[] = {
        {1, std::nullopt, "PLAYING (1x)"},
        {2, std::nullopt, "PLAYING (2x)"},
        {-2, std::nullopt, "PLAYING (-2x)"},
        {-1, std::nullopt, "PLAYING (-1x)"},
        {1, QString::fromUtf8("±2s · Flash Frame"), "±2s · Flash Frame"},  // the range label wins
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playingPillText(c.rate, c.label), QString::fromUtf8(c.text));
    }
    // The mono button tells its state in the title: "ON" is added while it is active, and the
    // plain name stands for off.
    EXPECT_EQ(monoButtonTitle(true), QStringLiteral("iPhone Mono ON"));
    EXPECT_EQ(monoButtonTitle(false), QStringLiteral("iPhone Mono"));
}
