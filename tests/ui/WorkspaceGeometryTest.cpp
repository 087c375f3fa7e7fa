// Where the frame monitor and the issue timeline draw, and what a press on the strip does.

#include <gtest/gtest.h>

#include <limits>

#include "LumivaneKit/ui/WorkspaceGeometry.h"
#include "ui/WorkspaceFixtures.h"

using namespace lumivane;
using namespace lumivane::workspace;

namespace {

// Allows a tiny difference because the rectangles come out of divisions and products. A failure is
// reported at these lines, so callers in a loop name their case with SCOPED_TRACE.
void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// The scale is the smaller of 1000/1920 and 800/1080, about 0.5208, so the height is 562.5 and the
// bars above and below are (800 - 562.5) / 2 = 118.75 each.
const QRectF kWidePicture(0, 118.75, 1000, 562.5);  // 1920×1080 fitted into 1000×800

// The default category and severity are what the scene test expects to see again in the box's
// label and colour level.
QCIssue boxed(double start, double end, NormalizedBox box, QCCategory category = QCCategory::safeZoneCollision,
              QCSeverity severity = QCSeverity::critical) {
    test::FindingSpec spec;
    spec.start = start;
    spec.end = end;
    spec.box = box;
    spec.category = category;
    spec.severity = severity;
    return test::makeFinding(spec);
}

}  // namespace

// The current tab keeps its full width as long as the others can have at least their minimum. The
// others share what is left under one common cap, so tabs shorter than the cap stay whole.
TEST(TabRowGeometry, TabsFitWholeElseTheCurrentStaysWholeAndTheLongestAreCutFirst) {
    struct Case {
        const char* name;
        std::vector<double> full;
        std::vector<double> minimum;
        double available;
        std::optional<std::size_t> current;
        std::vector<double> expected;
    };
    const std::vector<double> full{100, 150, 120, 160, 160};
    const std::vector<double> minimum{60, 60, 60, 60, 60};
    // At 600 with the first tab current, 500 remain for 150, 120, 160 and 160. An equal share is
    // 125, so the 120 stays whole and the other three split the remaining 380.
    const double third = 380.0 / 3;  // the cap the other tabs share beside a whole 120
    // The tight cases can be followed by hand. At 390 the current 150 leaves 240, just four minima
    // of 60. At 340 those four minima leave the current tab 100, and at 300 it is down to its own
    // minimum. Without a current tab, 200 less the whole 40 gives the other two 80 each.
    const Case cases[] = {
        {"room to spare", full, minimum, 900, 2, full},
        {"exactly the room", full, minimum, 690, 2, full},
        {"short: the short tab stays whole", full, minimum, 600, 0, {100, third, 120, third, third}},
        {"short: the current long tab stays whole", full, minimum, 560, 3, {100, 100, 100, 160, 100}},
        {"minima only beside the current tab", full, minimum, 390, 1, {60, 150, 60, 60, 60}},
        {"not even the minima: the current tab gives way", full, minimum, 300, 1, {60, 60, 60, 60, 60}},
        {"current tab cut between its minimum and full width", full, minimum, 340, 1, {60, 100, 60, 60, 60}},
        {"no current tab: all share", {100, 100, 40}, {30, 30, 30}, 200, std::nullopt, {80, 80, 40}},
        {"a current index past the end counts as none", {100, 100, 40}, {30, 30, 30}, 200, 7, {80, 80, 40}},
        {"no tabs", {}, {}, 100, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> widths = fitTabWidths(c.full, c.minimum, c.available, c.current);
        // Checked with ASSERT because the loop indexes `expected` by the size of `widths`.
        ASSERT_EQ(widths.size(), c.expected.size());
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.expected[i], 1e-6) << "tab " << i;
    }
}

