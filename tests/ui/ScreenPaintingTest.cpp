// What the screen shows, read back from the window's backing store as the display server
// would show it. A widget's own grab paints it afresh and so hides a page that leaves
// parts of its area unpainted, where whatever was on screen before shows through.

#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/LumivaneWindow.h"
#include "ui/UiTestSupport.h"
#include "ui/WorkspaceHarness.h"

using namespace lumivane;
using test::eventually;
using test::settle;

namespace {

/// The window of `widget` as it stands on screen (its backing store), in device pixels.
QImage onScreen(QWidget& widget) {
    QWidget* window = widget.window();
    return window->screen()->grabWindow(window->winId()).toImage();
}

/// The pixel at `point` of `widget` in a screen image of its window, as 8-bit RGB.
QRgb pixelOf(const QImage& screen, QWidget& widget, QPoint point) {
    const QPoint inWindow = widget.mapTo(widget.window(), point);
    return screen.pixel(inWindow * screen.devicePixelRatio()) & RGB_MASK;
}

QRgb rgbOf(const QColor& colour) { return colour.rgb() & RGB_MASK; }

/// A bright stand-in frame that nothing of the dashboard is drawn in.
ImageRef magentaFrame() {
    RgbImage image(1920, 1080);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = 250;
            p[1] = 20;
            p[2] = 240;
        }
    }
    return makeImage(std::move(image));
}

}  // namespace

TEST(ScreenPainting, WatchPageOpenedAfterTheInspectorCoversItWhole) {
    test::WorkspaceHarness h([](ViewModelEngines& engines) {
        const ImageRef frame = magentaFrame();
        engines.extractFrame = [frame](const std::filesystem::path&, double, bool) { return frame; };
    });
    h.show({test::makeFinding({})}, {.durationSeconds = 30});
    h.vm().selectIssue(h.vm().report()->issues[0]);
    ASSERT_EQ(h.vm().monitorMode(), WorkspaceMonitorMode::qcInspector);
    ASSERT_TRUE(eventually([&] { return !h.vm().currentFrameImage().isNull(); }));
    settle();
    QWidget* inspector = h.view->modeView(WorkspaceMonitorMode::qcInspector);
    const QImage before = onScreen(*inspector);
    const QPoint middle = inspector->rect().center();
    ASSERT_EQ(pixelOf(before, *inspector, middle), (qRgb(250, 20, 240) & RGB_MASK)) << "the frame is on screen first";

    h.vm().setMonitorMode(WorkspaceMonitorMode::watchFolder);
    settle();
    QWidget* page = h.view->modeStack()->currentWidget();
    const QImage after = onScreen(*page);
    // Nothing of the frame monitor shows between and around the cards, and the page's
    // margin and its lower part, where the timeline stood, are the canvas.
    int magenta = 0;
    for (int y = 0; y < page->height(); y += 3) {
        for (int x = 0; x < page->width(); x += 3) {
            const QColor seen = QColor::fromRgb(pixelOf(after, *page, QPoint(x, y)));
            if (seen.red() > 200 && seen.blue() > 200 && seen.green() < 80) ++magenta;
        }
    }
    EXPECT_EQ(magenta, 0) << "the frame monitor shows through the watch page";
    EXPECT_EQ(pixelOf(after, *page, QPoint(6, page->height() / 2)), rgbOf(LVTheme::canvas()));
    EXPECT_EQ(pixelOf(after, *page, QPoint(page->width() / 2, page->height() - 8)), rgbOf(LVTheme::canvas()));
}

TEST(ScreenPainting, NoWidgetInTheWindowLeavesItsBackgroundUnpainted) {
    // A child that tells the window it has no background is not repainted beneath when it
    // shows or changes: the old picture stays under it.
    test::ShellHarness harness;
    harness.loadReport();
    LumivaneWindow window(harness.vm());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const WorkspaceMonitorMode mode : WorkspaceMonitorMode::allCases()) {
        harness.vm().setMonitorMode(mode);
        settle();
    }
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    ASSERT_GT(widgets.size(), 100);
    for (QWidget* widget : widgets) {
        if (widget->isWindow()) continue;  // menus, pop-ups and dialogs draw their own windows
        EXPECT_FALSE(widget->testAttribute(Qt::WA_NoSystemBackground))
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
}
