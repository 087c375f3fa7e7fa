// The workspace drawn whole: the inspector with a boxed finding over labelled safe-zone
// regions, and the rail with an open duplicate B-roll card. The pictures are checked where
// the box and the regions must be; with LUMIVANE_WORKSPACE_GRABS set they are also saved
// there as PNG files to be looked at.

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "LumivaneKit/ui/IssueCards.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/QCFrameMonitor.h"
#include "LumivaneKit/ui/QCMonitorPicture.h"
#include "LumivaneKit/ui/RightIssueRail.h"
#include "ui/WorkspaceHarness.h"

using namespace lumivane;
using test::eventually;

namespace {

/// A 1920 × 1080 stand-in frame: a dusk gradient with a pale title bar low on the right.
ImageRef duskFrame() {
    RgbImage image(1920, 1080);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.at(x, y);
            // The strict comparisons make the bar cover x 1181 to 1859 and y 861 to 959. That is
            // close to the box in findings(), whose left edge falls at 0.62 × 1920 = 1190.4 and
            // whose top falls at 0.8 × 1080 = 864.
            const bool titleBar = x > 1180 && x < 1860 && y > 860 && y < 960;
            // Red and blue depend only on y, and green only on x. Two gradient pixels at the same
            // height therefore share the same red minus blue, which the tint check in the
            // inspector test relies on. Integer division keeps red within 40 to 129, so the
            // narrowing cast loses nothing.
            p[0] = titleBar ? 230 : static_cast<std::uint8_t>(40 + y * 90 / 1080);
            p[1] = titleBar ? 230 : static_cast<std::uint8_t>(50 + x * 60 / 1920);
            p[2] = titleBar ? 225 : static_cast<std::uint8_t>(110 - y * 60 / 1080);
        }
    }
    return makeImage(std::move(image));
}

// The tests pick findings by position: index 1 is the boxed overlap and index 2 the duplicate
// shot. Inserting or reordering entries means changing those indices too. Times and timecodes
// agree at 25 fps, for example 2.4 s × 25 = frame 60.
std::vector<QCIssue> findings() {
    test::FindingSpec flash;
    flash.category = QCCategory::flashFrame;
    flash.severity = QCSeverity::critical;
    flash.start = 2.4;
    flash.title = "Flash Frame Detected";
    flash.detail = "Frame 60 jumps to full white for one frame between two dark shots.";
    flash.suggestedFix = "Remove the single white frame in the edit.";

    test::FindingSpec overlap;
    overlap.category = QCCategory::safeZoneCollision;
    overlap.severity = QCSeverity::critical;
    overlap.start = 6.0;
    overlap.end = 9.0;
    // Fractions of the frame as left, top, width and height. This is the only finding given a box,
    // so the wait for a box in the picture's scene depends on it.
    overlap.box = NormalizedBox{0.62, 0.8, 0.35, 0.09};
    overlap.title = "Lower Third Under the YouTube Controls";
    overlap.detail = "The title \"Rafael Dunmore, Director\" sits 61% inside the YouTube bottom scrub bar.";
    overlap.suggestedFix = "Raise the lower third above 87% of the frame height.";

    test::FindingSpec duplicate;
    duplicate.category = QCCategory::duplicateBRoll;
    duplicate.severity = QCSeverity::warning;
    duplicate.start = 14.2;
    duplicate.end = 16.0;
    duplicate.title = "Same B-Roll Shot Used Twice";
    duplicate.detail =
        "The shot at 00:00:14:05 matches the one first seen at 00:00:03:10 (distance 0.21). Viewers notice a "
        "repeated establishing shot within one spot, and clients often flag it in review.";
    duplicate.suggestedFix = "Replace the second use with an alternate take.";
    // Both entries are needed for the card to offer its jump to the first shot. They name the same
    // moment: 3.4 s is 3 s and 0.4 × 25 = 10 frames.
    duplicate.metadata = {{"firstTimecode", "00:00:03:10"}, {"firstSeconds", "3.400"}};

    test::FindingSpec phase;
    phase.category = QCCategory::audioPhase;
    phase.severity = QCSeverity::warning;
    phase.start = 20;
    phase.end = 24;
    phase.title = "Stereo Phase Cancels in Mono";
    phase.detail = "Correlation falls to -0.82: the voice almost vanishes on a phone speaker.";

    return {test::makeFinding(flash), test::makeFinding(overlap), test::makeFinding(duplicate),
            test::makeFinding(phase)};
}

