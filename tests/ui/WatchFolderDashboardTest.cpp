// The watch-folder dashboard: its texts as tables, what a user edit saves (and what does
// not), the folder panel, and the job rows of a service fed by a stand-in scan.

#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "LumivaneKit/automation/DesktopNotifications.h"
#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/SettingsStore.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/LumivaneWindow.h"
#include "LumivaneKit/ui/WatchFolderDashboardView.h"
#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::finding;
using test::reportFor;

// Answers that notifications are unavailable and swallows permission requests and posts, so a job
// that finishes during a test puts nothing on the desktop of the machine running it.
class SilentNotifications final : public NotificationPoster {
public:
    bool canPostNotifications() override { return false; }
    void requestNotificationPermission() override {}
    void post(const WatchFolderAlerts::NotificationContent&) override {}
};

// The job starts with a fresh random id and the movie's own directory as its third argument.
// Report, error and completion date are left for the caller to set, which is how the table below
// builds its states.
WatchFolderJob jobOf(const fs::path& movie) { return WatchFolderJob(Uuid::random(), movie, movie.parent_path(), Date{}); }

// Calls the static text functions directly, so no widget or view model is needed. The feed title
// keeps its count in brackets even at zero.
TEST(WatchFolderDashboardTexts, HeaderFollowsWhetherTheAutoPilotRuns) {
    using View = WatchFolderDashboardView;
    EXPECT_EQ(View::statusBadge(true), (View::Badge{"MONITORING LIVE", LVTheme::pass()}));
    EXPECT_EQ(View::statusBadge(false), (View::Badge{"PAUSED", LVTheme::secondaryText()}));
    EXPECT_EQ(View::startButton(true), (View::StartButton{"Pause Auto-Pilot", "pause.circle.fill", LVTheme::warning()}));
    EXPECT_EQ(View::startButton(false), (View::StartButton{"Start Auto-Pilot", "play.circle.fill", LVTheme::pass()}));
    EXPECT_EQ(View::feedTitle(0), "BACKGROUND QC ACTIVITY FEED (0)");
    EXPECT_EQ(View::feedTitle(12), "BACKGROUND QC ACTIVITY FEED (12)");
}

// Checks the row text and badge for a job in each state. The worst severity picks the badge while
// the alert count takes in every finding: one info finding still reads "1 alerts" under a PASSED
// badge.
TEST(WatchFolderDashboardTexts, JobRowsByState) {
    using View = WatchFolderDashboardView;
    const fs::path movie = "/renders/Spot_v3.mov";
    const QCIssue critical = finding(QCCategory::flashFrame, 1.0, "Flash Frame", QCSeverity::critical);
    const QCIssue warning = finding(QCCategory::flashFrame, 2.0, "Black Frame", QCSeverity::warning);
    const QCIssue info = finding(QCCategory::flashFrame, 3.0, "Note", QCSeverity::info);

    // `report` and `error` both empty stand for a job still running. The last two flags of
    // `expected` follow the inputs: the first is true when there is a report, the second when
    // `pdf` is set.
    struct Row {
        const char* name;
        std::optional<ScanReport> report;
        std::optional<std::string> error;
        bool pdf;
        std::optional<std::string> notDelivered;
        View::JobRow expected;
    };
    auto done = [&](std::vector<QCIssue> issues) {
        ScanReport report = reportFor(movie, std::move(issues));
        // A value with a second decimal shows the rounding: -14.04 has to appear as "-14.0 LUFS"
        // in the rows below.
        report.audioSummary.integratedLUFS = -14.04;
        return report;
    };
    // The first row lists the warning before the critical finding, so a badge taken from the first
    // finding alone would fail here. In the fourth row the delivery problem is appended to the
    // report line and turns its colour critical, but the badge still follows the findings.
    const Row rows[] = {
        {"critical and warning", done({warning, critical}), std::nullopt, true, std::nullopt,
         {"Spot_v3.mov", View::Badge{"ACTION REQUIRED", LVTheme::critical()}, "2 alerts · -14.0 LUFS · 1-1-1",
          LVTheme::secondaryText(), true, true}},
        {"warnings only", done({warning}), std::nullopt, false, std::nullopt,
         {"Spot_v3.mov", View::Badge{"WARNINGS", LVTheme::warning()}, "1 alerts · -14.0 LUFS · 1-1-1",
          LVTheme::secondaryText(), true, false}},
        {"info only passes but counts", done({info}), std::nullopt, true, std::nullopt,
         {"Spot_v3.mov", View::Badge{"PASSED", LVTheme::pass()}, "1 alerts · -14.0 LUFS · 1-1-1",
          LVTheme::secondaryText(), true, true}},
        {"delivered without its certificate", done({warning}), std::nullopt, false,
         "Certificate not written: Could not write “Spot_v3_QC_Certificate.pdf”: No space left on device",
         {"Spot_v3.mov", View::Badge{"WARNINGS", LVTheme::warning()},
          "1 alerts · -14.0 LUFS · 1-1-1 · Certificate not written: Could not write “Spot_v3_QC_Certificate.pdf”: No "
          "space left on device",
          LVTheme::critical(), true, false}},
        {"failed", std::nullopt, "Not a movie — will check again when the file changes.", false, std::nullopt,
         {"Spot_v3.mov", View::Badge{"ERROR", LVTheme::critical()},
          "Not a movie — will check again when the file changes.", LVTheme::critical(), false, false}},
        {"running", std::nullopt, std::nullopt, false, std::nullopt,
         {"Spot_v3.mov", std::nullopt, "Scanning on Apple Silicon…", LVTheme::secondaryText(), false, false}},
    };
    for (const Row& row : rows) {
        WatchFolderJob job = jobOf(movie);
        job.report = row.report;
        job.errorMessage = row.error;
        job.deliverablesProblem = row.notDelivered;
        // The running row has neither report nor error, so its job keeps no completion date, as a
        // job in progress would.
        if (row.report || row.error) job.completedAt = Date{};
        // The test writes no file at this path; the row is built from the job's fields alone.
        if (row.pdf) job.pdfExportedURL = movie.parent_path() / "_Lumivane_QC" / "Spot_v3_QC_Certificate.pdf";
        EXPECT_EQ(View::jobRow(job), row.expected) << row.name;
    }
}