// The rail gets what the splitter leaves after the handle and the left pane, kept between 360 and
// 410.
TEST(TabRowGeometry, RailOpensNarrowerOnlyAsFarAsTheTabsNeedAndItsMinimumAllows) {
    struct Case {
        const char* name;
        double splitter;
        double leftNeeds;
        double rail;
    };
    // With a 1 pt handle, 1420 - 1 - 1045 = 374 lies within the limits and is used as it is. A
    // need of 1200 would leave 219, so the rail stops at 360. A need below 680 counts as 680: 1091
    // - 1 - 680 gives exactly 410.
    const Case cases[] = {
        {"the tabs fit beside the ideal rail", 1600, 1045, 410},
        {"the tabs take room from the rail", 1420, 1045, 374},
        {"the rail stops at its minimum", 1420, 1200, 360},
        {"a small need still leaves the left pane its minimum", 1000, 300, 360},
        {"the left pane's minimum beside the ideal rail", 1091, 300, 410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(openingRailWidth(c.splitter, 1, c.leftNeeds, 680, 360, 410), c.rail);
    }
}

TEST(RailGeometry, ChipsWrapOntoNewRowsInsteadOfBeingCut) {
    struct Case {
        const char* name;
        std::vector<double> widths;
        double rowWidth;
        std::vector<QPointF> corners;
    };
    // Chips are 20 high with gaps of 6, so a new row starts 26 lower. The first three need 60 + 6
    // + 100 + 6 + 80 = 252: they fit at 252, while at 251 the last one moves to (0, 26). No gap is
    // counted after the last chip.
    const Case cases[] = {
        {"one row", {60, 100, 80}, 400, {{0, 0}, {66, 0}, {172, 0}}},
        {"exactly one row", {60, 100, 80}, 252, {{0, 0}, {66, 0}, {172, 0}}},
        {"the chip that would run past starts a row", {60, 100, 80}, 251, {{0, 0}, {66, 0}, {0, 26}}},
        {"a chip wider than the row has a row of its own", {60, 300, 80}, 250, {{0, 0}, {0, 26}, {0, 52}}},
        {"the first chip never moves down", {300}, 250, {{0, 0}}},
        {"no chips", {}, 250, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapItems(c.widths, c.rowWidth, 20, 6), c.corners);
    }
}

// An empty area or an empty frame gives an empty rectangle at the origin. A live picture differs:
// its size passes through liveSourceSize() first, so a missing media size still yields something
// to draw.
TEST(MonitorGeometry, PictureRectFitsOrCollapsesAtTheOrigin) {
    struct Case {
        const char* name;
        QSizeF source;
        QRectF area;
        QRectF expected;
    };
    // In the last row the negative height counts as 1, so 1920 × 1 scaled to a width of 192 is 0.1
    // high and sits at (400 - 0.1) / 2 = 199.95. With no size at all the source is square, hence
    // 400 × 400 centred in 600.
    const Case cases[] = {
        {"wide frame, tall area", {1920, 1080}, {0, 0, 1000, 800}, kWidePicture},
        {"portrait frame", {1080, 1920}, {0, 0, 1000, 800}, {275, 0, 450, 800}},
        {"zero-width area", {1920, 1080}, {0, 0, 0, 800}, {0, 0, 0, 0}},
        {"zero-height area", {1920, 1080}, {0, 0, 600, 0}, {0, 0, 0, 0}},
        {"empty frame", {0, 0}, {0, 0, 600, 400}, {0, 0, 0, 0}},
        {"live picture without a media size is square", liveSourceSize(0, 0), {0, 0, 600, 400}, {100, 0, 400, 400}},
        {"live picture with a negative height", liveSourceSize(1920, -5), {0, 0, 192, 400}, {0, 199.95, 192, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(monitorPictureRect(c.source, c.area), c.expected);
    }
}

// A finding's box has a minimum size of 24 × 18, and the centre of its label is kept at least 60
// from the sides and 12 from the top of the picture.
TEST(MonitorGeometry, FindingBoxKeepsAMinimumSizeAndItsLabelStaysInside) {
    struct BoxCase {
        const char* name;
        NormalizedBox box;
        QRectF expected;
    };
    // The tiny box would be 10 × 5.625 on this picture and is raised to 24 × 18 with its corner
    // left in place. The last box runs to 1150, beyond the picture's right edge at 1000, and stays
    // that way.
    const BoxCase boxes[] = {
        {"tiny box grows right and down from its origin", {0.5, 0.2, 0.01, 0.01}, {500, 118.75 + 112.5, 24, 18}},
        {"large box maps as it is", {0.1, 0.5, 0.25, 0.2}, {100, 118.75 + 281.25, 250, 112.5}},
        {"box past the picture is not clipped", {0.95, 0.9, 0.2, 0.2}, {950, 118.75 + 506.25, 200, 112.5}},
    };
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.name);
        expectRect(findingBoxRect(c.box, kWidePicture), c.expected);
    }

    struct LabelCase {
        const char* name;
        QRectF box;
        QRectF picture;
        QPointF centre;
    };
    // The label's centre lies 12 above the box: 158.75 - 12 = 146.75. For a box at the very top
    // that would be outside, so it becomes 118.75 + 12. Sideways, a box centred at 975 is held at
    // 1000 - 60 = 940. On a picture 100 wide the two side limits cross, and the right one, 100 -
    // 60 = 40, wins.
    const LabelCase labels[] = {
        {"above the box", {400, 158.75, 100, 50}, kWidePicture, {450, 146.75}},  // 40 pt below the top
        {"box touching the top", {400, 118.75, 100, 50}, kWidePicture, {450, 130.75}},
        {"near the right edge", {960, 300, 30, 20}, kWidePicture, {940, 288}},
        {"near the left edge", {0, 300, 40, 20}, kWidePicture, {60, 288}},
        {"picture narrower than 120 pt", {10, 50, 20, 20}, {0, 0, 100, 80}, {40, 38}},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.name);
        const QPointF centre = findingLabelCentre(c.box, c.picture);
        EXPECT_NEAR(centre.x(), c.centre.x(), 1e-9);
        EXPECT_NEAR(centre.y(), c.centre.y(), 1e-9);
    }
}