// Does nothing when the variable is unset, so an ordinary run writes no files. A failed save ends
// only this function: the failure is recorded, but the calling test goes on to its own checks.
void keep(const QImage& image, const char* name) {
    if (const char* folder = std::getenv("LUMIVANE_WORKSPACE_GRABS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        ASSERT_TRUE(image.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromUtf8(name))));
    }
}

// Compares red, green and blue separately and ignores alpha. One channel beyond the tolerance is
// enough to fail, however close the other two are.
bool near(const QColor& actual, const QColor& expected, int tolerance = 40) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace

TEST(WorkspaceGrab, InspectorDrawsTheBoxedFindingOverLabelledSafeZones) {
    test::WorkspaceHarness h([](ViewModelEngines& engines) {
        const ImageRef frame = duskFrame();
        // The picture is built once and captured, so each request gets the same frame whatever
        // path or time is asked for. That makes the sampled pixels independent of the playhead.
        engines.extractFrame = [frame](const std::filesystem::path&, double, bool) { return frame; };
    });
    // Resized before the report is published, so that the settling inside show() already happens
    // at this size.
    h.view->resize(1600, 950);
    h.show(findings(), {.durationSeconds = 30});
    const QCIssue overlap = h.vm().report()->issues[1];
    h.vm().selectIssue(overlap);  // turns on the overlay the movie's shape calls for
    ASSERT_EQ(h.vm().monitorMode(), WorkspaceMonitorMode::qcInspector);
    auto* monitor = qobject_cast<QCFrameMonitor*>(h.view->modeView(WorkspaceMonitorMode::qcInspector));
    ASSERT_NE(monitor, nullptr);
    // The box may reach the scene some time after the selection, so it is polled for. Stopping
    // here on failure also protects the later reads through scene.box, and settling afterwards
    // lets the layout finish before it is measured.
    ASSERT_TRUE(eventually([&] { return monitor->picture()->scene().box.has_value(); }));
    test::settle();

    const workspace::MonitorScene scene = monitor->picture()->scene();
    // Must stop the test on a mismatch, because the badge check below indexes region 2.
    ASSERT_EQ(scene.regions.size(), 3u);
    EXPECT_EQ(scene.regions[0].label, QStringLiteral("YOUTUBE BOTTOM SCRUB & CONTROLS BAR"));
    const QImage shot = h.view->grab().toImage();
    keep(shot, "workspace-inspector-boxed-finding.png");

    const QPoint offset = monitor->picture()->mapTo(h.view.get(), QPoint(0, 0));
    const double ratio = shot.devicePixelRatio();
    // Turns a point in the picture widget into a pixel of the window grab. The offset is added
    // first, then the sum is scaled, since the grab is in device pixels: with offset (100, 50) and
    // ratio 2, the point (10, 20) reads pixel (220, 140).
    const auto pixel = [&](QPointF inPicture) {
        const QPointF at = (inPicture + QPointF(offset)) * ratio;
        return shot.pixelColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
    };
    const QRectF box = scene.box->rect;
    // Halfway down the left edge the sample meets only the vertical line of the outline, away from
    // the corners.
    EXPECT_TRUE(near(pixel(QPointF(box.left(), box.center().y())), LVTheme::critical()))
        << "box outline in the critical colour";
    // The label plate, in its left padding.
    const double labelWidth =
        QFontMetricsF(LVTheme::font(10, QFont::Bold, LVFontDesign::monospaced)).horizontalAdvance(scene.box->label);
    // Half the text width plus 3 lands just left of the first letter: a 60 wide label is sampled
    // 33 left of its centre. The font measured above has to match the one the picture draws with,
    // or the sample slides onto a glyph or off the plate.
    EXPECT_TRUE(near(pixel(scene.box->labelCentre - QPointF(labelWidth / 2 + 3, 0)), LVTheme::critical()))
        << "label plate in the critical colour";
    // The badge region at the bottom right is tinted by the warning fill; just left of it
    // the frame shows as it is.
    const QRectF badge = scene.regions[2].rect;
    const QColor inside = pixel(QPointF(badge.left() + 3, badge.top() + 3));
    const QColor outside = pixel(QPointF(badge.left() - 6, badge.top() + 3));
    // Both samples are at the same height, where the gradient has equal red minus blue, so a gain
    // of more than 20 inside comes from the tint and not from the frame.
    EXPECT_GT(inside.red() - inside.blue(), outside.red() - outside.blue() + 20) << "warning tint over the frame";
}

TEST(WorkspaceGrab, SelectedDuplicateCardOpensWithItsJumps) {
    test::WorkspaceHarness h([](ViewModelEngines& engines) {
        const ImageRef frame = duskFrame();
        engines.extractFrame = [frame](const std::filesystem::path&, double, bool) { return frame; };
    });
    h.view->resize(1600, 950);
    h.show(findings(), {.durationSeconds = 30});
    RightIssueRail* rail = h.view->rightIssueRail();
    IssueCardList* list = rail->cardList();
    ASSERT_TRUE(eventually([&] { return list->cardRect(2).isValid(); }));
    // Taken before the click, because selecting the card changes its height.
    const double closedHeight = list->cardRect(2).height();
    // The click goes to the viewport, which is what receives mouse events in a Qt item view and
    // whose coordinates cardRect() is used in.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->cardRect(2).center().toPoint());
    ASSERT_EQ(h.vm().selectedIssue()->category, QCCategory::duplicateBRoll);
    IssueCardButtons* buttons = nullptr;
    ASSERT_TRUE(eventually([&] {
        // indexWidget() gives null while the row has no widget, and the cast passes that null on,
        // so the poll simply tries again until the buttons exist and are visible.
        buttons = qobject_cast<IssueCardButtons*>(list->indexWidget(rail->cardModel()->index(2)));
        return buttons && buttons->isVisible();
    }));
    test::settle();
    EXPECT_GT(list->cardRect(2).height(), closedHeight + 20) << "fix row and buttons open the card";
    ASSERT_NE(buttons->firstShotButton(), nullptr);
    // The buttons lie inside the card, below its text.
    const QRect inList = buttons->geometry();
    // Qt parents an index widget to the viewport, so its geometry and the card rectangle can be
    // compared without mapping.
    EXPECT_TRUE(list->cardRect(2).contains(QRectF(inList))) << "buttons within the card face";

    const QImage shot = h.view->grab().toImage();
    keep(shot, "workspace-duplicate-card-selected.png");
    keep(rail->grab().toImage(), "workspace-rail-duplicate-card.png");
    // The selected card's outline is drawn in the warning colour.
    const QRectF card = list->cardRect(2);
    // The card's left edge at mid-height, moved from viewport to window coordinates because the
    // grab shows the whole window.
    const QPoint edge = list->viewport()->mapTo(
        h.view.get(), QPoint(static_cast<int>(card.left()), static_cast<int>(card.center().y())));
    // The point is scaled to device pixels, and the match is looser than usual: 70 per channel
    // instead of 40.
    EXPECT_TRUE(near(shot.pixelColor(edge * shot.devicePixelRatio()), LVTheme::warning(), 70));
}