TEST(WatchFolderDashboardTexts, LongFolderPathKeepsItsBeginningAndItsEnd) {
    const QFont font = LVTheme::font(12, QFont::Normal, LVFontDesign::monospaced);
    const fs::path folder = "/Volumes/Studio RAID/Clients/Northwind Breweries/2026 Spring Campaign/Exports";
    const QString full = QString::fromStdString(folder.string());
    // Half the measured width of the whole path, in the same font, so the text cannot fit
    // whichever font the machine picks. A fixed pixel width would depend on that font.
    const int width = QFontMetrics(font).horizontalAdvance(full) / 2;
    const QString shown = WatchFolderDashboardView::fittedPath(folder, font, width);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/Volumes/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/Exports"))) << shown.toStdString();
    // U+2026 is the single ellipsis character; three full stops would not satisfy this.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), width);
    // With more room than the text needs, the path must come back unchanged, without an ellipsis.
    EXPECT_EQ(WatchFolderDashboardView::fittedPath(folder, font, 10000), full);
}

/// A view model whose watch service scans with a stand-in, samples every 5 ms and sends
/// nothing, and a dashboard on it.
struct DashboardHarness {
    // Declared first because `exports` below is built from its scratch directory and members are
    // initialised in declaration order. For the same reason it is destroyed last, after everything
    // that may still use those directories.
    test::ConfigHome home;
    test::ScriptedDialogs dialogs;
    std::shared_ptr<test::RecordingDesktop> desktop = std::make_shared<test::RecordingDesktop>();
    test::StandInEngines engines;  // the view model's engines report into it
    test::StandInAuditionEngine* player = nullptr;
    // Holds back scans of files whose names begin with "held" until a test calls open(). The scan
    // function keeps its own shared pointer to the gate, so the gate lives as long as that
    // function does.
    std::shared_ptr<test::Gate> heldScans = std::make_shared<test::Gate>();
    std::unique_ptr<LumivaneViewModel> vm;
    std::unique_ptr<WatchFolderDashboardView> view;
    fs::path exports = home.scratch().path() / "Exports";