TEST(MonitorGeometry, LabelPlatesMoveInsideTheMonitorOrShortenToItsWidth) {
    // The right edge is therefore at 996 and the bottom at 596, the limits used in the cases
    // below.
    const QRectF monitor(4, 4, 992, 592);  // a 1000 × 600 monitor less its 4 pt inset
    struct Case {
        const char* name;
        QPointF centre;
        QSizeF plate;
        QRectF bounds;
        QRectF expected;
    };
    // A plate 200 wide centred at 960 would end at 1060, so it is moved to start at 996 - 200 =
    // 796. Only a plate wider than the bounds loses width; its height is kept at 20.
    const Case cases[] = {
        {"room all round: centred", {500, 300}, {200, 20}, monitor, {400, 290, 200, 20}},
        {"past the right edge: moved left", {960, 40}, {200, 20}, monitor, {796, 30, 200, 20}},
        {"past the left edge: moved right", {30, 300}, {200, 20}, monitor, {4, 290, 200, 20}},
        {"past the top: moved down", {500, 6}, {200, 20}, monitor, {400, 4, 200, 20}},
        {"past the bottom: moved up", {500, 595}, {200, 20}, monitor, {400, 576, 200, 20}},
        {"wider than the monitor: as wide as it", {500, 300}, {1200, 20}, monitor, {4, 290, 992, 20}},
        {"an empty monitor: an empty plate at its origin", {500, 300}, {200, 20}, {4, 4, 0, 0}, {4, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(placeLabelPlate(c.centre, c.plate, c.bounds), c.expected);
    }
}

// The window is centred on the finding's start, not on its middle. A finding from 10 to 12 s shows
// from 7.5 to 12.5 s, which is 2.5 s either way, and a finding without length or with an unknown
// end still gets 0.8 s. The limits themselves count as visible.
TEST(MonitorGeometry, BoxShowsNearTheFindingsTime) {
    struct Case {
        double start, end, playhead;
        bool visible;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {5, 5, 5.8, true},       {5, 5, 4.2, true},     {5, 5, 5.81, false},  // 0 s finding: within 0.8 s
        {10, 12, 7.5, true},     {10, 12, 12.5, true},  {10, 12, 7.49, false},
        {10, 12, 12.51, false},  {10, nan, 10.75, true}, {10, nan, 10.9, false},  // end unknown: 0.8 s
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findingBoxVisible(boxed(c.start, c.end, {0, 0, 0.1, 0.1}), c.playhead), c.visible)
            << c.start << "-" << c.end << " at " << c.playhead;
    }
}

// Automatic choice goes by height against width: only a movie taller than it is wide gets the
// portrait overlay, so a square one is treated as landscape. A platform chosen by hand is kept
// whatever the shape.
TEST(MonitorGeometry, SafeZoneOverlayFollowsTheMoviesShape) {
    struct Case {
        const char* name;
        SafeZonePlatform active;
        std::int64_t width, height;
        SafeZonePlatform drawn;
        std::size_t regions;
    };
    const Case cases[] = {
        {"portrait auto", SafeZonePlatform::autoDetect, 1080, 1920, SafeZonePlatform::tiktok, 3},
        {"landscape auto", SafeZonePlatform::autoDetect, 1920, 1080, SafeZonePlatform::youtubeLandscape, 3},
        {"square auto is landscape", SafeZonePlatform::autoDetect, 1080, 1080, SafeZonePlatform::youtubeLandscape, 3},
        {"off", SafeZonePlatform::none, 1080, 1920, SafeZonePlatform::none, 0},
        {"chosen platform kept", SafeZonePlatform::broadcastTitleSafe, 1080, 1920, SafeZonePlatform::broadcastTitleSafe, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overlayPlatform(c.active, c.width, c.height), c.drawn);
        MonitorInputs in;
        in.area = QSizeF(1000, 800);
        in.mediaWidth = c.width;
        in.mediaHeight = c.height;
        // The scene needs a decoded frame here, because without one it would have no regions to
        // count for any platform.
        in.frameSize = QSize(static_cast<int>(c.width), static_cast<int>(c.height));
        // The unresolved choice goes in, so the region count also shows that the scene works out
        // the platform itself.
        in.overlay = c.active;
        EXPECT_EQ(composeMonitorScene(in).regions.size(), c.regions);
    }
}

// Changes one set of inputs step by step, so each part starts from what the part before it left
// behind. Keep the steps in order, or restore the values, when adding one.
TEST(MonitorScene, StillLivePicturesAndDecodingDrawDifferentLayers) {
    const QCIssue finding = boxed(4, 4, {0.5, 0.2, 0.01, 0.01});
    MonitorInputs in;
    in.area = QSizeF(1000, 800);
    in.mediaWidth = 1920;
    in.mediaHeight = 1080;
    // Half the media size but the same shape, so the fitted rectangle equals the one for 1920 ×
    // 1080.
    in.frameSize = QSize(960, 540);  // the decoded frame's own size fits the still picture
    in.overlay = SafeZonePlatform::youtubeLandscape;
    in.selectedIssue = finding;
    in.playheadSeconds = 4.2;

    const MonitorScene still = composeMonitorScene(in);
    EXPECT_EQ(still.picture, MonitorScene::Picture::still);
    expectRect(still.pictureRect, kWidePicture);
    EXPECT_DOUBLE_EQ(still.regionFillOpacity, 0.22);
    EXPECT_FALSE(still.showsPills);
    ASSERT_EQ(still.regions.size(), 3u);
    EXPECT_EQ(still.regions[0].label, QStringLiteral("YOUTUBE BOTTOM SCRUB & CONTROLS BAR"));
    // The bar takes the lowest 13 percent of the picture, not of the monitor: it starts at 608.125
    // and is 73.125 high, ending at the picture's bottom edge, 681.25.
    expectRect(still.regions[0].rect, QRectF(0, 118.75 + 0.87 * 562.5, 1000, 0.13 * 562.5));
    ASSERT_TRUE(still.box.has_value());
    expectRect(still.box->rect, QRectF(500, 231.25, 24, 18));
    EXPECT_EQ(still.box->label, QStringLiteral("SOCIAL SAFE-ZONE OVERLAP"));
    EXPECT_EQ(still.box->severity, QCSeverity::critical);

    in.playheadSeconds = 6;  // outside the box's window
    EXPECT_FALSE(composeMonitorScene(in).box.has_value());
    // Back inside the window, so that the missing box in the live scene below is due to playing
    // and not to the time.
    in.playheadSeconds = 4.2;

    in.playing = true;
    in.mediaWidth = 0;  // no media size: the live picture is fitted as a square
    in.mediaHeight = 0;
    const MonitorScene live = composeMonitorScene(in);
    EXPECT_EQ(live.picture, MonitorScene::Picture::live);
    // A square in 1000 × 800 becomes 800 × 800 with (1000 - 800) / 2 = 100 on either side.
    expectRect(live.pictureRect, QRectF(100, 0, 800, 800));
    EXPECT_DOUBLE_EQ(live.regionFillOpacity, 0.2);
    EXPECT_TRUE(live.showsPills);
    EXPECT_FALSE(live.box.has_value());
    ASSERT_EQ(live.regions.size(), 3u);
    for (const MonitorRegion& region : live.regions) EXPECT_FALSE(region.label.has_value());

    in.playing = false;
    // No frame and not playing means the picture is still being decoded. The overlay and the
    // selected finding remain set, yet nothing may be drawn from them without a picture.
    in.frameSize.reset();
    const MonitorScene decoding = composeMonitorScene(in);
    EXPECT_EQ(decoding.picture, MonitorScene::Picture::decoding);
    EXPECT_TRUE(decoding.regions.empty());
    EXPECT_FALSE(decoding.box.has_value());
}

// Markers and the playhead are placed by time and then pushed back inside the strip, so times
// outside the movie still show at an edge.
TEST(TimelineGeometry, MarkersAndPlayheadStayOnTheStrip) {
    struct Case {
        const char* name;
        double start, duration, width;
        bool selected;
        QRectF expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 50 of 100 s the position is 250 and the marker starts 2 to its left, at 248. The left
    // edge is kept between 0 and 495 for both sizes, so selecting a marker does not shift it. A
    // duration of 0 counts as 0.1 s, which puts a start of 0.1 s at the far end.
    const Case cases[] = {
        {"start of the movie", 0, 100, 500, false, {0, 7, 3, 20}},
        {"middle", 50, 100, 500, false, {248, 7, 3, 20}},
        {"selected is larger", 50, 100, 500, true, {248, 3, 5, 28}},
        {"at the end", 100, 100, 500, false, {495, 7, 3, 20}},
        {"past the end", 110, 100, 500, true, {495, 3, 5, 28}},
        {"movie of no length: start 0", 0, 0, 500, false, {0, 7, 3, 20}},
        {"movie of no length: start 0.1", 0.1, 0, 500, false, {495, 7, 3, 20}},
        {"start unknown", nan, 100, 500, false, {495, 7, 3, 20}},
        {"negative start", -3, 100, 500, false, {0, 7, 3, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(markerRect(c.start, c.duration, c.width, c.selected), c.expected);
    }
    // The playhead is 2 wide and centred on its time: 250 - 1 = 249. At the end it stops at 498,
    // so it stays whole.
    expectRect(playheadRect(50, 100, 500), {249, 0, 2, 34});
    expectRect(playheadRect(150, 100, 500), {498, 0, 2, 34});  // beyond D
    expectRect(playheadRect(-2, 100, 500), {0, 0, 2, 34});
}

// Distance is measured to the marker's time, not to the rectangle that is drawn. A press counts as
// a click while it has moved less than 4 pt sideways; from 4 pt on it scrubs, even over a marker.
TEST(TimelineGeometry, PressSelectsTheNearestMarkerWithinSevenPointsElseSeeks) {
    // 100 s movie on a 500 pt strip: 1 s is 5 pt.
    const std::vector<QCIssue> two = {test::findingAt(20), test::findingAt(22.8)};  // at 100 and 114 pt
    const std::vector<QCIssue> tie = {test::findingAt(20, QCSeverity::critical), test::findingAt(20)};
    const std::vector<QCIssue> pastEnd = {test::findingAt(110)};                    // hit position 550 pt
    const std::vector<QCIssue> none;
    struct Case {
        const char* name;
        // Points at one of the lists above, which must outlive the table.
        const std::vector<QCIssue>* issues;
        double x, dx;
        TimelinePress expected;
    };
    // At 107.5 the distances are 7.5 and 6.5, so the later marker wins. A scrub ending at 101
    // seeks to 101 / 5 = 20.2 s although a marker lies 1 pt away. The marker for 110 s is drawn at
    // the strip's end, but its hit position is 550, so a press at 496 seeks to 99.2 s.
    const Case cases[] = {
        {"7 pt from both: the earlier", &two, 107, 0, {0, 0}},
        {"nearer to the later", &two, 107.5, 0, {1, 0}},
        {"exactly 7 pt selects", &two, 93, 0, {0, 0}},
        {"7.5 pt seeks", &two, 92.5, 0, {std::nullopt, 18.5}},
        {"small sideways move still clicks", &two, 101, 3.9, {0, 0}},
        {"4 pt sideways scrubs", &two, 101, 4, {std::nullopt, 20.2}},
        {"scrub left of the strip", &two, -40, -141, {std::nullopt, 0}},
        {"scrub right of the strip", &two, 620, 520, {std::nullopt, 100}},
        {"ties go to the first in the report", &tie, 100, 0, {0, 0}},
        {"marker drawn at the end is not hit", &pastEnd, 496, 0, {std::nullopt, 99.2}},
        {"no findings: every press seeks", &none, 250, 0, {std::nullopt, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelinePress press = timelinePress(*c.issues, c.x, c.dx, 500, 100);
        EXPECT_EQ(press.selectIndex, c.expected.selectIndex);
        // The rows that select a marker hold a mere 0 as their seek time, so it is compared only
        // where a seek is expected.
        if (!c.expected.selectIndex) {
            EXPECT_NEAR(press.seekSeconds, c.expected.seekSeconds, 1e-9);
        }
    }
    // A strip under 1 pt wide maps presses as if it were 1 pt wide.
    EXPECT_NEAR(timelinePress(none, 0.5, 0, 0.2, 10).seekSeconds, 5, 1e-9);
    // A movie of no length spans 0.1 s.
    EXPECT_NEAR(timelinePress(none, 250, 0, 500, 0).seekSeconds, 0.05, 1e-9);
}

// Unlike a press, the tooltip goes by the drawn rectangle, without the 7 pt reach, and where
// rectangles overlap it takes the later finding.
TEST(TimelineGeometry, TooltipNamesTheMarkerDrawnOnTop) {
    const std::vector<QCIssue> issues = {test::findingAt(20), test::findingAt(20.2), test::findingAt(60)};
    // Markers: 98-101 pt and 99-102 pt (the later drawn over the earlier), 298-301 pt.
    EXPECT_EQ(markerUnder(issues, std::nullopt, {100, 17}, 500, 100), std::optional<std::size_t>(1));
    // 98.5 lies left of the second marker, which starts at 99, so only the first is under the
    // pointer.
    EXPECT_EQ(markerUnder(issues, std::nullopt, {98.5, 17}, 500, 100), std::optional<std::size_t>(0));
    EXPECT_EQ(markerUnder(issues, std::nullopt, {299, 4}, 500, 100), std::nullopt);  // above a small marker
    // Being selected makes the marker reach from 3 to 31 instead of 7 to 27, so the same point at
    // height 4 now hits it.
    EXPECT_EQ(markerUnder(issues, issues[2].id, {299, 4}, 500, 100), std::optional<std::size_t>(2));
    EXPECT_EQ(markerUnder(issues, std::nullopt, {200, 17}, 500, 100), std::nullopt);
}
