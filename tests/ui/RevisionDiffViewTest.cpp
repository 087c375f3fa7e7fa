// The revision diff page driven through its widgets over a view model with stand-in
// engines: which body shows, what the controls do, the monitor's picture and divider, and
// the changed-range list.

#include <gtest/gtest.h>

#include <QLabel>
#include <QDialog>
#include <QPlainTextEdit>
#include <QListView>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <filesystem>
#include <vector>

#include "LumivaneKit/ui/ClientDictionarySheet.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LumivaneWindow.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/RevisionDiffMonitor.h"
#include "LumivaneKit/ui/RevisionDiffRangeList.h"
#include "LumivaneKit/ui/RevisionDiffView.h"
#include "state/ViewModelHarness.h"

using namespace lumivane;
using namespace lumivane::test;
namespace fs = std::filesystem;

namespace {

ImageRef colourImage(std::uint8_t r, std::uint8_t g, std::uint8_t b, int width, int height) {
    RgbImage image(width, height);
    // The buffer holds three bytes for each pixel, in the order red, green, blue.
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return makeImage(std::move(image));
}

// Times are the frame numbers at 24 frames per second, so frame 24 starts at 1.0 s. The timecodes
// carry only the frame within its second and serve as text for the rows, not as positions.
RevisionChangeSegment changedRange(std::int64_t startFrame, std::int64_t endFrame) {
    RevisionChangeSegment segment;
    segment.id = Uuid::random();
    segment.startFrame = startFrame;
    segment.endFrame = endFrame;
    segment.startSeconds = static_cast<double>(startFrame) / 24.0;
    segment.endSeconds = static_cast<double>(endFrame) / 24.0;
    segment.startTimecode = "00:00:00:" + std::to_string(startFrame % 24);
    segment.endTimecode = "00:00:00:" + std::to_string(endFrame % 24);
    segment.peakDeltaPercent = 20;
    segment.regionDescription = "Full Frame / Color Shift";
    return segment;
}

RevisionDiffReport comparison(std::vector<RevisionChangeSegment> segments) {
    RevisionDiffReport report;
    report.urlA = "/cuts/a.mov";
    report.urlB = "/cuts/b.mov";
    report.fileNameA = "a.mov";
    report.fileNameB = "b.mov";
    report.fps = 24;
    report.framesCompared = 240;
    // The count is summed before the ranges are moved into the report, because the vector may be
    // empty after the move. The range 24–35 adds 12 frames.
    for (const auto& segment : segments) report.changedFrameCount += segment.frameCount();
    report.segments = std::move(segments);
    report.elapsedSeconds = 1.5;
    return report;
}

/// A view model whose comparisons and frame-pair decodes are recorded.
struct DiffHarness {
    // The two records stand before the harness because its engines write into them through this.
    // Members are destroyed in reverse order, so the view model goes first and the records outlive
    // it.
    Calls<std::pair<fs::path, fs::path>> comparisons;
    Calls<double> pairTimes;
    ViewModelHarness harness{[this](ViewModelEngines& e) {
        // The answer is the same single range whatever files are given; the recorded paths show
        // what was asked for.
        e.compareRevisions = [this](const fs::path& a, const fs::path& b, const RevisionDiffProgress&,
                                    std::stop_token) {
            comparisons.add({a, b});
            return comparison({changedRange(24, 35)});
        };
        e.extractFramePair = [this](const fs::path&, const fs::path&, double seconds) {
            pairTimes.add(seconds);
            return std::make_pair(solidImage(10), solidImage(20));
        };
    }};
    // Members are initialised in the order of their declaration, so this reference has to follow
    // the harness it is taken from.
    LumivaneViewModel& vm = *harness.vm;
};

// grab() paints at once and also works for a widget that was never shown, so the drawing tests
// need no window.
QImage grabOf(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Each channel is judged by itself, so a match may be off by 6 in all three. That leaves room for
// small changes from scaling.
bool near(QColor actual, QColor expected, int tolerance = 6) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace

TEST(RevisionDiffView, BodyFollowsTheComparisonState) {
    DiffHarness h;
    RevisionDiffView view(h.vm);
    EXPECT_EQ(view.body(), diffview::Body::empty) << "no comparison yet";
    EXPECT_EQ(view.demoButton()->text().toStdString(), "Try Demo V3 vs. V4 Revision Diff");

    // The ranges have 12 and 1 frames, which gives the 13 of 240 in the summary below: 1 - 13 /
    // 240 is 94.58%, shown as 94.6%.
    h.vm.setDiffReport(comparison({changedRange(24, 35), changedRange(100, 100)}));
    EXPECT_EQ(view.body(), diffview::Body::result);
    EXPECT_EQ(view.summaryBadge()->text().toStdString(), "2 CHANGED RANGES");
    EXPECT_EQ(view.summaryBadge()->color(), LVTheme::accent());
    EXPECT_EQ(view.summaryLabel()->text().toStdString(),
              "94.6% frames unchanged · 13 / 240 frames modified · Δ Duration +0.00s (scanned in 1.5s)");

    // A comparison running over the older result shows its progress instead.
    h.vm.setDiffURLA(fs::path("/cuts/a.mov"));
    h.vm.setDiffURLB(fs::path("/cuts/b.mov"));
    // Both versions are set by now, so the disabled button below is due to the running comparison
    // and not to a missing file.
    h.vm.setIsDiffing(true);
    h.vm.setDiffProgress(0.42);
    h.vm.setDiffStatus(QStringLiteral("Comparing frame 100 of 240…"));
    EXPECT_EQ(view.body(), diffview::Body::progress);
    // The bar counts in thousandths, so a progress of 0.42 stands at 420.
    EXPECT_EQ(view.progressBar()->value(), 420);
    EXPECT_EQ(view.progressBar()->width(), 320);
    EXPECT_EQ(view.statusLabel()->text().toStdString(), "Comparing frame 100 of 240…");
    EXPECT_EQ(view.compareButton()->text().toStdString(), "Comparing…");
    EXPECT_FALSE(view.compareButton()->isEnabled());

    h.vm.setIsDiffing(false);
    // The older report has to be cleared too. With it still there, the end of the comparison would
    // bring the result body back.
    h.vm.setDiffReport(std::nullopt);
    EXPECT_EQ(view.body(), diffview::Body::empty);
    EXPECT_EQ(view.compareButton()->text().toStdString(), "Compare Versions");
}

TEST(RevisionDiffView, CompareNeedsBothVersionsAndCardsPickThem) {
    DiffHarness h;
    RevisionDiffView view(h.vm);
    EXPECT_FALSE(view.compareButton()->isEnabled());
    EXPECT_EQ(view.versionCardA()->face().fileText.toStdString(), "Choose .MOV / .MP4…");

    // The cards ask for the version they show; a cancelled dialog changes nothing.
    h.harness.dialogs.answers.push_back(fs::path("/cuts/spot_v3.mov"));
    // One answer is queued for two clicks. The first dialog takes it, and the second finds none
    // and counts as cancelled.
    QTest::mouseClick(view.versionCardA(), Qt::LeftButton);
    QTest::mouseClick(view.versionCardB(), Qt::LeftButton);
    // This stops the test before the entries are read by index below.
    ASSERT_EQ(h.harness.dialogs.requests.size(), 2u);
    EXPECT_EQ(h.harness.dialogs.requests[0].title.toStdString(), "Choose Version A (Previous Cut)");
    EXPECT_EQ(h.harness.dialogs.requests[1].title.toStdString(), "Choose Version B (New Revision)");
    EXPECT_EQ(h.vm.diffURLA(), fs::path("/cuts/spot_v3.mov"));
    EXPECT_FALSE(h.vm.diffURLB().has_value());
    EXPECT_EQ(view.versionCardA()->face().fileText.toStdString(), "spot_v3.mov");
    EXPECT_FALSE(view.compareButton()->isEnabled()) << "version B still missing";

    h.vm.setDiffURLB(fs::path("/cuts/spot_v4.mov"));
    ASSERT_TRUE(view.compareButton()->isEnabled());
    QTest::mouseClick(view.compareButton(), Qt::LeftButton);
    // The click only starts the comparison. The report arrives later, so it is waited for before
    // the recorded call is counted.
    ASSERT_TRUE(eventually([&] { return h.vm.diffReport().has_value(); }));
    ASSERT_EQ(h.comparisons.count(), 1u);
    EXPECT_EQ(h.comparisons.all()[0], std::make_pair(fs::path("/cuts/spot_v3.mov"), fs::path("/cuts/spot_v4.mov")));

    // While a comparison runs the cards stay usable; the pick waits for the next comparison.
    h.vm.setIsDiffing(true);
    EXPECT_TRUE(view.versionCardA()->isEnabled());
    h.harness.dialogs.answers.push_back(fs::path("/cuts/spot_v2.mov"));
    QTest::mouseClick(view.versionCardA(), Qt::LeftButton);
    EXPECT_EQ(h.vm.diffURLA(), fs::path("/cuts/spot_v2.mov"));
    EXPECT_EQ(h.comparisons.count(), 1u);
}

TEST(RevisionDiffView, UseCurrentAsV1OnlySetsVersionA) {
    DiffHarness h;
    RevisionDiffView view(h.vm);
    // The view is not shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the button itself was hidden.
    EXPECT_TRUE(view.useCurrentButton()->isHidden()) << "no scan report loaded";

    h.vm.setReport(reportFor("/renders/loaded_master.mov"));
    ASSERT_FALSE(view.useCurrentButton()->isHidden());
    // Version B is set first, so both versions are present after the click and a comparison could
    // start if the button asked for one.
    h.vm.setDiffURLB(fs::path("/cuts/spot_v4.mov"));
    QTest::mouseClick(view.useCurrentButton(), Qt::LeftButton);
    EXPECT_EQ(h.vm.diffURLA(), fs::path("/renders/loaded_master.mov"));
    EXPECT_EQ(h.vm.diffURLB(), fs::path("/cuts/spot_v4.mov"));
    EXPECT_TRUE(view.useCurrentButton()->isHidden()) << "version A is set now";
    // A comparison started by the click might be recorded only later, so pending work gets its
    // turn before the count is checked.
    settle();
    EXPECT_FALSE(h.vm.isDiffing());
    EXPECT_EQ(h.comparisons.count(), 0u) << "nothing starts";

    // Set in any other way, version A hides it too.
    DiffHarness other;
    // A new harness is needed because version A is already set in the first one, which hides the
    // button from the start.
    RevisionDiffView otherView(other.vm);
    other.vm.setReport(reportFor("/renders/loaded_master.mov"));
    other.vm.setDiffURLA(fs::path("/cuts/picked.mov"));
    EXPECT_TRUE(otherView.useCurrentButton()->isHidden());
}

TEST(RevisionDiffView, ChangedRangeRowsSeekTheirStartAndNoneIsMarked) {
    DiffHarness h;
    h.vm.setDiffURLA(fs::path("/cuts/a.mov"));
    h.vm.setDiffURLB(fs::path("/cuts/b.mov"));
    std::vector<RevisionChangeSegment> ranges;
    // Ranges start 30 frames apart and run from 10–20 up to 1180–1190. Every start is different,
    // so a recorded time names its row; row 1 starts at 40 / 24 s.
    for (int i = 0; i < 40; ++i) ranges.push_back(changedRange(10 + 30 * i, 20 + 30 * i));
    // The report is set before the view exists, so the view must take its rows from the present
    // state and not from a change signal.
    h.vm.setDiffReport(comparison(ranges));

    RevisionDiffView view(h.vm);
    view.resize(1400, 800);
    // The list needs a real layout before its row rectangles can be used as click targets.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QListView* list = view.rangeList()->listView();
    EXPECT_EQ(view.rangeList()->header()->text().toStdString(), "CHANGED FRAME RANGES (40)");
    EXPECT_FALSE(list->isHidden());
    EXPECT_TRUE(view.rangeList()->identicalNote()->isHidden());
    ASSERT_EQ(list->model()->rowCount(), 40);

    const QModelIndex second = list->model()->index(1, 0);
    // Item views take mouse input on their viewport, and visualRect() gives its rectangle in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    ASSERT_TRUE(eventually([&] { return h.pairTimes.count() == 1; }));
    // The first recorded time is that of the clicked row, so neither setting the report by hand
    // nor opening the view has asked for an earlier pair.
    EXPECT_DOUBLE_EQ(h.pairTimes.all()[0], ranges[1].startSeconds);
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    // The clicked card looks like its neighbours.
    const QImage rows = list->viewport()->grab().toImage();
    const auto cardFill = [&](int row) {
        // The sample lies at the same offset near each card's top left corner, so the three rows
        // are compared at matching places. They have to be in view, as they are before any
        // scrolling.
        const QRect box = list->visualRect(list->model()->index(row, 0));
        return rows.pixel(box.left() + 14, box.top() + 5);
    };
    EXPECT_EQ(cardFill(1), cardFill(0));
    EXPECT_EQ(cardFill(1), cardFill(2));
    // Comparing with the neighbours alone would pass if all three cards were marked, so the fill
    // is also checked against the plain card colour.
    EXPECT_EQ(cardFill(1), LVTheme::elevated().rgb());

    // A row further down, scrolled into view first.
    const QModelIndex last = list->model()->index(39, 0);
    // Scrolling moves the rows within the viewport, so the rectangle is read again afterwards.
    // Before the scroll the last row lies outside the visible part, where a click would miss it.
    list->scrollTo(last);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    ASSERT_TRUE(eventually([&] { return h.pairTimes.count() == 2; }));
    EXPECT_DOUBLE_EQ(h.pairTimes.all()[1], ranges[39].startSeconds);
}

TEST(RevisionDiffView, NoChangedRangesShowTheIdenticalState) {
    DiffHarness h;
    RevisionDiffView view(h.vm);
    // A report without ranges is still a result, unlike no report at all, so the summary and the
    // list header are filled.
    h.vm.setDiffReport(comparison({}));
    EXPECT_EQ(view.summaryBadge()->text().toStdString(), "100% PIXEL-IDENTICAL");
    EXPECT_EQ(view.summaryBadge()->color(), LVTheme::pass());
    EXPECT_EQ(view.rangeList()->header()->text().toStdString(), "CHANGED FRAME RANGES (0)");
    EXPECT_FALSE(view.rangeList()->identicalNote()->isHidden());
    EXPECT_EQ(view.rangeList()->identicalNote()->text().toStdString(),
              "Both exports match frame-for-frame with zero visual differences.");
    EXPECT_EQ(view.rangeList()->identicalNote()->palette().color(QPalette::WindowText), LVTheme::pass());
    // The note and the list take turns: with ranges the list shows and the note is hidden, and
    // here it is the other way round.
    EXPECT_TRUE(view.rangeList()->listView()->isHidden());
}

TEST(RevisionDiffView, PickerSwitchesTheMonitorAndFollowsTheViewModel) {
    DiffHarness h;
    RevisionDiffView view(h.vm);
    h.vm.setDiffReport(comparison({changedRange(24, 35)}));
    EXPECT_EQ(view.viewPicker()->width(), RevisionDiffView::pickerWidth);
    EXPECT_EQ(view.wipeOption()->text().toStdString(), "Split Wipe (A | B)");
    EXPECT_EQ(view.heatmapOption()->text().toStdString(), "Pixel Diff Heatmap");
    EXPECT_TRUE(view.wipeOption()->isChecked());

    // The click has to reach the view model, which the monitor reads, and not only the button's
    // own checked state.
    QTest::mouseClick(view.heatmapOption(), Qt::LeftButton);
    EXPECT_TRUE(h.vm.showDiffHeatmap());
    EXPECT_TRUE(view.heatmapOption()->isChecked());
    EXPECT_FALSE(view.wipeOption()->isChecked());
    QTest::mouseClick(view.wipeOption(), Qt::LeftButton);
    EXPECT_FALSE(h.vm.showDiffHeatmap());

    // This is the opposite direction: a change made elsewhere must move the picker. No heatmap
    // image is set, so the choice does not depend on one being there.
    h.vm.setShowDiffHeatmap(true);
    EXPECT_TRUE(view.heatmapOption()->isChecked());
    // Kept across comparisons.
    h.vm.setDiffReport(comparison({}));
    EXPECT_TRUE(view.heatmapOption()->isChecked());
}

TEST(RevisionDiffView, SplitKeepsThePaneWidths) {
    DiffHarness h;
    h.vm.setDiffReport(comparison({changedRange(24, 35)}));
    RevisionDiffView view(h.vm);
    view.resize(1400, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.rangeList()->width(), RevisionDiffRangeList::idealWidth);
    EXPECT_GE(view.monitor()->width(), RevisionDiffView::monitorMinimumWidth);

    // Dragging the split far either way stops at the panes' limits.
    QSplitter* split = view.splitter();
    // The sum is the width the two panes share, so the requests below move the handle without
    // changing the total.
    const int total = split->sizes()[0] + split->sizes()[1];
    // The list is the second pane, and it is asked to shrink to nothing. A collapsible pane would
    // go to 0, but this one stops at its minimum of 250.
    split->setSizes({total, 0});
    EXPECT_EQ(view.rangeList()->width(), 250);
    // The list is now offered the whole width and stops at its maximum of 340. The monitor keeps
    // the rest.
    split->setSizes({0, total});
    EXPECT_EQ(view.rangeList()->width(), 340);
}

TEST(RevisionDiffMonitor, DrawsTheHeatmapTheWipeOrTheHint) {
    DiffHarness h;
    h.vm.setDiffReport(comparison({changedRange(24, 35)}));
    RevisionDiffMonitor monitor(h.vm);
    // A 16:9 picture fills this size from y 75 to y 525. Samples at y 40 and 560 are therefore in
    // the black bars, and y 520 is just inside the picture.
    monitor.resize(800, 600);
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);

    // No frame is set yet. The point lies away from the middle, where only the background is
    // expected.
    EXPECT_TRUE(near(grabOf(monitor).pixelColor(100, 100), Qt::black)) << "the hint on black";

    h.vm.setDiffFrameA(colourImage(255, 0, 0, 1920, 1080));
    // B is smaller than A but must fill the same rectangle, or the samples near the right and
    // bottom edges would be black.
    h.vm.setDiffFrameB(colourImage(0, 255, 0, 1280, 720));
    // A quarter of the 800 points puts the divider at x 200. The samples at 197 and 203 lie close
    // on either side, so a shift of a few points shows up.
    h.vm.setDiffSplitPosition(0.25);
    QImage shot = grabOf(monitor);
    EXPECT_TRUE(near(shot.pixelColor(100, 300), red)) << "A left of the divider";
    EXPECT_TRUE(near(shot.pixelColor(197, 300), red));
    EXPECT_TRUE(near(shot.pixelColor(200, 300), Qt::white)) << "the divider at x 200";
    EXPECT_TRUE(near(shot.pixelColor(203, 300), green)) << "B, stretched into A's rectangle";
    EXPECT_TRUE(near(shot.pixelColor(790, 520), green));
    EXPECT_TRUE(near(shot.pixelColor(400, 40), Qt::black)) << "letterbox above the picture";
    EXPECT_TRUE(near(shot.pixelColor(400, 560), Qt::black)) << "letterbox below";
    EXPECT_FALSE(near(shot.pixelColor(200, 40), Qt::white)) << "the divider spans the picture only";
    // The version badges sit inside the picture's top edge, 10 pt in.
    EXPECT_FALSE(near(shot.pixelColor(24, 95), red)) << "V1 badge";
    // The point mirrors the V1 sample: 24 in from the right edge and 20 below the picture's top at
    // y 75.
    EXPECT_FALSE(near(shot.pixelColor(776, 95), green)) << "V2 badge";

    // The heatmap chosen but absent: still the wipe.
    h.vm.setShowDiffHeatmap(true);
    // An earlier grab is a fixed image, so each change of state needs a new one.
    shot = grabOf(monitor);
    EXPECT_TRUE(near(shot.pixelColor(100, 300), red));
    EXPECT_TRUE(near(shot.pixelColor(600, 300), green));

    // Present: the heatmap alone, fitted, no divider.
    h.vm.setDiffHeatmap(colourImage(0, 0, 255, 1920, 1080));
    shot = grabOf(monitor);
    EXPECT_TRUE(near(shot.pixelColor(100, 300), blue));
    // This is where the divider stood in the wipe, so blue here shows that the line is gone.
    EXPECT_TRUE(near(shot.pixelColor(200, 300), blue));
    EXPECT_TRUE(near(shot.pixelColor(400, 40), Qt::black));

    // The heatmap chosen, absent, and a frame missing: the hint.
    h.vm.setDiffHeatmap(nullptr);
    // Frame A is still set. One frame alone must not be drawn, so its red may not appear on the
    // left.
    h.vm.setDiffFrameB(nullptr);
    shot = grabOf(monitor);
    EXPECT_TRUE(near(shot.pixelColor(100, 300), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(700, 300), Qt::black));
}

TEST(RevisionDiffMonitor, PressAndDragMoveTheDividerByTheWholeWidth) {
    DiffHarness h;
    RevisionDiffMonitor monitor(h.vm);
    monitor.resize(800, 600);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));

    // No frame is set, so the press works on an empty monitor. The split is 200 / 800 = 0.25.
    QTest::mousePress(&monitor, Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_DOUBLE_EQ(h.vm.diffSplitPosition(), 0.25) << "a plain press counts";
    // The move is built by hand so that it carries the held left button, which is what makes it a
    // drag. A move has no button of its own, hence NoButton in the first place. The x of -40
    // stands for a pointer that left the widget during the drag, and the split stops at 0.05.
    QMouseEvent dragLeft(QEvent::MouseMove, QPointF(-40, 300), monitor.mapToGlobal(QPointF(-40, 300)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&monitor, &dragLeft);
    EXPECT_DOUBLE_EQ(h.vm.diffSplitPosition(), 0.05);
    QMouseEvent dragRight(QEvent::MouseMove, QPointF(799, 300), monitor.mapToGlobal(QPointF(799, 300)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the split can be read on the next line. 799 / 800
    // is 0.99875 and is held at 0.95.
    QCoreApplication::sendEvent(&monitor, &dragRight);
    EXPECT_DOUBLE_EQ(h.vm.diffSplitPosition(), 0.95);
    // The release is at x 400, which would give 0.5 if it counted.
    QTest::mouseRelease(&monitor, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_DOUBLE_EQ(h.vm.diffSplitPosition(), 0.95) << "the release does nothing";

    // Hovering without a button moves nothing; the heatmap showing does not stop a press.
    QMouseEvent hover(QEvent::MouseMove, QPointF(400, 300), monitor.mapToGlobal(QPointF(400, 300)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // The hover is at x 400 too, so a split of 0.5 would show that it was taken for a drag.
    QCoreApplication::sendEvent(&monitor, &hover);
    EXPECT_DOUBLE_EQ(h.vm.diffSplitPosition(), 0.95);
    h.vm.setShowDiffHeatmap(true);
    h.vm.setDiffHeatmap(colourImage(0, 0, 255, 64, 36));
    // 480 / 800 is 0.6. The heatmap has no divider to drag, yet the press still sets the split for
    // the next wipe.
    QTest::mousePress(&monitor, Qt::LeftButton, {}, QPoint(480, 300));
    EXPECT_DOUBLE_EQ(h.vm.diffSplitPosition(), 0.6);
}

TEST(RevisionDiffView, TheWindowShowsItInTheRevisionDiffModeAndTheSheetInItsDialog) {
    DiffHarness h;
    // The configuration is copied, changed and set as a whole, so the other settings keep their
    // values. It is in place before the window and its sheet are made.
    h.vm.setConfig([&] {
        ScanConfiguration config = h.vm.config();
        config.clientProperNouns = {"Rafael Dunmore"};
        return config;
    }());
    LumivaneWindow window(h.vm);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    h.vm.setMonitorMode(WorkspaceMonitorMode::revisionDiff);
    auto* page = qobject_cast<RevisionDiffView*>(window.workingArea()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // Leaving the mode and coming back must give the same object, so the page keeps its widgets'
    // state while another one is shown.
    h.vm.setMonitorMode(WorkspaceMonitorMode::qcInspector);
    h.vm.setMonitorMode(WorkspaceMonitorMode::revisionDiff);
    EXPECT_EQ(window.workingArea()->currentPage(), page) << "made once";

    h.vm.setShowClientDictionarySheet(true);
    // The sheet follows the view model's flag at once, so no wait is needed before it is looked
    // up.
    ASSERT_NE(window.sheet(), nullptr);
    auto* sheet = window.sheet()->findChild<ClientDictionarySheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->namesEditor()->toPlainText().toStdString(), "Rafael Dunmore");
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // Cancelling clears the flag at once, but the dialog may go only when the event loop runs.
    // That is why the next check waits.
    EXPECT_FALSE(h.vm.showClientDictionarySheet());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.sheet() == nullptr; }));
}
