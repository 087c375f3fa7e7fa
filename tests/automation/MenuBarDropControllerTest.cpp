// The menu-bar drop target: its summary and icon tables, the acceptance rule, the
// no-tray case, and the order of what a drop on the drop window does.

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/automation/MenuBarDropController.h"
#include "state/StateFixtures.h"
#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::finding;
using test::reportFor;

// The index is passed on as each finding's second argument. The file name in the path is the one
// the expected texts below repeat.
ScanReport reportWith(int critical, int warnings, int infos) {
    std::vector<QCIssue> issues;
    for (int i = 0; i < critical; ++i) issues.push_back(finding(QCCategory::flashFrame, i, "Flash", QCSeverity::critical));
    for (int i = 0; i < warnings; ++i) issues.push_back(finding(QCCategory::flashFrame, i, "Black", QCSeverity::warning));
    for (int i = 0; i < infos; ++i) issues.push_back(finding(QCCategory::flashFrame, i, "Note", QCSeverity::info));
    return reportFor("/renders/Clip_v2.mov", std::move(issues));
}

// The caller owns the result; it has no parent, so the tests put it in a unique_ptr. Entries
// containing "://" stay as they are, which lets a row offer a web address, and the others become
// file URLs.
QMimeData* dragOf(const std::vector<QString>& files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files) urls << (file.contains(QStringLiteral("://")) ? QUrl(file) : QUrl::fromLocalFile(file));
    mime->setUrls(urls);
    return mime;
}

TEST(MenuBarDropStatus, SummaryAndIconFollowTheCounts) {
    struct Row {
        int critical, warnings, infos;
        const char* summary;
        const char* icon;
    };
    // The first row has both kinds and must report the 2 critical findings, not the 3 warnings.
    // Info findings alone still pass, and a count of one keeps the plural wording.
    const Row rows[] = {
        {2, 3, 0, "🚨 Clip_v2.mov — 2 Critical Alerts", "exclamationmark.octagon.fill"},
        {0, 1, 0, "⚠️ Clip_v2.mov — 1 Warnings", "exclamationmark.triangle.fill"},
        {0, 0, 4, "✅ Clip_v2.mov — Passed QC", "checkmark.seal.fill"},
        {0, 0, 0, "✅ Clip_v2.mov — Passed QC", "checkmark.seal.fill"},
    };
    for (const Row& row : rows) {
        const auto status = MenuBarDropController::statusFor(reportWith(row.critical, row.warnings, row.infos));
        EXPECT_EQ(status.summary, QString::fromUtf8(row.summary));
        EXPECT_EQ(status.icon, QString::fromUtf8(row.icon));
    }
}

TEST(MenuBarDropStatus, QuickNotificationTexts) {
    ScanReport critical = reportWith(1, 1, 0);
    auto content = MenuBarDropController::quickNotificationFor(critical);
    EXPECT_EQ(content.title, "🚨 1 Critical Glitches Caught");
    // The body takes critical findings and warnings together, in report order here, though the
    // title counts the critical ones alone.
    EXPECT_EQ(content.body, "Clip_v2.mov: 00:00:01:00 Flash · 00:00:01:00 Black");

    content = MenuBarDropController::quickNotificationFor(reportWith(0, 3, 0));
    EXPECT_EQ(content.title, "⚠️ 3 Warnings in Clip_v2.mov");
    // Three warnings go in and two are listed, while the title still gives the full count.
    EXPECT_EQ(content.body, "00:00:01:00 Black · 00:00:01:00 Black");

    ScanReport clean = reportWith(0, 0, 1);
    // -23.04 is shown with one decimal as -23.0. The single info finding isn't counted as a
    // defect.
    clean.audioSummary.integratedLUFS = -23.04;
    content = MenuBarDropController::quickNotificationFor(clean);
    EXPECT_EQ(content.title, "✅ Clip_v2.mov Passed QC");
    EXPECT_EQ(content.body, "-23.0 LUFS · 1-1-1 · 0 defects detected.");
}

TEST(MenuBarDropView, AcceptsTheFirstFileWithAMovieExtension) {
    struct Row {
        std::vector<QString> files;
        std::optional<fs::path> expected;
    };
    // The extension is compared without regard to case, but the returned path keeps its spelling.
    // The mixed row skips a.avi and takes b.mp4 rather than c.mov, so the first match wins, not
    // the first file. "/renders/mov" fails because "mov" is its whole name, not an extension.
    const Row rows[] = {
        {{"/renders/Clip.MOV"}, fs::path("/renders/Clip.MOV")},
        {{"/renders/clip.mxf"}, fs::path("/renders/clip.mxf")},
        {{"/renders/clip.M4v"}, fs::path("/renders/clip.M4v")},
        {{"/renders/clip.avi"}, std::nullopt},
        {{"/renders/a.avi", "/renders/b.mp4", "/renders/c.mov"}, fs::path("/renders/b.mp4")},
        {{"https://example.com/clip.mov"}, std::nullopt},
        {{"/renders/mov"}, std::nullopt},
    };
    for (const Row& row : rows) {
        std::unique_ptr<QMimeData> mime(dragOf(row.files));
        EXPECT_EQ(StatusBarDropView::extractVideoURL(mime.get()), row.expected) << row.files.front().toStdString();
    }
    // A path carried as plain text isn't a dropped file: extraction looks at URLs.
    QMimeData text;
    text.setText(QStringLiteral("/renders/clip.mov"));
    EXPECT_EQ(StatusBarDropView::extractVideoURL(&text), std::nullopt);
}