    // The order matters: the exports directory exists before a test can watch it, the dependencies
    // are complete before they are moved into the view model, and the view comes last because it
    // is built on the finished view model.
    DashboardHarness() {
        fs::create_directories(exports);
        ViewModelDependencies dependencies;
        dependencies.engines = engines.engines();
        dependencies.runFileDialog = dialogs.runner();
        dependencies.desktop = desktop;
        auto engine = std::make_unique<test::StandInAuditionEngine>();
        player = engine.get();
        dependencies.auditionEngine = std::move(engine);
        dependencies.watchFolder.sampleInterval = std::chrono::milliseconds(5);
        dependencies.watchFolder.notifications = std::make_shared<SilentNotifications>();
        // Does nothing, so a webhook address typed in a test is stored but not contacted when a
        // job finishes.
        dependencies.watchFolder.postWebhook = [](const std::string&, const std::optional<std::string>&,
                                                  std::stop_token) {};
        // The file name picks the outcome: "held…" waits at the gate and then gives the ordinary
        // report, "broken…" fails, and other names give the report at once. Name new test files
        // with these prefixes in mind.
        dependencies.watchFolder.runFullScan = [gate = heldScans](const fs::path& file, const ScanConfiguration&,
                                                                  std::stop_token stop) -> ScanReport {
            const std::string name = file.filename().string();
            // rfind with position 0 looks only at the start of the name, so it is a prefix test.
            // If the wait returns false, the scan ends as cancelled instead of producing a report.
            if (name.rfind("held", 0) == 0 && !gate->wait(stop)) throw CancellationError();
            if (name.rfind("broken", 0) == 0) throw LumivaneError("Lumivane.Test", 1, "Not a movie.");
            // One critical finding is enough for the ACTION REQUIRED badge. The feed test also
            // relies on the first finding lying at 2.5 s, since that is where Inspect has to put
            // the playhead.
            return reportFor(file, {finding(QCCategory::flashFrame, 2.5, "Flash Frame", QCSeverity::critical),
                                    finding(QCCategory::flashFrame, 6.0, "Black Frame")});
        };
        vm = std::make_unique<LumivaneViewModel>(std::move(dependencies));
        vm->watchFolder()->stableSecondsRequired = 2;
        view = std::make_unique<WatchFolderDashboardView>(*vm);
        view->resize(1200, 800);
        view->show();
    }
    // The view refers to the view model, so it goes first. The view model follows while the
    // engines, dialogs, gate and settings home it was given still exist.
    ~DashboardHarness() {
        view.reset();
        vm.reset();
    }

