// The window: overlay, toast, error alert, sheet, working-area page, menus and closing.

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/DesktopOpen.h"
#include "LumivaneKit/ui/DevariVuderWorkspaceView.h"
#include "LumivaneKit/ui/DropZoneView.h"
#include "LumivaneKit/ui/InteractiveIssueTimeline.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LumivaneApplication.h"
#include "LumivaneKit/ui/LumivaneHelp.h"
#include "LumivaneKit/ui/LumivaneWindow.h"
#include "LumivaneKit/ui/ScanningOverlay.h"
#include "LumivaneKit/ui/StudioHeaderBar.h"
#include "LumivaneKit/ui/ToastView.h"
#include "UiTestSupport.h"

using namespace lumivane;

namespace {

// Drives a real window over the harness's view model. Tests change the view model or send input
// and then read the widgets back, so both directions of the binding are covered.
class ShellWindow : public ::testing::Test {
protected:
    // Key and shortcut delivery depends on the window being active, so the test body must not
    // start earlier. A failed ASSERT here makes the body be skipped.
    void SetUp() override {
        window = std::make_unique<LumivaneWindow>(harness.vm());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The window goes while the view model it was built on still exists. Events already queued are
    // then run here and do not spill into the next test.
    void TearDown() override {
        window.reset();
        QApplication::processEvents();
    }

    QWidget* content() const { return window->centralWidget(); }

    /// A click delivered through the window, as the pointer would: the widget under the
    /// point receives it.
    void clickAt(QPoint inContent) {
        // The click is sent to the native window, because QTest on a widget would hand it straight
        // to that widget and skip the hit test that the overlay and toast tests rely on. The
        // content starts below the menu bar, hence the mapping.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          content()->mapTo(window.get(), inContent));
    }

    // Declared before the window and so destroyed after it; the view model outlives its user even
    // if TearDown did not run.
    test::ShellHarness harness;
    std::unique_ptr<LumivaneWindow> window;
};

}  // namespace

TEST_F(ShellWindow, TitleAndSizesAreThoseOfTheAreaBelowTheMenuBar) {
    EXPECT_EQ(window->windowTitle(), "Lumivane — Video Pre-Flight QC");
    EXPECT_EQ(content()->size(), QSize(1420, 880));
    EXPECT_EQ(content()->minimumSize(), QSize(1120, 720));
    // The menu bar comes on top of the 720 of the content. The window may ask for more, but not
    // for less, or the content would be squeezed below its own minimum.
    EXPECT_GE(window->minimumSizeHint().height(), 720 + window->menuBar()->sizeHint().height());
}

TEST_F(ShellWindow, OverlayShowsProgressAndTheRateLineOnceKnown) {
    ScanningOverlay* overlay = window->overlay();
    EXPECT_FALSE(overlay->isVisible());

    // The progress is set before the flag, so the overlay has its values the moment it appears.
    // The last argument is the rate, still 0 here.
    harness.vm().setProgress(ScanProgress("Decoding frames on the GPU...", 0.05, 120, 2400, 0));
    harness.vm().setIsScanning(true);
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), content()->rect()) << "the dim layer covers the whole window";
    EXPECT_EQ(overlay->phaseText(), "Decoding frames on the GPU...");
    EXPECT_DOUBLE_EQ(overlay->fraction(), 0.05);
    EXPECT_EQ(overlay->rateText(), "") << "no rate line while the rate is 0";

    harness.vm().setProgress(ScanProgress("Decoding frames on the GPU...", 0.05, 120, 2400, 23.9));
    // The rate is cut to whole frames, not rounded: 23.9 reads 23, not 24.
    EXPECT_EQ(overlay->rateText(), "Apple Silicon VideoToolbox · 23 fps (120/2400 frames)");
}

TEST_F(ShellWindow, OverlaySwallowsClicksAndCancelWithoutATaskOnlyHidesIt) {
    // The flag is raised by hand, so the overlay shows with no task behind it. Cancel then has
    // nothing to stop and must lower the flag itself.
    harness.vm().setIsScanning(true);
    LVButton* clientList = window->header()->clientListButton();
    const QPoint onButton = clientList->mapTo(content(), clientList->rect().center());
    clickAt(onButton);
    EXPECT_FALSE(harness.vm().showClientDictionarySheet()) << "the header button beneath was clicked";

    LVButton* cancel = window->overlay()->cancelButton();
    clickAt(cancel->mapTo(content(), cancel->rect().center()));
    EXPECT_FALSE(harness.vm().isScanning());
    EXPECT_FALSE(window->overlay()->isVisible());
    EXPECT_FALSE(harness.vm().hasScanTask());
    EXPECT_FALSE(harness.vm().errorMessage().has_value());
    EXPECT_FALSE(harness.vm().toastMessage().has_value());

    // The same point is clicked again as a control: it shows that the first click missed the
    // button because of the overlay and not because of a wrong position.
    clickAt(onButton);
    EXPECT_TRUE(harness.vm().showClientDictionarySheet()) << "with the overlay gone the button works again";
}