TEST(MenuBarDropController, WithoutATrayOnlyTheSummaryChangesAndASecondInstallChangesNothing) {
    // The injected check reports that there is no tray, so the test doesn't depend on the desktop
    // it runs on.
    MenuBarDropController controller([] { return false; });
    EXPECT_EQ(controller.lastSummary(), "Drop .MOV / .MP4 here for instant QC");
    std::vector<std::string> calls;
    controller.install([&](const fs::path&) { calls.push_back("first drop"); }, [&] { calls.push_back("first window"); },
                       [&] { calls.push_back("first panel"); });
    // This set of callbacks must be ignored. The calls checked at the end would name "second" if
    // it had replaced the first.
    controller.install([&](const fs::path&) { calls.push_back("second drop"); }, [&] { calls.push_back("second window"); },
                       [&] { calls.push_back("second panel"); });
    // Installed and having a button are separate states: without a tray the callbacks are kept,
    // but no icon, menu or drop window exists.
    EXPECT_TRUE(controller.isInstalled());
    EXPECT_FALSE(controller.hasStatusButton());
    EXPECT_EQ(controller.dropView(), nullptr);

    controller.setScanning(true);
    EXPECT_EQ(controller.lastSummary(), "Scanning export on Apple Silicon…");
    EXPECT_EQ(controller.iconName(), std::nullopt);
    // A verdict replaces the scanning text directly, with no setScanning(false) needed in between.
    controller.updateStatus(reportWith(0, 2, 0));
    EXPECT_EQ(controller.lastSummary(), "⚠️ Clip_v2.mov — 2 Warnings");
    controller.setScanning(true);
    controller.setScanning(false);  // a failed scan: the summary stays
    EXPECT_EQ(controller.lastSummary(), "Scanning export on Apple Silicon…");

    controller.menuOpenFilePanel();
    // The window comes first, then the file panel.
    EXPECT_EQ(calls, (std::vector<std::string>{"first window", "first panel"}));
    controller.handleStatusClick();  // no menu without a tray: nothing happens
}

TEST(MenuBarDropController, DropOnTheDropWindowScansAfterTheDropReturned) {
    MenuBarDropController controller([] { return true; });
    std::vector<std::string> calls;
    // The window callback notes the icon at the moment it runs, which proves that the scanning
    // icon is set before either callback is called.
    controller.install(
        [&](const fs::path& file) {
            calls.push_back("drop " + file.filename().string());
        },
        [&] { calls.push_back(std::string("window, icon ") + controller.iconName().value_or("none").toStdString()); },
        [&] { calls.push_back("panel"); });
    ASSERT_TRUE(controller.hasStatusButton());
    ASSERT_NE(controller.dropView(), nullptr);
    EXPECT_EQ(controller.iconName(), "viewfinder.circle.fill");
    EXPECT_EQ(controller.iconDescription(), "Lumivane Pre-Flight QC");
    EXPECT_EQ(controller.trayIcon()->toolTip(), "Lumivane — Drop .MOV / .MP4 here for instant Pre-Flight QC");
    // With this attribute set, closing the drop window could count as closing the last window and
    // quit the application.
    EXPECT_FALSE(controller.dropView()->testAttribute(Qt::WA_QuitOnClose));

    // A refused drag does nothing.
    std::unique_ptr<QMimeData> avi(dragOf({"/renders/clip.avi"}));
    QDragEnterEvent refusedEnter(QPoint(10, 10), Qt::CopyAction, avi.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller.dropView(), &refusedEnter);
    EXPECT_FALSE(refusedEnter.isAccepted());
    // Sent directly, although Qt wouldn't deliver a drop after a refused drag. This checks that
    // the drop handler applies the acceptance rule by itself.
    QDropEvent refused(QPointF(10, 10), Qt::CopyAction, avi.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller.dropView(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    // The event keeps a bare pointer to the mime data, so the unique_ptr has to outlive it. The
    // .avi comes first to show that the later movie is still found.
    std::unique_ptr<QMimeData> movies(dragOf({"/renders/a.avi", "/renders/Spot.MOV"}));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, movies.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller.dropView(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, movies.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller.dropView(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The accepted drop must only queue its work, so the drag source isn't kept waiting while a
    // scan starts.
    EXPECT_TRUE(calls.empty()) << "nothing runs inside the drop";
    test::settle();
    // The order is scanning icon, window, then the file. Nothing from the refused .avi appears, so
    // that drop queued no work either.
    EXPECT_EQ(calls, (std::vector<std::string>{"window, icon arrow.triangle.2.circlepath.circle.fill", "drop Spot.MOV"}));
    // The description also changes with the state: it was the longer text before the drop.
    EXPECT_EQ(controller.iconDescription(), "Lumivane");

    // The menu keeps its items; its summary line follows the last verdict.
    ASSERT_NE(controller.menu(), nullptr);
    QStringList texts;
    // Separators are actions too and take up positions, so the summary is at 1, the scan item at 4
    // and the drop window item at 5. The checks below rely on these numbers.
    for (QAction* action : controller.menu()->actions()) texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"Lumivane Pre-Flight QC", "Scanning export on Apple Silicon…", "-",
                                  "Open Lumivane Window", "Scan Video Export…", "Hide Drop Window", "-", "Quit Lumivane"}));
    controller.updateStatus(reportWith(1, 0, 0));
    EXPECT_EQ(controller.menu()->actions().at(1)->text(), "🚨 Clip_v2.mov — 1 Critical Alerts");
    EXPECT_EQ(controller.iconName(), "exclamationmark.octagon.fill");
    // The tray icon and the drop window show the same symbol, so both have to follow a verdict.
    EXPECT_EQ(controller.dropView()->symbol(), "exclamationmark.octagon.fill");

    calls.clear();
    // Unlike a drop, the menu item runs its callbacks at once; the list is checked without
    // settling first.
    controller.menu()->actions().at(4)->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"window, icon exclamationmark.octagon.fill", "panel"}));
    controller.menu()->actions().at(5)->trigger();
    EXPECT_FALSE(controller.dropView()->isVisible());
    // One action serves both ways, and its text names what the next click will do.
    EXPECT_EQ(controller.menu()->actions().at(5)->text(), "Show Drop Window");
}

