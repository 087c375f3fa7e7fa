// The revision diff page's texts, choices and wipe geometry.

#include <gtest/gtest.h>

#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/RevisionDiffRules.h"

using namespace lumivane;
using diffview::Body;
using diffview::MonitorContent;

namespace {

// The page's rules are plain functions, so the tests feed them tables of inputs and compare the
// texts, colours, choices and rectangles that come back, with no widget or view model. The two
// builders supply the reports: segment() derives its start time at 24 frames per second but gives
// every range the same timecodes, and diffReport() stores the counts it is handed. A case can
// therefore hold figures that contradict each other, such as more changed than compared frames, to
// reach the limits of a rule.
RevisionChangeSegment segment(std::int64_t startFrame, std::int64_t endFrame, double peak = 12.0) {
    RevisionChangeSegment s;
    s.id = Uuid::random();
    s.startFrame = startFrame;
    s.endFrame = endFrame;
    s.startSeconds = static_cast<double>(startFrame) / 24.0;
    s.startTimecode = "00:00:01:00";
    s.endTimecode = "00:00:01:11";
    s.peakDeltaPercent = peak;
    s.regionDescription = "Lower Third / Text Change";
    return s;
}

// The changed count is not derived from the ranges, so callers that need both must make them
// agree. The ranges are 5 frames long and start 10 apart: three of them are 0–4, 10–14 and 20–24,
// which makes 15 changed frames.
RevisionDiffReport diffReport(std::int64_t compared, std::int64_t changed, double delta, double elapsed,
                              std::size_t segments = 0) {
    RevisionDiffReport report;
    report.fileNameA = "ClientCommercial_v3.mov";
    report.fileNameB = "ClientCommercial_v4_Fixed.mov";
    report.framesCompared = compared;
    report.changedFrameCount = changed;
    report.durationDeltaSeconds = delta;
    report.elapsedSeconds = elapsed;
    for (std::size_t i = 0; i < segments; ++i) report.segments.push_back(segment(10 * i, 10 * i + 4));
    return report;
}

}  // namespace