    fs::path settingsFile() const { return SettingsStore::settingsURL(); }
    /// Forgets the settings file, so that the next save shows.
    void forgetSettings() const {
        // A save still under way could write the file again after it is removed, and the next
        // check would then credit an earlier edit's save to the wrong action.
        SettingsStore::waitForBackgroundSaves();
        // Removing a file that does not exist is no error, so this may be called before anything
        // has been saved.
        fs::remove(settingsFile());
    }
    bool settingsSaved() const {
        // Waiting first makes a false answer mean that no save was made, not that one has yet to
        // finish.
        SettingsStore::waitForBackgroundSaves();
        return fs::exists(settingsFile());
    }
    std::string savedSettings() const {
        SettingsStore::waitForBackgroundSaves();
        // The raw text is returned for the tests to search. If the file cannot be opened the
        // result is an empty string, so a search for a non-empty text fails in the ordinary way.
        std::ifstream in(settingsFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    /// Watches the exports folder and drops `name` into it; waits until its job exists.
    void render(const std::string& name) {
        // The test must already have added the exports folder and started the service; here the
        // file is only written and its job awaited. The temporary stream closes at the end of this
        // statement, so the content is complete before polling begins.
        std::ofstream(exports / name) << "render of " << name;
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on,
        // and its next job() lookup throws for the missing name.
        ASSERT_TRUE(test::eventually([&] {
            for (const WatchFolderJob& job : vm->watchFolder()->jobs()) {
                if (job.fileURL.filename() == name) return true;
            }
            return false;
        })) << name;
    }
    // Looks the job up anew on each call, so the polling lambdas see its current state and not an
    // earlier one. A name without a job throws, which ends the test as a failure.
    const WatchFolderJob& job(const std::string& name) const {
        for (const WatchFolderJob& job : vm->watchFolder()->jobs()) {
            if (job.fileURL.filename() == name) return job;
        }
        throw std::runtime_error("no job for " + name);
    }
};

// Searches all descendants of `row` for a widget of the given class whose text matches exactly,
// and returns the first. The null result for no match is used too: tests check with it that a
// button is absent.
template <class Widget>
Widget* childNamed(QWidget* row, const QString& text) {
    for (Widget* child : row->findChildren<Widget*>()) {
        if (child->text() == text) return child;
    }
    return nullptr;
}

TEST(WatchFolderDashboard, EmptyServiceShowsPausedStartAndWaitingTexts) {
    DashboardHarness h;
    EXPECT_EQ(h.view->statusBadgeWidget()->text(), "PAUSED");
    EXPECT_EQ(h.view->startButtonWidget()->text(), "Start Auto-Pilot");
    EXPECT_EQ(h.view->startButtonWidget()->tint(), LVTheme::pass());
    EXPECT_TRUE(h.view->folderRows().empty());
    EXPECT_TRUE(h.view->jobRows().empty());
    // The echo mode affects only what is drawn; the field still holds the address as typed.
    EXPECT_EQ(h.view->webhookField()->echoMode(), QLineEdit::Password);
    // Building the view fills its fields from the view model. If that filling were taken for a
    // user edit, a settings file would exist by now.
    EXPECT_FALSE(h.settingsSaved()) << "showing the page saves nothing";
}

// Each edit is preceded by forgetSettings(), so a file found afterwards can only come from that
// edit. Leaving one out would let the previous save satisfy the check.
TEST(WatchFolderDashboard, EveryUserEditSavesAndStartOrPauseNever) {
    DashboardHarness h;
    // Each keystroke writes the configuration and the settings file.
    std::string typed = h.vm->config().agencyName;
    h.view->agencyField()->setFocus();
    // Moves the cursor to the end without selecting, so the keys are added to the name already
    // there, as `typed` assumes.
    h.view->agencyField()->end(false);
    // A std::string holds just the three letters; looping over the bare literal would also send
    // its terminating null character as a key.
    for (const char key : std::string("Ace")) {
        h.forgetSettings();
        QTest::keyClick(h.view->agencyField(), key);
        typed += key;
        EXPECT_EQ(h.vm->config().agencyName, typed);
        ASSERT_TRUE(h.settingsSaved()) << "after " << typed;
        // The quotes make the match cover the whole value: a file still holding the text of one
        // keystroke earlier or later does not pass.
        EXPECT_NE(h.savedSettings().find("\"" + typed + "\""), std::string::npos) << h.savedSettings();
    }

    h.forgetSettings();
    QTest::keyClicks(h.view->operatorField(), "Jo");
    EXPECT_EQ(h.vm->config().operatorName, "Jo");
    EXPECT_TRUE(h.settingsSaved());

    h.forgetSettings();
    QTest::keyClicks(h.view->webhookField(), "https://hooks.example/T");
    EXPECT_EQ(h.vm->watchFolder()->slackWebhookURL(), "https://hooks.example/T");
    EXPECT_TRUE(h.settingsSaved());

    h.forgetSettings();
    h.view->pdfSwitch()->click();
    // The switch starts on, so a single click has to turn it off.
    EXPECT_FALSE(h.vm->watchFolder()->autoExportPDF());
    EXPECT_TRUE(h.settingsSaved());
    h.forgetSettings();
    QLabel* markersLabel = childNamed<QLabel>(h.view.get(), "Auto-save DaVinci Resolve Marker CSV on issues");
    ASSERT_NE(markersLabel, nullptr);
    QTest::mouseClick(markersLabel, Qt::LeftButton);  // the label works its switch
    EXPECT_FALSE(h.vm->watchFolder()->autoExportResolveMarkers());
    EXPECT_TRUE(h.settingsSaved());

    // Starting and pausing toggle the service and save nothing.
    h.forgetSettings();
    h.view->startButtonWidget()->click();
    EXPECT_TRUE(h.vm->watchFolder()->isActive());
    EXPECT_EQ(h.view->statusBadgeWidget()->text(), "MONITORING LIVE");
    EXPECT_EQ(h.view->startButtonWidget()->text(), "Pause Auto-Pilot");
    h.view->startButtonWidget()->click();
    EXPECT_FALSE(h.vm->watchFolder()->isActive());
    EXPECT_EQ(h.view->startButtonWidget()->text(), "Start Auto-Pilot");
    // Covers both clicks, because the settings file was last removed before the first of them.
    EXPECT_FALSE(h.settingsSaved());

    // Changes from elsewhere show without saving.
    ScanConfiguration config = h.vm->config();
    config.agencyName = "Northwind";
    h.vm->setConfig(config);
    // The click above turned this off, so setting it here is a real change that the switch must
    // follow. Updating the field and the switch from the model must not run the saving path of a
    // user edit.
    h.vm->watchFolder()->setAutoExportPDF(true);
    EXPECT_EQ(h.view->agencyField()->text(), "Northwind");
    EXPECT_TRUE(h.view->pdfSwitch()->isChecked());
    EXPECT_FALSE(h.settingsSaved());
}

TEST(WatchFolderDashboard, FolderPanelAddsAndTrashRemovesEachSaving) {
    DashboardHarness h;
    // Dialog answers are queued before the click that uses them. An empty answer must add no
    // folder and save nothing.
    h.dialogs.answers.push_back(std::nullopt);  // cancelled
    h.view->addFolderButton()->click();
    ASSERT_EQ(h.dialogs.requests.size(), 1u);
    EXPECT_EQ(h.dialogs.requests[0].kind, FileDialogRequest::Kind::openFolder);
    EXPECT_EQ(h.dialogs.requests[0].title, "Choose Exports Folder to Watch");
    EXPECT_TRUE(h.vm->watchFolder()->watchedFolders().empty());
    EXPECT_FALSE(h.settingsSaved());

    h.dialogs.answers.push_back(h.exports);
    h.view->addFolderButton()->click();
    ASSERT_EQ(h.vm->watchFolder()->watchedFolders(), std::vector<fs::path>{h.exports});
    EXPECT_TRUE(h.settingsSaved());
    EXPECT_NE(h.savedSettings().find(h.exports.string()), std::string::npos);
    ASSERT_EQ(h.view->folderRows().size(), 1u);

    // The trash button's own row goes away while its click is handled.
    h.forgetSettings();
    QWidget* row = h.view->folderRows()[0];
    // QPointer becomes null when its widget is destroyed, so the test can ask whether the row is
    // gone without touching the plain pointer `row`.
    QPointer<QWidget> watchedRow(row);
    auto* trash = row->findChild<LVButton*>();
    ASSERT_NE(trash, nullptr);
    QTest::mouseClick(trash, Qt::LeftButton);
    EXPECT_TRUE(h.vm->watchFolder()->watchedFolders().empty());
    EXPECT_TRUE(h.settingsSaved());
    EXPECT_TRUE(h.view->folderRows().empty());
    // The row leaves folderRows() at once, but its widget is still handling the click at that
    // moment, so its deletion is checked only after pending events have run.
    test::settle();
    EXPECT_TRUE(watchedRow.isNull()) << "the removed row is freed";
}

// Brings three jobs into three different states at the same time, then follows Inspect from the
// finished one.
TEST(WatchFolderDashboard, FeedShowsEachJobAndInspectOpensItsReport) {
    DashboardHarness h;
    h.vm->watchFolder()->addFolder(h.exports);
    h.view->startButtonWidget()->click();

    h.render("broken.mov");
    ASSERT_TRUE(test::eventually([&] { return !h.job("broken.mov").isRunning(); }));
    h.render("held.mov");
    h.render("spot.mov");
    // spot.mov has to finish while held.mov is still waiting at the gate, so this passes only if
    // the service runs at least two scans at once.
    ASSERT_TRUE(test::eventually([&] { return h.job("spot.mov").isDone(); }));
    // Gives the view time to rebuild its rows from the job list before they are read.
    test::settle();

    // Newest first: spot (done), held (running), broken (failed).
    const auto rows = h.view->jobRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(childNamed<LVButton>(rows[0], "Inspect"), nullptr);
    // The expected text comes from the same function the view model's report is worded with; its
    // wording is checked by the table of job rows above.
    EXPECT_NE(childNamed<QLabel>(rows[0], WatchFolderDashboardView::reportLine(*h.job("spot.mov").report)), nullptr);
    EXPECT_EQ(rows[0]->findChildren<LVPillBadge*>().at(0)->text(), "ACTION REQUIRED");
    EXPECT_NE(childNamed<QLabel>(rows[1], "Scanning on Apple Silicon…"), nullptr);
    EXPECT_TRUE(rows[1]->findChildren<LVButton*>().isEmpty());
    EXPECT_EQ(rows[2]->findChildren<LVPillBadge*>().at(0)->text(), "ERROR");
    EXPECT_EQ(childNamed<LVButton>(rows[2], "Inspect"), nullptr);

    // Inspect: the job's report in the inspector at its first finding, nothing of the
    // window's previous movie left over.
    h.vm->setLastGammaPatchResult(GammaPatchResult{});
    h.vm->setSelectedIssue(finding(QCCategory::flashFrame, 9.0, "Old"));
    QTest::mouseClick(childNamed<LVButton>(rows[0], "Inspect"), Qt::LeftButton);
    ASSERT_TRUE(h.vm->report().has_value());
    EXPECT_EQ(h.vm->report()->id, h.job("spot.mov").report->id);
    EXPECT_EQ(h.vm->monitorMode(), WorkspaceMonitorMode::qcInspector);
    EXPECT_FALSE(h.vm->lastGammaPatchResult().has_value());
    EXPECT_FALSE(h.vm->selectedIssue().has_value());
    EXPECT_EQ(h.vm->audition()->currentURL(), std::optional<fs::path>(h.exports / "spot.mov"));
    // The seek may arrive after the click returns, hence the polling. Comparing doubles with ==
    // works here because 2.5 has an exact binary form.
    EXPECT_TRUE(test::eventually([&] { return h.vm->currentTimeSeconds() == 2.5; }));

    // The held scan now goes on to its ordinary report. The row count stays at three because a
    // finishing job changes its own row and adds none.
    h.heldScans->open();
    ASSERT_TRUE(test::eventually([&] { return h.job("held.mov").isDone(); }));
    EXPECT_EQ(h.view->jobRows().size(), 3u);
}

TEST(WatchFolderDashboard, OpenPDFHandsTheCertificateToTheDesktop) {
    DashboardHarness h;
    h.vm->watchFolder()->addFolder(h.exports);
    h.view->startButtonWidget()->click();
    h.render("spot.mov");
    ASSERT_TRUE(test::eventually([&] { return h.job("spot.mov").isDone(); }));
    // A copy of the path, so it stays valid if the job list changes before the final comparison.
    // It has a value because PDF export is on unless a test turns it off.
    const auto pdf = h.job("spot.mov").pdfExportedURL;
    ASSERT_TRUE(pdf.has_value());
    test::settle();
    auto* open = childNamed<LVButton>(h.view->jobRows().at(0), "Open PDF");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(h.desktop->opened, std::vector<fs::path>{*pdf});
}

TEST(WatchFolderDashboard, TheBadgeIsDrawnOnceWhenWatchingStops) {
    // Read back from the window's backing store, as the display shows it: a widget's own
    // grab paints it afresh and hides what an earlier text left behind.
    DashboardHarness h;
    LVPillBadge* badge = h.view->statusBadgeWidget();
    h.view->startButtonWidget()->click();
    ASSERT_TRUE(test::eventually([&] { return badge->text() == "MONITORING LIVE"; }));
    test::settle();
    // Kept as a copy while the longer text is showing; once the badge shrinks, its widget no
    // longer knows this area.
    const QRect live = badge->geometry();
    h.view->startButtonWidget()->click();
    ASSERT_TRUE(test::eventually([&] { return badge->text() == "PAUSED"; }));
    test::settle();
    const QRect paused = badge->geometry();
    // The scan below needs a strip that only the old badge covered. Without a clear difference in
    // width it would look at next to nothing and pass for no reason.
    ASSERT_LT(paused.right(), live.right() - 20);
    const QImage screen = h.view->screen()->grabWindow(h.view->winId()).toImage();
    QWidget* parent = badge->parentWidget();
    int leftOver = 0;
    for (int x = paused.right() + 3; x <= live.right(); ++x) {
        for (int y = live.top(); y <= live.bottom(); ++y) {
            // Badge coordinates are relative to its parent, so they are mapped to the view and
            // then scaled to image pixels: at a device pixel ratio of 2, the point (300, 20) is
            // read at (600, 40).
            const QPoint at = parent->mapTo(h.view.get(), QPoint(x, y)) * screen.devicePixelRatio();
            const QColor seen = screen.pixelColor(at);
            // Greys have nearly equal channels and do not count, while a clear green does: (60,
            // 200, 90) is counted, (120, 120, 125) is not.
            if (seen.green() > seen.red() + 40) ++leftOver;  // the pass colour of the old badge
        }
    }
    EXPECT_EQ(leftOver, 0) << "the old badge still shows beside the new one";
}

// qobject_cast gives null for a page of another class, so the same expression proves both that the
// dashboard is shown and that it is gone. The window is declared after the harness and so is
// destroyed before the view model it uses.
TEST(WatchFolderDashboard, WindowShowsTheDashboardInWatchFolderModeWithoutAReport) {
    DashboardHarness h;
    LumivaneWindow window(*h.vm);
    h.vm->setMonitorMode(WorkspaceMonitorMode::watchFolder);
    EXPECT_NE(qobject_cast<WatchFolderDashboardView*>(window.workingArea()->currentPage()), nullptr);
    h.vm->setMonitorMode(WorkspaceMonitorMode::qcInspector);
    EXPECT_EQ(qobject_cast<WatchFolderDashboardView*>(window.workingArea()->currentPage()), nullptr);
}

}  // namespace
}  // namespace lumivane
