// The revision diff page on the real demo pair: the demo button writes both cuts, the
// program's own comparison finds the changed ranges, and the monitor shows the wipe of the
// first range without further input.

#include <gtest/gtest.h>

#include <QListView>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/RevisionDiffMonitor.h"
#include "LumivaneKit/ui/RevisionDiffRangeList.h"
#include "LumivaneKit/ui/RevisionDiffRules.h"
#include "LumivaneKit/ui/RevisionDiffView.h"
#include "state/ViewModelHarness.h"

using namespace lumivane;
using namespace lumivane::test;

namespace {

// The test clicks the demo button, waits for the real comparison, and then samples the monitor's
// picture to see which version it shows on each side of the divider. pictureColour turns a monitor
// point into a fraction of the fitted rectangle and reads the frame pixel at that fraction, held
// inside the frame, so frames of different sizes can be read through one rectangle.
// compareWithFrames uses it on both frames and counts the points where the shot is nearer to A or
// to B. Both counts must be read together, because a side without usable points gives zero for
// each.
QColor pictureColour(const QImage& frame, const QRectF& fitted, QPointF at) {
    const double u = (at.x() - fitted.left()) / fitted.width();
    const double v = (at.y() - fitted.top()) / fitted.height();
    return frame.pixelColor(std::clamp(static_cast<int>(u * frame.width()), 0, frame.width() - 1),
                            std::clamp(static_cast<int>(v * frame.height()), 0, frame.height() - 1));
}

// The sum over the three channels, from 0 for equal colours to 765 between black and white. Alpha
// is left out.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

/// Whether the frame is one colour around the picture point (away from edges, where
/// scaling blends neighbours).
bool flatAround(const QImage& frame, const QRectF& fitted, QPointF at) {
    const QColor centre = pictureColour(frame, fitted, at);
    // The steps are in monitor points, not frame pixels. A neighbour may differ by up to 24 in
    // all, for example 8 in each channel, before the point is rejected.
    for (const QPointF step : {QPointF(-3, 0), QPointF(3, 0), QPointF(0, -3), QPointF(0, 3)}) {
        if (distance(pictureColour(frame, fitted, at + step), centre) > 24) return false;
    }
    return true;
}

// One count for each sampled point that passed the filters. Both stay 0 when the frames do not
// differ clearly anywhere in the span.
struct PictureMatch {
    int likeA = 0;
    int likeB = 0;
};

/// Over the points where the two frames clearly differ, counts which frame the monitor
/// shows there.
PictureMatch compareWithFrames(const QImage& shot, const QImage& frameA, const QImage& frameB,
                               const QRectF& fitted, double fromX, double toX) {
    PictureMatch match;
    // The top 40 points are left out because the version badges are drawn over the picture there,
    // and their colours belong to neither frame.
    for (double y = fitted.top() + 40; y < fitted.bottom() - 4; y += 7) {
        // The span is cut to the picture and then narrowed by 4 points at both ends, so one of 8
        // points or less gives no samples.
        for (double x = std::max(fromX, fitted.left()) + 4; x < std::min(toX, fitted.right()) - 4; x += 7) {
            const QColor a = pictureColour(frameA, fitted, {x, y});
            const QColor b = pictureColour(frameB, fitted, {x, y});
            // A gap of at least 120 between the frames leaves room for small shifts from scaling
            // without making the shown colour look nearer to the wrong frame.
            if (distance(a, b) < 120 || !flatAround(frameA, fitted, {x, y}) || !flatAround(frameB, fitted, {x, y})) {
                continue;
            }
            // The shot is indexed by monitor points directly, which fits a grab at a device pixel
            // ratio of 1.
            const QColor shown = shot.pixelColor(static_cast<int>(x), static_cast<int>(y));
            // A colour equally far from both frames counts as B.
            if (distance(shown, a) < distance(shown, b)) {
                ++match.likeA;
            } else {
                ++match.likeB;
            }
        }
    }
    return match;
}

}  // namespace