TEST_F(ShellWindow, CancelStopsTheRunningScan) {
    harness.vm().scanVideo(harness.writeMovie());
    ASSERT_TRUE(harness.vm().isScanning());
    // The scanning flag rises at once, but the pipeline starts a little later. Cancelling before
    // it is entered could leave `scansEnded` at 0 and fail the wait below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.scansStarted > 0; }, 2000));
    window->overlay()->cancelButton()->click();
    EXPECT_FALSE(harness.vm().isScanning());
    EXPECT_FALSE(window->overlay()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.scansEnded > 0; }, 2000)) << "the scan was not asked to stop";
    // The counter rises just before the scan throws its cancellation. This pause runs the event
    // loop so that the outcome can reach the view model, where a mistaken alert would show.
    QTest::qWait(20);
    EXPECT_FALSE(harness.vm().errorMessage().has_value()) << "a cancelled scan shows no alert";
    EXPECT_FALSE(window->overlay()->isVisible());
}

TEST_F(ShellWindow, ToastSitsAboveTheOverlayAndLetsClicksThrough) {
    harness.vm().setIsScanning(true);
    harness.vm().showToast(QStringLiteral("✅ Audio Normalized"));
    ToastView* toast = window->toast();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isVisible(); }, 1000));
    EXPECT_EQ(toast->text(), "✅ Audio Normalized");
    // `boxRect` is in the toast's own coordinates; adding its position gives content coordinates.
    // It is a lambda because the toast moves, so each poll needs a fresh value.
    const auto box = [&] { return toast->boxRect().translated(toast->pos()); };
    // With a content height of 880 the box must end at 858, give or take 1.5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(box().bottom() - (content()->height() - 22)) <= 1.5; }, 2000))
        << "the toast comes to rest 22 pt above the bottom edge";
    EXPECT_NEAR(box().center().x(), content()->width() / 2.0, 1.0);
    // Qt keeps the child list in stacking order, back to front, and `raise()` moves a widget to
    // the end. A higher index therefore means drawn above.
    const auto toastAboveOverlay = [&] {
        QWidgetList siblings;
        for (QObject* child : content()->children()) {
            if (auto* widget = qobject_cast<QWidget*>(child)) {
                siblings << widget;
            }
        }
        return siblings.indexOf(window->overlay()) < siblings.indexOf(toast);
    };
    EXPECT_TRUE(toastAboveOverlay()) << "the toast is drawn above the overlay";
    // The overlay follows every progress report of the scan; an export or a fix that ends
    // meanwhile is not dimmed under it, nor is a toast when a scan starts beneath it.
    harness.vm().setProgress(ScanProgress("Hardware scanning video frames (24 fps · NV12)...", 0.3, 120, 2400, 24));
    EXPECT_TRUE(toastAboveOverlay()) << "a progress report put the overlay above the toast";
    // Lowering and raising the flag hides and shows the overlay anew, the moment at which it could
    // be put on top.
    harness.vm().setIsScanning(false);
    harness.vm().setIsScanning(true);
    EXPECT_TRUE(toastAboveOverlay()) << "a scan that started put the overlay above the toast";

    // A control beneath the toast still takes the click.
    harness.vm().setIsScanning(false);
    // Lives on the stack with the content as parent. It is destroyed at the end of the body,
    // before TearDown deletes the window, and takes itself off the parent's child list.
    LVButton beneath(QStringLiteral("Beneath"), std::nullopt, LVButton::Style::bordered,
                     LVButton::ControlSize::regular, content());
    beneath.setGeometry(box().toRect());
    beneath.show();
    // A new child is stacked on top of its siblings. Without this the button would cover the toast
    // and get the click whether or not the toast lets it through.
    toast->raise();
    QSignalSpy clicked(&beneath, &QAbstractButton::clicked);
    clickAt(box().center().toPoint());
    EXPECT_EQ(clicked.count(), 1);

    // Clearing the message is what hides the toast. The hidden state is waited for, not expected
    // at once.
    harness.vm().setToastMessage(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast->isVisible(); }, 2000));
}