TEST(RevisionDiffRules, SummaryAndRowTexts) {
    struct Case {
        const char* what;
        RevisionDiffReport report;
        const char* expected;
    };
    // The unchanged share is one minus changed over compared: 12 of 240 leaves 95.0% and 1 of 240
    // leaves 99.58, shown as 99.6%. With 300 of 240 it would be -25% and is held at 0, and with
    // nothing compared there is no division and the share is 100%. An elapsed time of 1.25 lies
    // exactly between two tenths and goes to the even one, 1.2.
    const std::vector<Case> cases = {
        {"nothing compared counts as unchanged", diffReport(0, 7, 0, 0.4),
         "100.0% frames unchanged · 7 / 0 frames modified · Δ Duration +0.00s (scanned in 0.4s)"},
        {"more changed than compared stops at zero", diffReport(240, 300, 0, 1.25),
         "0.0% frames unchanged · 300 / 240 frames modified · Δ Duration +0.00s (scanned in 1.2s)"},
        {"a shorter version B has a minus sign", diffReport(240, 12, -0.5, 2.0),
         "95.0% frames unchanged · 12 / 240 frames modified · Δ Duration -0.50s (scanned in 2.0s)"},
        {"a longer version B has a plus sign", diffReport(240, 1, 1.25, 12.34),
         "99.6% frames unchanged · 1 / 240 frames modified · Δ Duration +1.25s (scanned in 12.3s)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diffview::summaryText(c.report).toStdString(), c.expected) << c.what;
    }

    struct Length {
        std::int64_t start, end;
        const char* expected;
    };
    // Both end frames belong to the range, so 10 to 21 is 21 - 10 + 1 = 12 frames. An end before
    // the start would give -5 and is held at 1.
    for (const Length& length : std::vector<Length>{{10, 21, "12f"}, {10, 10, "1f"}, {10, 4, "1f"}}) {
        EXPECT_EQ(diffview::frameCountText(segment(length.start, length.end)).toStdString(), length.expected)
            << length.start << "…" << length.end;
    }
    // The text comes from the stored timecodes, not from the frame numbers. The builder's fixed
    // pair happens to fit frames 24 to 35 at 24 frames per second.
    EXPECT_EQ(diffview::rangeText(segment(24, 35)).toStdString(), "00:00:01:00 → 00:00:01:11");
    // 34.25 is exact in binary, so this is a true tie and rounds to the even tenth, 34.2 and not
    // 34.3.
    EXPECT_EQ(diffview::peakDeltaText(segment(0, 1, 34.25)).toStdString(), "Peak visual delta: 34.2%");
    EXPECT_EQ(diffview::peakDeltaText(segment(0, 1, 100)).toStdString(), "Peak visual delta: 100.0%");
}

TEST(RevisionDiffRules, BadgeHeaderAndVersionNames) {
    const RevisionDiffReport identical = diffReport(240, 0, 0, 1);
    EXPECT_EQ(diffview::summaryBadge(identical).text.toStdString(), "100% PIXEL-IDENTICAL");
    EXPECT_EQ(diffview::summaryBadge(identical).color, LVTheme::pass());
    // Three ranges hold 15 changed frames here, so the badge text below shows that ranges are
    // counted and not frames.
    const RevisionDiffReport changed = diffReport(240, 15, 0, 1, 3);
    EXPECT_EQ(diffview::summaryBadge(changed).text.toStdString(), "3 CHANGED RANGES");
    EXPECT_EQ(diffview::summaryBadge(changed).color, LVTheme::accent());

    EXPECT_EQ(diffview::rangeListHeader(0).toStdString(), "CHANGED FRAME RANGES (0)");
    EXPECT_EQ(diffview::rangeListHeader(12).toStdString(), "CHANGED FRAME RANGES (12)");
    EXPECT_EQ(diffview::versionABadgeText(changed).toStdString(), "V1: ClientCommercial_v3.mov");
    EXPECT_EQ(diffview::versionBBadgeText(changed).toStdString(), "V2: ClientCommercial_v4_Fixed.mov");
}

TEST(RevisionDiffRules, VersionCardFaces) {
    // The first argument picks the version, true for A and false for B. The second is the chosen
    // file, and without one the card shows its prompt.
    const auto none = diffview::versionCard(true, std::nullopt);
    EXPECT_EQ(none.label.toStdString(), "VERSION A (PREVIOUS CUT)");
    EXPECT_EQ(none.color, LVTheme::warning());
    EXPECT_EQ(none.icon.toStdString(), "plus.circle");
    EXPECT_EQ(none.fileText.toStdString(), "Choose .MOV / .MP4…");
    EXPECT_FALSE(none.chosen);

    // The accented letters check that the name passes from the path to the card's text without
    // losing characters outside ASCII.
    const auto chosen = diffview::versionCard(false, std::filesystem::path("/cuts/spring/Spot Ünïcode_v4.mov"));
    EXPECT_EQ(chosen.label.toStdString(), "VERSION B (NEW REVISION)");
    EXPECT_EQ(chosen.color, LVTheme::accent());
    EXPECT_EQ(chosen.icon.toStdString(), "film");
    EXPECT_EQ(chosen.fileText.toStdString(), "Spot Ünïcode_v4.mov") << "only the last path component";
    EXPECT_TRUE(chosen.chosen);
}

TEST(RevisionDiffRules, BodyControlsAndMonitorChoices) {
    // isDiffing, hasReport → body.
    EXPECT_EQ(diffview::bodyFor(true, true), Body::progress) << "progress even over an older result";
    EXPECT_EQ(diffview::bodyFor(true, false), Body::progress);
    EXPECT_EQ(diffview::bodyFor(false, false), Body::empty);
    EXPECT_EQ(diffview::bodyFor(false, true), Body::result);

    struct Compare {
        bool a, b, diffing, enabled;
    };
    // Comparing needs both versions and no comparison already running. Each of the last three rows
    // breaks just one of these conditions.
    for (const Compare& c : std::vector<Compare>{{true, true, false, true},
                                                 {false, true, false, false},
                                                 {true, false, false, false},
                                                 {true, true, true, false}}) {
        EXPECT_EQ(diffview::compareEnabled(c.a, c.b, c.diffing), c.enabled) << c.a << c.b << c.diffing;
    }
    EXPECT_EQ(diffview::compareTitle(false).toStdString(), "Compare Versions");
    EXPECT_EQ(diffview::compareTitle(true).toStdString(), "Comparing…");
    // The arguments are whether a scan report is loaded and whether version A is set. The button
    // has a use only with the first and without the second.
    EXPECT_TRUE(diffview::showsUseCurrent(true, false));
    EXPECT_FALSE(diffview::showsUseCurrent(true, true)) << "gone once version A is set";
    EXPECT_FALSE(diffview::showsUseCurrent(false, false)) << "absent without a scan report";

    struct Content {
        bool showHeatmap, hasHeatmap, hasA, hasB;
        MonitorContent expected;
    };
    // The heatmap wins only when it is both chosen and present, and then the frames are not
    // needed. In every other case the wipe needs both frames, and one frame alone gives the
    // placeholder. A heatmap that is chosen but absent therefore falls back to the wipe instead of
    // an empty monitor.
    for (const Content& c : std::vector<Content>{
             {true, true, true, true, MonitorContent::heatmap},
             {true, true, false, false, MonitorContent::heatmap},
             {true, false, true, true, MonitorContent::wipe},
             {true, false, true, false, MonitorContent::placeholder},
             {false, true, true, true, MonitorContent::wipe},
             {false, false, false, true, MonitorContent::placeholder},
         }) {
        EXPECT_EQ(diffview::monitorContent(c.showHeatmap, c.hasHeatmap, c.hasA, c.hasB), c.expected)
            << c.showHeatmap << c.hasHeatmap << c.hasA << c.hasB;
    }
}

TEST(RevisionDiffRules, WipeGeometry) {
    struct Case {
        const char* what;
        QSizeF frameA, monitor;
        double split;
        QRectF fitted;
        double clipWidth;
        double dividerX;
    };
    // The picture takes the smaller of the two scales and is centred. 1920×1080 in 800×600 becomes
    // 800×450 with 75 above and below, and 1080×1920 in 800×640 becomes 360×640 with 220 at each
    // side. The divider is the left edge plus the split times the fitted width: 220 + 0.5 × 360 =
    // 400. At a split of -0.2 it lands at -0.2 × 640 = -128, while the clip width stops at 0.
    const std::vector<Case> cases = {
        {"letterboxed 16:9", {1920, 1080}, {800, 600}, 0.25, {0, 75, 800, 450}, 200, 200},
        {"pillarboxed portrait", {1080, 1920}, {800, 640}, 0.5, {220, 0, 360, 640}, 180, 400},
        {"exact fit", {1280, 720}, {640, 360}, 0.95, {0, 0, 640, 360}, 608, 608},
        {"a negative split shows no A", {1280, 720}, {640, 360}, -0.2, {0, 0, 640, 360}, 0, -128},
    };
    for (const Case& c : cases) {
        const diffview::WipeGeometry wipe = diffview::wipeGeometry(c.frameA, c.monitor, c.split);
        EXPECT_EQ(wipe.fitted, c.fitted) << c.what;
        // Only the clip's width depends on the split; its left edge, top and height are those of
        // the fitted picture.
        EXPECT_EQ(wipe.frameAClip, QRectF(c.fitted.left(), c.fitted.top(), c.clipWidth, c.fitted.height())) << c.what;
        EXPECT_DOUBLE_EQ(wipe.divider.x1(), c.dividerX) << c.what;
        EXPECT_DOUBLE_EQ(wipe.divider.x2(), c.dividerX) << c.what;
        EXPECT_DOUBLE_EQ(wipe.divider.y1(), c.fitted.top()) << c.what;
        // For a QRectF the bottom is exactly top plus height, so the letterboxed line ends at 75 +
        // 450 = 525.
        EXPECT_DOUBLE_EQ(wipe.divider.y2(), c.fitted.bottom()) << c.what;
    }
}

TEST(RevisionDiffRules, PointerSplitIsAFractionOfTheWholeMonitorHeldWithinTheStops) {
    struct Case {
        double x, width, expected;
    };
    // The split is x over the width, with the width taken as at least 1, and is then held between
    // 0.05 and 0.95. So 790 of 800 is 0.9875 and becomes 0.95, and a zero width divides by 1: 0.3
    // stays 0.3 and 3 becomes 0.95.
    for (const Case& c : std::vector<Case>{
             {400, 800, 0.5},
             {200, 800, 0.25},    // on a letterboxed picture too: the whole width counts
             {-30, 800, 0.05},    // past the left edge
             {0, 800, 0.05},
             {790, 800, 0.95},    // past the right stop
             {5000, 800, 0.95},
             {0.5, 0.5, 0.5},     // a monitor under 1 pt wide divides by 1
             {0.3, 0, 0.3},
             {3, 0, 0.95},
         }) {
        EXPECT_DOUBLE_EQ(diffview::splitForPointer(c.x, c.width), c.expected) << c.x << " of " << c.width;
    }
}