TEST(RevisionDiffDemo, DemoPairReachesItsChangedRangesWithTheWipeOfTheFirst) {
    // These helpers are declared ahead of the view model, so they are destroyed after it and the
    // runner and timer it was given do not outlast their sources.
    ConfigHome home;
    ScriptedDialogs dialogs;
    ManualTimer toasts;
    ViewModelDependencies dependencies;  // the program's own engines
    dependencies.runFileDialog = dialogs.runner();
    dependencies.toastTimer = toasts.timer();
    dependencies.desktop = std::make_shared<RecordingDesktop>();
    dependencies.auditionEngine = std::make_unique<StandInAuditionEngine>();
    LumivaneViewModel vm(std::move(dependencies));

    RevisionDiffView view(vm);
    view.resize(1420, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.body(), diffview::Body::empty);

    QTest::mouseClick(view.demoButton(), Qt::LeftButton);
    EXPECT_EQ(view.body(), diffview::Body::progress);
    // An error ends the wait as well as a report does, so a failed run is reported with its
    // message below instead of using up the four minutes (240000 ms).
    const bool done = QTest::qWaitFor(
        [&] { return !vm.isDiffing() && (vm.diffReport().has_value() || vm.errorMessage().has_value()); },
        static_cast<int>(std::chrono::milliseconds(std::chrono::minutes(4)).count()));
    ASSERT_TRUE(done) << "the demo comparison did not end";
    ASSERT_FALSE(vm.errorMessage().has_value()) << vm.errorMessage()->toStdString();
    ASSERT_EQ(view.body(), diffview::Body::result);

    const RevisionDiffReport& report = *vm.diffReport();
    ASSERT_FALSE(report.segments.empty()) << "the planted changes are found";
    EXPECT_EQ(view.summaryBadge()->text().toStdString(),
              std::to_string(report.segments.size()) + " CHANGED RANGES");
    EXPECT_EQ(view.rangeList()->listView()->model()->rowCount(), static_cast<int>(report.segments.size()));
    EXPECT_EQ(report.fileNameA, "ClientCommercial_v3.mov");
    EXPECT_EQ(report.fileNameB, "ClientCommercial_v4_Fixed.mov");

    // The first range's pair arrives by itself and shows as the wipe.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.diffFrameA().isNull() && !vm.diffFrameB().isNull(); }, 60000));
    // The same two frames serve both splits below, so the loop changes nothing but the divider.
    const QImage frameA = vm.diffFrameA();
    const QImage frameB = vm.diffFrameB();
    RevisionDiffMonitor& monitor = *view.monitor();
    const QSizeF monitorSize = monitor.size();

    // The two splits lie at the ends of the divider's range. At 0.95 nearly the whole picture is A
    // and at 0.05 nearly all of it is B, so a change anywhere between is sampled once from each
    // version.
    for (const double split : {0.95, 0.05}) {
        vm.setDiffSplitPosition(split);
        // grab() paints the widget at once, so the new split shows without a turn of the event
        // loop.
        const QImage shot = monitor.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Frame A's size alone sets the rectangle, because B is stretched into it.
        const diffview::WipeGeometry wipe = diffview::wipeGeometry(frameA.size(), monitorSize, split);
        // Three points are kept off the divider here and four more inside compareWithFrames, so
        // the line's own colour is not sampled.
        const PictureMatch left = compareWithFrames(shot, frameA, frameB, wipe.fitted, wipe.fitted.left(),
                                                    wipe.divider.x1() - 3);
        const PictureMatch right = compareWithFrames(shot, frameA, frameB, wipe.fitted, wipe.divider.x1() + 3,
                                                     wipe.fitted.right());
        EXPECT_EQ(left.likeB, 0) << "split " << split << ": only A left of the divider";
        EXPECT_EQ(right.likeA, 0) << "split " << split << ": only B right of the divider";
        // The two zero checks above would also pass with no samples at all. This one makes sure
        // that something was compared.
        EXPECT_GT(left.likeA + right.likeB, 0) << "split " << split << ": the first range differs somewhere";
    }
}