TEST_F(ShellWindow, ToastKeepsClearOfTheTimelinesTimecodes) {
    // A report switches the workspace to its inspection, which holds the timeline; the toast then
    // has to measure from there and not from the bottom edge.
    harness.loadReport();
    QWidget* timeline = window->workspace()->interactiveIssueTimeline();
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeline->isVisible(); }, 1000));
    harness.vm().showToast(QStringLiteral("✅ Done! Updated in-place (1-2-1 → 1-1-1) in 18 ms"));
    ToastView* toast = window->toast();
    const auto box = [&] { return toast->boxRect().translated(toast->pos()); };
    // The timeline lies deeper in the widget tree, so its top is mapped to the content coordinates
    // that `box` uses.
    const int timelineTop = timeline->mapTo(content(), QPoint(0, 0)).y();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(box().bottom() - (timelineTop - 22)) <= 1.5; }, 2000))
        << "the toast comes to rest 22 pt above the timeline";
    // Where no timeline shows, it rests above the window's bottom edge again.
    harness.vm().setMonitorMode(WorkspaceMonitorMode::watchFolder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(box().bottom() - (content()->height() - 22)) <= 1.5; }, 2000));
}

TEST_F(ShellWindow, ErrorAlertIsWindowModalAndAnyDismissalClearsTheMessage) {
    harness.vm().setErrorMessage(QStringLiteral("No video track found in a.mov."));
    QMessageBox* alert = window->errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "Lumivane Error");
    EXPECT_EQ(alert->informativeText(), "No video track found in a.mov.");
    EXPECT_EQ(alert->buttons().size(), 1);

    harness.vm().setErrorMessage(QStringLiteral("Audio normalization failed: disk full"));
    // The pointers are compared, not just the texts: a second alert stacked on the first would
    // need two dismissals.
    EXPECT_EQ(window->errorAlert(), alert) << "a second error replaces the text of the alert";
    EXPECT_EQ(alert->informativeText(), "Audio normalization failed: disk full");

    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(harness.vm().errorMessage().has_value()) << "OK clears the message";

    harness.vm().setErrorMessage(QStringLiteral("Could not generate demo export: x"));
    // Fetched again and not reused from above, since the test does not count on a dismissed alert
    // being kept.
    QMessageBox* next = window->errorAlert();
    ASSERT_NE(next, nullptr) << "the next error presents the alert again";
    EXPECT_TRUE(next->isVisible());
    // QMessageBox takes its sole button as the escape button, so the key works without one being
    // named.
    QTest::keyClick(next, Qt::Key_Escape);
    EXPECT_FALSE(harness.vm().errorMessage().has_value()) << "Escape clears the message";
}

TEST_F(ShellWindow, SheetIsWindowModalAndClosingItLowersTheFlag) {
    window->header()->clientListButton()->click();
    ASSERT_TRUE(harness.vm().showClientDictionarySheet());
    QDialog* sheet = window->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // QDialog turns Escape into a rejection. The window must carry that back to the flag, or the
    // view model would go on believing the sheet is open.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(harness.vm().showClientDictionarySheet());
}

TEST_F(ShellWindow, WatchButtonOnlyShowsTheDashboard) {
    LVButton* watch = window->header()->watchButton();
    EXPECT_EQ(watch->text(), "Watch-Folder");
    watch->click();
    EXPECT_EQ(harness.vm().monitorMode(), WorkspaceMonitorMode::watchFolder);
    EXPECT_FALSE(harness.vm().watchFolder()->isActive()) << "pressing it neither starts nor stops watching";
}

TEST_F(ShellWindow, WorkingAreaShowsThePageOfTheMode) {
    struct Case {
        WorkspaceMonitorMode mode;
        WorkingArea::Page page;
    };
    // No report is loaded yet, so the three modes that inspect a video share the drop zone, while
    // the other two have pages of their own.
    const Case cases[] = {
        {WorkspaceMonitorMode::qcInspector, WorkingArea::Page::dropZone},
        {WorkspaceMonitorMode::gammaSimulator, WorkingArea::Page::dropZone},
        {WorkspaceMonitorMode::audioScope, WorkingArea::Page::dropZone},
        {WorkspaceMonitorMode::revisionDiff, WorkingArea::Page::revisionDiff},
        {WorkspaceMonitorMode::watchFolder, WorkingArea::Page::watchDashboard},
    };
    DevariVuderWorkspaceView* workspace = window->workspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(window->workingArea(), workspace->landingArea());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.rawValue());
        // The mapping is checked apart from the window: the first line asks the table, and the
        // lines after it check that the live window shows some page and stays out of the
        // inspection.
        EXPECT_EQ(WorkingArea::pageFor(c.mode), c.page);
        harness.vm().setMonitorMode(c.mode);
        EXPECT_FALSE(workspace->showsInspection());
        EXPECT_NE(window->workingArea()->currentPage(), nullptr);
    }
    // The loop ends on the watch folder, so the mode is put back before the drop zone is looked
    // for and before the report is loaded.
    harness.vm().setMonitorMode(WorkspaceMonitorMode::qcInspector);
    EXPECT_NE(qobject_cast<DropZoneView*>(window->workingArea()->currentPage()), nullptr);
    harness.loadReport();
    EXPECT_TRUE(workspace->showsInspection());
}