TEST(MenuBarDropController, ARefusedScanPutsBackWhatTheIconShowedBefore) {
    MenuBarDropController controller([] { return true; });
    controller.install([](const fs::path&) {}, [] {}, [] {});
    // This verdict is the state that the refusal has to bring back.
    controller.updateStatus(reportWith(1, 0, 0));
    controller.setScanning(true);  // a drop on the icon
    // The second start must not save the scanning state over the remembered verdict, or the
    // refusal would restore "Scanning…".
    controller.setScanning(true);  // the view model's scan start, which then refuses the file
    controller.scanRefused();
    EXPECT_EQ(controller.lastSummary(), "🚨 Clip_v2.mov — 1 Critical Alerts");
    EXPECT_EQ(controller.iconName(), "exclamationmark.octagon.fill");
    EXPECT_EQ(controller.dropView()->symbol(), "exclamationmark.octagon.fill");

    // Once a scan has ended, a later refusal has nothing to put back.
    controller.setScanning(true);
    // Ending the scan discards the remembered state. The icon goes back to its idle symbol while
    // the summary keeps the scanning text, and the refusal below changes neither.
    controller.setScanning(false);
    controller.scanRefused();
    EXPECT_EQ(controller.lastSummary(), "Scanning export on Apple Silicon…");
    EXPECT_EQ(controller.iconName(), "viewfinder.circle.fill");
}

TEST(MenuBarDropController, ADroppedEntryThatIsNoRegularFileLeavesNoScanningIcon) {
    test::TempDir scratch;
    // A directory with a movie extension gets past the drop's name check, so the view model has to
    // turn it away.
    const fs::path folder = scratch / "Renders.mov";
    fs::create_directory(folder);
    test::ViewModelHarness h;
    MenuBarDropController& menuBar = *h.vm->menuBar();
    // Taken before the scanning state is set, as this is the text the refusal must restore.
    const QString before = menuBar.lastSummary();
    menuBar.setScanning(true);  // what the drop does before it hands the entry on
    h.vm->scanVideo(folder);
    // The refusal is synchronous: the error is there as soon as scanVideo returns, with no need to
    // run the event loop.
    ASSERT_TRUE(h.vm->errorMessage().has_value());
    EXPECT_FALSE(h.vm->isScanning());
    EXPECT_EQ(menuBar.lastSummary(), before);

    // While a scan runs, a refused drop leaves the scan's own state alone.
    test::Gate held;
    h.fakes.scan = [&](const fs::path& url, const ProgressCallback&, std::stop_token stop) {
        held.wait(stop);
        return reportFor(url);
    };
    h.vm->scanVideo("/m/running.mov");
    menuBar.setScanning(true);
    // This refusal must not restore the text from before the running scan, which would make the
    // menu bar look idle.
    h.vm->scanVideo(folder);
    EXPECT_EQ(menuBar.lastSummary(), "Scanning export on Apple Silicon…");
    // The gate is declared after the harness and so is destroyed first; a scan still waiting on it
    // has to be released before the scope ends.
    held.open();
}

}  // namespace
}  // namespace lumivane