TEST_F(ShellWindow, QCActionsFollowTheReportAndFileCommandsAlwaysWork) {
    const LumivaneMenus& menus = window->menus();
    ASSERT_EQ(menus.qcItems.size(), 13);
    for (QAction* item : menus.qcItems) {
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    }
    for (QAction* item : {menus.openVideo, menus.batchScan, menus.demo, menus.helpPage}) {
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    }
    // Shown as written: the "&" is no keyboard mnemonic.
    EXPECT_EQ(menus.demo->iconText(), QStringLiteral("Generate & Scan Demo Export"));
    harness.loadReport();
    for (QAction* item : menus.qcItems) {
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    }
    // Enabling must work in both directions; taking the report away disables the actions again,
    // checked on the first one.
    harness.vm().setReport(std::nullopt);
    EXPECT_FALSE(menus.qcItems.front()->isEnabled());
}

TEST_F(ShellWindow, EachCtrlShortcutFiresItsAction) {
    QStringList opened;
    // Stands in for the desktop, so the help shortcut records its path and opens nothing.
    // `done(true)` reports success to the caller.
    const DesktopOpen::Handler previous = DesktopOpen::setHandler([&](const QString& path, DesktopOpen::Completion done) {
        opened << path;
        done(true);
    });
    // The QC actions are disabled without a report, and a disabled action ignores its shortcut.
    harness.loadReport();
    AuditionPlayerController* audition = harness.vm().audition();

    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> fired;
    };
    // The conditions look at what an action leaves behind, such as a dialog title, a player state
    // or a counter, so they prove the command ran and not merely that a key arrived. The order
    // matters, as the cases share one window and its state.
    const Case cases[] = {
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier,
         [&] { return harness.dialogTitles.contains("Choose Video Export to Pre-Flight Check"); }},
        {"Ctrl+Shift+O", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier,
         [&] { return harness.dialogTitles.contains("Choose Folder for Batch QC Scan"); }},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier,
         [&] { return harness.dialogTitles.contains("Export DaVinci Resolve Markers (.csv)"); }},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier,
         [&] { return harness.dialogTitles.contains("Export Branded QC Certificate PDF"); }},
        {"Ctrl+M", Qt::Key_M, Qt::ControlModifier, [&] { return audition->isMonoSpeakerMode(); }},
        {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
         [&] { return audition->auditionRangeLabel() == std::optional<QString>("±2s Preview") || audition->isPlaying(); }},
        {"Ctrl+?", Qt::Key_Question, Qt::ControlModifier,
         [&] { return opened == QStringList{*LumivaneHelp::documentURL()}; }},
        {"Ctrl+Shift+D", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier,
         [&] { return harness.vm().isScanning() && harness.vm().hasScanTask(); }},
        // Last: the stand-in fix fails, and its error alert takes the window's keys.
        {"Ctrl+G", Qt::Key_G, Qt::ControlModifier, [&] { return harness.gammaFixes > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The condition must be false beforehand, or an effect left by an earlier case would pass
        // for this one.
        EXPECT_FALSE(c.fired());
        QTest::keyClick(window.get(), static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor(c.fired, 2000));
        if (std::string(c.name) == "Ctrl+Shift+D") {
            harness.vm().cancelScan();
        }
    }
    // The handler refers to the local `opened`, so it must be replaced before this function
    // returns.
    DesktopOpen::setHandler(previous);
}

TEST_F(ShellWindow, BroughtForwardItStaysMaximised) {
    window->showMaximized();
    // The window system may apply the state later, so it is waited for; otherwise the check below
    // could pass or fail by timing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 2000));
    LumivaneApplication::bringWindowForward();
    // Lets a state change caused by bringing the window forward take effect before it is checked.
    QApplication::processEvents();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellWindow, ClosingTheWindowEndsTheEventLoopEvenWithAnotherWindowOpen) {
    // Qt's own rule quits when the last window closes. With this one still visible that rule does
    // not apply, so closing the main window has to end the loop itself.
    QWidget other;  // as a tray item or a dashboard window would keep the program alive
    other.show();
    bool timedOut = false;
    // The close waits for the running loop: a quit requested before `exec()` starts would have no
    // effect.
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    // Keeps a failing run from hanging. After 5 s the loop ends with code 1, which fails both
    // expectations below.
    QTimer::singleShot(5000, QCoreApplication::instance(), [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}
