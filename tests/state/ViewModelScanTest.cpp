// Scanning from the window: the finding a finished scan shows, the recent reports,
// failures and cancels, superseded scans, batch folders, the demo and refused entries.

#include <sys/stat.h>
#include <sys/types.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::finding;
using test::reportFor;
using test::ViewModelHarness;

/// Scans `url` and waits until that scan's report is shown.
void scanAndWait(ViewModelHarness& h, const fs::path& url) {
    h.vm->scanVideo(url);
    // The url check matters when another movie's report is already on screen, and the idle check
    // matters when the same movie is scanned twice, since its first report would satisfy the other
    // conditions at once. A fatal failure here returns from this helper, not from the calling
    // test.
    ASSERT_TRUE(eventually([&] { return !h.vm->isScanning() && h.vm->report() && h.vm->report()->mediaInfo.url == url; }))
        << url;
}

TEST(ViewModelScan, AFinishedScanShowsTheRightFindingOrMovesThePlayhead) {
    struct Row {
        const char* name;
        double duration;
        std::vector<QCIssue> issues;
        std::optional<std::string> selected;
        double playhead;
        WorkspaceMonitorMode mode;
    };
    // The last two rows belong together: a colour-tag finding is selected when it stands alone,
    // but gives way to another kind when there is one. In the last row "Colour" comes first in the
    // list at 0.0, yet "Jump" at 4.0 is selected and the audio scope opens, while the later
    // "Flash" at 6.0 is passed over.
    const std::vector<Row> rows = {
        {"clean 10 s movie", 10.0, {}, std::nullopt, 1.0, WorkspaceMonitorMode::qcInspector},
        {"clean 2 s movie", 2.0, {}, std::nullopt, 0.5, WorkspaceMonitorMode::qcInspector},
        {"only the colour-tag finding", 10.0, {finding(QCCategory::gammaShift, 0.0, "Colour")}, "Colour", 0.0,
         WorkspaceMonitorMode::gammaSimulator},
        {"colour-tag finding first",
         10.0,
         {finding(QCCategory::gammaShift, 0.0, "Colour"), finding(QCCategory::audioJump, 4.0, "Jump"),
          finding(QCCategory::flashFrame, 6.0, "Flash")},
         "Jump",
         4.0,
         WorkspaceMonitorMode::audioScope},
    };
    // A new harness per row keeps the selection, the playhead and the recent list of one row out
    // of the next; the check for exactly one recent report depends on it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewModelHarness h;
        // The fake holds the row by reference, which is valid because the table outlives the
        // harness made inside the loop.
        h.fakes.scan = [&row](const fs::path& url, const ProgressCallback&, std::stop_token) {
            return reportFor(url, row.issues, {.durationSeconds = row.duration});
        };
        scanAndWait(h, "/m/movie.mov");
        if (row.selected) {
            ASSERT_TRUE(h.vm->selectedIssue().has_value());
            EXPECT_EQ(h.vm->selectedIssue()->title, *row.selected);
        } else {
            EXPECT_FALSE(h.vm->selectedIssue().has_value());
        }
        // Exact comparison of doubles works here because the expected times, such as 0.5 and 4.0,
        // have exact binary forms.
        EXPECT_EQ(h.vm->currentTimeSeconds(), row.playhead);
        EXPECT_EQ(h.vm->monitorMode(), row.mode);
        EXPECT_EQ(h.player->opened.back(), fs::path("/m/movie.mov"));
        EXPECT_EQ(h.vm->recentReports().size(), 1u);
    }
}

// Thirteen different movies push out movie0, leaving movie1 to movie12. Scanning movie12 again
// must replace its entry: if it were added as a second one, movie1 would fall off and the oldest
// entry would be movie2.
TEST(ViewModelScan, RecentReportsHoldTheTwelveNewestMovies) {
    ViewModelHarness h;
    for (int i = 0; i < 13; ++i) scanAndWait(h, "/m/movie" + std::to_string(i) + ".mov");
    scanAndWait(h, "/m/movie12.mov");
    ASSERT_EQ(h.vm->recentReports().size(), 12u);
    EXPECT_EQ(h.vm->recentReports().front().mediaInfo.url, "/m/movie12.mov");
    EXPECT_EQ(h.vm->recentReports().back().mediaInfo.url, "/m/movie1.mov");
}

// A failure must leave the window as it was before the scan, apart from the error text. The scan
// empties the player as it starts, so the old movie has to be opened again afterwards.
TEST(ViewModelScan, AFailedScanKeepsTheReportAndGivesItsMovieBackToThePlayer) {
    ViewModelHarness h;
    scanAndWait(h, "/m/good.mov");
    // The id tells this very report from a new one made for the same movie, which a comparison of
    // urls could not do.
    const Uuid shown = h.vm->report()->id;
    h.fakes.scan = [](const fs::path&, const ProgressCallback&, std::stop_token) -> ScanReport {
        throw LumivaneError("Lumivane.MediaInspector", 1, "No video track found in bad.mov.");
    };
    h.vm->scanVideo("/m/bad.mov");
    // These two checks stand before the wait on purpose: the scanning state and the emptied player
    // must already be in place when scanVideo() returns, while the failure arrives later.
    EXPECT_TRUE(h.vm->isScanning());
    EXPECT_FALSE(h.vm->audition()->hasItem());  // the scan unloads the player
    ASSERT_TRUE(eventually([&] { return !h.vm->isScanning(); }));
    EXPECT_EQ(h.vm->errorMessage(), QStringLiteral("No video track found in bad.mov."));
    EXPECT_EQ(h.vm->report()->id, shown);
    EXPECT_FALSE(h.vm->selectedIssue().has_value());
    EXPECT_TRUE(h.vm->audition()->hasItem());
    // The player fake logs each movie it opens, so the last entry names the one that was handed
    // back.
    EXPECT_EQ(h.player->opened.back(), fs::path("/m/good.mov"));
}

TEST(ViewModelScan, ACancelledScanEndsQuietly) {
    ViewModelHarness h;
    scanAndWait(h, "/m/good.mov");
    const Uuid shown = h.vm->report()->id;
    test::Gate gate;
    // This fake watches the stop token: the cancel releases the gate, which is never opened here,
    // and the scan then ends with CancellationError rather than a report.
    h.fakes.scan = [&gate](const fs::path&, const ProgressCallback&, std::stop_token stop) -> ScanReport {
        gate.wait(stop);
        throw CancellationError();
    };
    // The last opened movie is already good.mov, so looking at the last entry alone would pass
    // without a reload. Counting the loads proves that the cancel caused exactly one more.
    const std::size_t loadsBefore = h.player->opened.size();
    h.vm->scanVideo("/m/slow.mov");
    // Waiting until the worker stands at the gate makes sure the cancel meets a scan that is
    // running, not one that has yet to start.
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    h.vm->cancelScan();
    EXPECT_FALSE(h.vm->isScanning());  // at once
    ASSERT_TRUE(eventually([&] { return h.player->opened.size() == loadsBefore + 1; }));
    // What follows checks that something did not happen, here that no error text appeared. Without
    // a pause for late results such checks would pass simply by being early.
    test::settle();
    EXPECT_FALSE(h.vm->errorMessage().has_value());
    EXPECT_FALSE(h.vm->isScanning());
    EXPECT_EQ(h.vm->report()->id, shown);
    EXPECT_EQ(h.player->opened.back(), fs::path("/m/good.mov"));
}

// Covers a scan that cannot be interrupted: it runs to its end and delivers a complete report
// after the user has cancelled. The view model has to drop that report itself, as nothing was
// thrown.
TEST(ViewModelScan, AReportThatArrivesAfterCancelIsNotShown) {
    ViewModelHarness h;
    test::Gate gate;
    h.fakes.scan = [&gate](const fs::path& url, const ProgressCallback&, std::stop_token) {
        gate.wait();  // the vision stage does not watch for a stop
        return reportFor(url);
    };
    h.vm->scanVideo("/m/late.mov");
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    h.vm->cancelScan();
    gate.open();
    // A count of zero means the worker has left the gate, not that its report has been delivered,
    // hence the settle() after it. The worker must also be out before the test ends, because the
    // gate is declared after the harness and so is destroyed first.
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 0; }));
    test::settle();
    EXPECT_FALSE(h.vm->report().has_value());
    EXPECT_FALSE(h.vm->errorMessage().has_value());
    EXPECT_FALSE(h.vm->isScanning());
}

TEST(ViewModelScan, PanelsLeadToTheirScans) {
    ViewModelHarness h;
    test::TempDir folder;
    std::ofstream(folder / "a.mov") << "x";
    // One answer is used up per panel, in the order the panels are opened: cancel, a movie,
    // cancel, a folder. The calls below must keep to this order.
    h.dialogs.answers = {std::nullopt, fs::path("/m/picked.mov"), std::nullopt, folder.path()};
    h.vm->presentOpenPanel();  // cancelled
    EXPECT_FALSE(h.vm->isScanning());
    // An alert text is put in place first, so that its absence after the next panel shows that
    // starting the scan removed it.
    h.vm->setErrorMessage(QStringLiteral("earlier alert"));
    h.vm->presentOpenPanel();
    EXPECT_FALSE(h.vm->errorMessage().has_value());  // a scan clears the alert text
    ASSERT_TRUE(eventually([&] { return h.vm->report() && !h.vm->isScanning(); }));
    h.vm->presentBatchFolderPanel();  // cancelled
    h.vm->presentBatchFolderPanel();
    ASSERT_TRUE(eventually([&] { return h.vm->toastMessage().has_value(); }));

    // Cancelled panels are logged too, so four panels give four requests. Entries 0 and 2 are the
    // cancelled ones, and their kind and title are checked all the same.
    ASSERT_EQ(h.dialogs.requests.size(), 4u);
    EXPECT_EQ(h.dialogs.requests[0].kind, FileDialogRequest::Kind::openFile);
    EXPECT_EQ(h.dialogs.requests[0].title, QStringLiteral("Choose Video Export to Pre-Flight Check"));
    EXPECT_EQ(h.dialogs.requests[2].kind, FileDialogRequest::Kind::openFolder);
    EXPECT_EQ(h.dialogs.requests[2].title, QStringLiteral("Choose Folder for Batch QC Scan"));
    // Two scans for four panels: a cancelled panel starts none. The second movie comes from the
    // folder, where a.mov is the single file.
    EXPECT_EQ(h.fakes.scans.all(), (std::vector<fs::path>{"/m/picked.mov", folder / "a.mov"}));
    EXPECT_EQ(h.vm->toastMessage(), QStringLiteral("Batch scan complete: 1 passed, 0 with alerts."));
}

// Two scans overlap here. The old one is held until the new one has finished and is then let go,
// so its progress and its report arrive last, when they could overwrite the newer result.
TEST(ViewModelScan, AHeldScanOvertakenByANewerOneChangesNothing) {
    ViewModelHarness h;
    test::Gate gate;
    h.fakes.scan = [&gate](const fs::path& url, const ProgressCallback& onProgress, std::stop_token) {
        if (url == "/m/old.mov") {
            // The wait takes no stop token, so being superseded does not release it. Once the gate
            // opens, the old scan sends both a progress of 0.9 and a report with a finding, and
            // neither may reach the window.
            gate.wait();  // past the stages that watch for a stop
            onProgress(ScanProgress("Old scan still reporting", 0.9, 0, 0, 0));
            return reportFor(url, {finding(QCCategory::flashFrame, 1.0, "Old finding")});
        }
        onProgress(ScanProgress("Pre-flight check complete", 1.0, 10, 10, 5));
        return reportFor(url, {finding(QCCategory::frozenFrame, 2.0, "New finding")});
    };
    h.vm->scanVideo("/m/old.mov");
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    // This returns with the old scan still at the gate, which shows that a new scan does not wait
    // for the one it replaces.
    scanAndWait(h, "/m/new.mov");
    ASSERT_TRUE(eventually([&] { return h.vm->progress().phase == "Pre-flight check complete"; }));

    gate.open();
    ASSERT_TRUE(eventually([&] { return h.fakes.scans.count() == 2 && gate.waiting() == 0; }));
    test::settle();
    // Each check covers a different place where the old result could leak in: the report, the
    // recent list, the selection, the progress, the scanning state and the player.
    EXPECT_EQ(h.vm->report()->mediaInfo.url, "/m/new.mov");
    EXPECT_EQ(h.vm->recentReports().size(), 1u);
    EXPECT_EQ(h.vm->selectedIssue()->title, "New finding");
    EXPECT_EQ(h.vm->progress().phase, "Pre-flight check complete");
    EXPECT_FALSE(h.vm->isScanning());
    EXPECT_EQ(h.player->opened.back(), fs::path("/m/new.mov"));
}

TEST(ViewModelScan, MoviesHandedInTogetherAreScannedInTurnAndTheLastStaysOnScreen) {
    ViewModelHarness h;
    test::Gate firstMovie;
    // One fake plays three parts: a.mov is held until the gate opens, b.mov fails, and c.mov
    // succeeds at once. This shows that a failure in the middle does not stop the queue.
    h.fakes.scan = [&](const fs::path& url, const ProgressCallback&, std::stop_token) {
        if (url == "/m/a.mov") firstMovie.wait();
        if (url == "/m/b.mov") throw LumivaneError("Lumivane.MediaInspector", 1, "No video track found in b.mov.");
        return reportFor(url, {finding(QCCategory::flashFrame, 1.0, "Flash in " + url.filename().string())});
    };
    h.vm->scanVideos({"/m/a.mov", "/m/b.mov", "/m/c.mov"});
    ASSERT_TRUE(eventually([&] { return firstMovie.waiting() == 1; }));
    // Time is given for a second scan to start wrongly; a count of one read straight away would
    // prove nothing about the queue.
    test::settle();
    EXPECT_EQ(h.fakes.scans.count(), 1u) << "the next movie waits for the one before";
    firstMovie.open();
    // The count is needed besides the idle check, so that a moment without a scan between two
    // movies cannot be taken for the end of the queue.
    ASSERT_TRUE(eventually([&] { return h.fakes.scans.count() == 3 && !h.vm->isScanning(); }));

    EXPECT_EQ(h.fakes.scans.all(), (std::vector<fs::path>{"/m/a.mov", "/m/b.mov", "/m/c.mov"}));
    EXPECT_EQ(h.vm->report()->mediaInfo.url, "/m/c.mov");
    EXPECT_EQ(h.vm->selectedIssue()->title, "Flash in c.mov");
    EXPECT_EQ(h.player->opened.back(), fs::path("/m/c.mov"));
    // Three movies give two entries because b.mov failed and has no report. The newest comes
    // first, so a.mov is at the back.
    ASSERT_EQ(h.vm->recentReports().size(), 2u);
    EXPECT_EQ(h.vm->recentReports().back().mediaInfo.url, "/m/a.mov");
    // A scan started by the user clears the error text, but one that starts from the queue must
    // not: otherwise c.mov would wipe out the message about b.mov before it could be read.
    EXPECT_EQ(h.vm->errorMessage(), QStringLiteral("No video track found in b.mov."))
        << "the next movie's scan must not close the alert";
}

TEST(ViewModelScan, TheDemoGoesFirstAndTheUsersOwnScanDropsTheMoviesStillWaiting) {
    ViewModelHarness h([](ViewModelEngines& e) {
        e.generateDemoMaster = [](const fs::path& location, bool, std::stop_token) { std::ofstream(location) << "demo"; };
    });
    h.vm->loadAndScanDemoExport();
    // The movie is handed in while the demo is still under way. It has to queue behind the demo
    // rather than replace it, so two scans take place and a.mov is the one left on screen.
    h.vm->scanVideos({"/m/a.mov"});
    ASSERT_TRUE(eventually([&] { return h.fakes.scans.count() == 2 && !h.vm->isScanning(); }));
    EXPECT_EQ(h.fakes.scans.all().front().filename(), "ClientCommercial_Master_v4.mov");
    EXPECT_EQ(h.vm->report()->mediaInfo.url, "/m/a.mov");

    test::Gate held;
    h.fakes.scan = [&](const fs::path& url, const ProgressCallback&, std::stop_token stop) {
        // The wait returns false when the stop token ends it, and the scan then counts as
        // cancelled. Other movies skip the wait, so mine.mov finishes while the gate stays shut.
        if (url == "/m/x.mov" && !held.wait(stop)) throw CancellationError();
        return reportFor(url);
    };
    h.vm->scanVideos({"/m/x.mov", "/m/y.mov"});
    ASSERT_TRUE(eventually([&] { return held.waiting() == 1; }));
    // Unlike scanVideos(), scanVideo() does not queue: it stops x.mov at the gate and discards
    // y.mov, which was waiting behind it.
    scanAndWait(h, "/m/mine.mov");
    test::settle();
    EXPECT_EQ(h.vm->report()->mediaInfo.url, "/m/mine.mov");
    const std::vector<fs::path> scans = h.fakes.scans.all();
    EXPECT_EQ(std::count(scans.begin(), scans.end(), fs::path("/m/y.mov")), 0);

    // The same pair again, now ended by a cancel. The gate was never opened, so x.mov is held once
    // more; if y.mov had survived the cancel, it would be the last scan in the log.
    h.vm->scanVideos({"/m/x.mov", "/m/y.mov"});
    ASSERT_TRUE(eventually([&] { return held.waiting() == 1; }));
    h.vm->cancelScan();
    ASSERT_TRUE(eventually([&] { return held.waiting() == 0; }));
    test::settle();
    EXPECT_FALSE(h.vm->isScanning());
    EXPECT_EQ(h.fakes.scans.all().back(), fs::path("/m/x.mov")) << "cancel also drops the movies still waiting";
}

TEST(ViewModelScan, BatchFolderScansItsMoviesInNameOrderAndTalliesThem) {
    ViewModelHarness h;
    test::TempDir folder;
    // Six files, four of them movies for the batch: the .txt and .mxf files are left out and the
    // upper-case .MP4 is accepted. They are created out of order, so the sorting has to come from
    // the scan.
    for (const char* name : {"c.mov", "b.mov", "A.MP4", "a.m4v", "notes.txt", "clip.mxf"}) std::ofstream(folder / name) << "x";
    test::Gate firstMovie;
    h.fakes.scan = [&](const fs::path& url, const ProgressCallback&, std::stop_token) {
        const std::string name = url.filename().string();
        if (name == "A.MP4") {
            firstMovie.wait();
            return reportFor(url, {finding(QCCategory::audioLoudness, 1.0, "Too loud", QCSeverity::warning)});
        }
        if (name == "b.mov") throw LumivaneError("Lumivane.MediaInspector", 1, "No video track found in b.mov.");
        return reportFor(url, {finding(QCCategory::privacyRadar, 1.0, "Info only", QCSeverity::info)});
    };
    std::vector<std::pair<std::string, double>> phases;
    // Connected before the batch starts so that the first step is recorded too. The values are
    // read while the signal is being delivered, which catches each step before the next replaces
    // it.
    QObject::connect(h.vm.get(), &LumivaneViewModel::progressChanged, [&] {
        phases.emplace_back(h.vm->progress().phase, h.vm->progress().fractionCompleted);
    });
    h.vm->setErrorMessage(QStringLiteral("earlier alert"));

    h.vm->runBatchFolderScan(folder.path());
    EXPECT_TRUE(h.vm->isScanning());
    ASSERT_TRUE(eventually([&] { return firstMovie.waiting() == 1; }));
    // The first movie is still held, so the batch is surely running when the cancel arrives. That
    // four movies are scanned afterwards shows the cancel had no effect.
    h.vm->cancelScan();  // not the batch's to stop
    firstMovie.open();
    ASSERT_TRUE(eventually([&] { return h.vm->toastMessage().has_value(); }));

    // The finding's severity decides the tally: a.m4v and c.mov carry information only and pass,
    // A.MP4 has a warning and counts as an alert. The failed b.mov is in neither number, so four
    // movies add up to three.
    EXPECT_EQ(h.vm->toastMessage(), QStringLiteral("Batch scan complete: 2 passed, 1 with alerts."));
    std::vector<std::string> scanned;
    for (const fs::path& url : h.fakes.scans.all()) scanned.push_back(url.filename().string());
    // A.MP4 stands before a.m4v because capitals come first in a comparison by character code.
    // With case ignored, a.m4v would lead, since "4" sorts before "p".
    EXPECT_EQ(scanned, (std::vector<std::string>{"A.MP4", "a.m4v", "b.mov", "c.mov"}));
    // The fraction is the share of movies already done, not counting the current one: the third of
    // four starts at 2/4 = 0.5. The last step therefore says 0.75, and no 1.0 follows.
    EXPECT_EQ(phases, (std::vector<std::pair<std::string, double>>{{"Batch scanning 1/4: A.MP4...", 0.0},
                                                                    {"Batch scanning 2/4: a.m4v...", 0.25},
                                                                    {"Batch scanning 3/4: b.mov...", 0.5},
                                                                    {"Batch scanning 4/4: c.mov...", 0.75}}));
    EXPECT_EQ(h.vm->report()->mediaInfo.url, folder / "c.mov");
    EXPECT_EQ(h.vm->recentReports().size(), 3u);
    EXPECT_FALSE(h.vm->isScanning());
    // A batch treats the error text differently from a single scan: it neither clears the earlier
    // one at the start nor replaces it with the failure of b.mov.
    EXPECT_EQ(h.vm->errorMessage(), QStringLiteral("earlier alert"));
    EXPECT_FALSE(h.vm->selectedIssue().has_value());
}

TEST(ViewModelScan, EachBatchReportBringsItsOwnMovieFrameAndFixState) {
    ViewModelHarness h([&](ViewModelEngines& e) {
        // Each movie decodes to a picture of its own.
        e.extractFrame = [](const fs::path& url, double, bool) {
            // The first pixel works as a label: 10 stands for shown.mov and 200 for the other
            // movie, so the test can tell which movie the still frame came from.
            return test::solidImage(url.filename() == "shown.mov" ? 10 : 200);
        };
    });
    h.fakes.scan = [](const fs::path& url, const ProgressCallback&, std::stop_token) {
        // The finding at 4.0 puts the playhead there for the 10 s movie. The batch movie lasts 2
        // s, so 4.0 lies past its end and must be brought down to 2.0.
        return reportFor(url, {finding(QCCategory::flashFrame, 4.0, "Flash of " + url.filename().string())},
                         {.durationSeconds = url.filename() == "shown.mov" ? 10.0 : 2.0});
    };
    scanAndWait(h, "/m/shown.mov");
    // The frame is waited for separately, as it can arrive after the report that scanAndWait()
    // looks for.
    ASSERT_TRUE(eventually([&] { return h.vm->currentFrameRef() && h.vm->currentFrameRef()->pixels[0] == 10; }));
    // The shown movie was fixed, and its loudness too.
    GammaPatchResult fix;
    fix.outputURL = "/m/shown.mov";
    fix.previousMetadata = test::tags(1, 2, 1);
    h.vm->setLastGammaPatchResult(fix);
    AudioFixResult louder;
    louder.outputURL = "/m/shown_AudioFixed.mov";
    h.vm->setLastAudioFixResult(louder);

    test::TempDir folder;
    std::ofstream(folder / "next.mov") << "x";
    h.vm->runBatchFolderScan(folder.path());
    ASSERT_TRUE(eventually([&] { return h.vm->toastMessage().has_value(); }));
    ASSERT_EQ(h.vm->report()->mediaInfo.url, folder / "next.mov");
    EXPECT_FALSE(h.vm->lastGammaPatchResult().has_value()) << "Undo would write the earlier movie's tags";
    EXPECT_FALSE(h.vm->lastAudioFixResult().has_value());
    EXPECT_FALSE(h.vm->selectedIssue().has_value());
    EXPECT_EQ(h.player->opened.back(), folder / "next.mov") << "Space and Audition would play the earlier movie";
    EXPECT_EQ(h.vm->currentTimeSeconds(), 2.0);  // the playhead kept its time, within the shorter movie
    EXPECT_TRUE(eventually([&] { return h.vm->currentFrameRef() && h.vm->currentFrameRef()->pixels[0] == 200; }))
        << "the still frame is still the earlier movie's";
    // With the patch result gone, undo has nothing to act on. The log of restored files must stay
    // empty, which proves that neither movie was written to.
    h.vm->undoLastGammaFix();
    test::settle();
    EXPECT_EQ(h.fakes.restored.count(), 0u);
}

TEST(ViewModelScan, BatchFolderWithoutMoviesOnlySaysSo) {
    ViewModelHarness h;
    test::TempDir scratch;
    const fs::path folder = scratch / "Deliveries";
    fs::create_directory(folder);
    std::ofstream(folder / "clip.mxf") << "x";
    // The spy counts changes, so it would also notice a scanning state that went on and off again
    // between two checks.
    QSignalSpy scanning(h.vm.get(), &LumivaneViewModel::isScanningChanged);
    h.vm->runBatchFolderScan(folder);
    // The toast is checked without a wait: an empty search is answered before the call returns. It
    // names the folder alone, not its full path.
    EXPECT_EQ(h.vm->toastMessage(), QStringLiteral("No .mov/.mp4 files found in Deliveries."));
    test::settle();
    EXPECT_EQ(scanning.count(), 0);
    EXPECT_FALSE(h.vm->isScanning());
    EXPECT_EQ(h.fakes.scans.count(), 0u);
}

TEST(ViewModelScan, DemoWritesIntoAPrivateFolderAndAddsTheClientNameOnce) {
    // Declared outside the inner block because the folder's removal can be checked only after the
    // harness, and the view model with it, has been destroyed.
    std::optional<fs::path> demoFolder;
    {
        ViewModelHarness h([](ViewModelEngines& e) {
            e.generateDemoMaster = [](const fs::path& location, bool fixedRevision, std::stop_token) {
                EXPECT_FALSE(fixedRevision);
                std::ofstream(location) << "demo";
            };
        });
        // Starting from another mode makes the switch to the inspector visible; it must take place
        // as the demo starts, before any scan has finished.
        h.vm->setMonitorMode(WorkspaceMonitorMode::audioScope);
        for (int run = 0; run < 2; ++run) {
            h.vm->loadAndScanDemoExport();
            EXPECT_EQ(h.vm->monitorMode(), WorkspaceMonitorMode::qcInspector);
            EXPECT_EQ(h.vm->progress().phase, "Generating synthetic commercial test export with planted defects...");
            ASSERT_TRUE(eventually([&] { return !h.vm->isScanning(); }));
        }
        const auto& nouns = h.vm->config().clientProperNouns;
        // The demo adds this name to the user's own settings. After two runs it must be there
        // once, so the second run has to notice the first one's entry.
        EXPECT_EQ(std::count(nouns.begin(), nouns.end(), "Rafael Dunmore"), 1);

        const std::vector<fs::path> scans = h.fakes.scans.all();
        ASSERT_EQ(scans.size(), 2u);
        EXPECT_EQ(scans[0], scans[1]);  // the folder is reused within a run
        EXPECT_EQ(scans[0].filename(), "ClientCommercial_Master_v4.mov");
        demoFolder = scans[0].parent_path();
        EXPECT_TRUE(demoFolder->filename().string().starts_with("LumivaneDemo-")) << *demoFolder;
        struct stat info {};
        ASSERT_EQ(::stat(demoFolder->c_str(), &info), 0);
        // The mask strips the file type bits and leaves the permissions: the owner may do
        // everything, the group and others nothing.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(h.vm->report()->mediaInfo.url, scans[0]);
        EXPECT_FALSE(h.vm->errorMessage().has_value());
    }
    EXPECT_FALSE(fs::exists(*demoFolder));  // removed at quit
}

TEST(ViewModelScan, TheBarNeverGoesBackFromTheDemosGenerationToItsScan) {
    ViewModelHarness h([](ViewModelEngines& e) {
        e.generateDemoMaster = [](const fs::path& location, bool, std::stop_token) { std::ofstream(location) << "demo"; };
    });
    h.fakes.scan = [](const fs::path& url, const ProgressCallback& onProgress, std::stop_token) {
        // The scan starts at 0.04, just below the 0.05 that the generation has already shown,
        // which is the case that would make the bar step back.
        onProgress(ScanProgress("Inspecting container & NCLC color tags...", 0.04, 0, 0, 0));
        onProgress(ScanProgress("Hardware scanning video frames (24 fps · NV12)...", 0.3, 120, 240, 24));
        return reportFor(url);
    };
    std::vector<double> fractions;
    QObject::connect(h.vm.get(), &LumivaneViewModel::progressChanged,
                     [&] { fractions.push_back(h.vm->progress().fractionCompleted); });
    h.vm->loadAndScanDemoExport();
    ASSERT_TRUE(eventually([&] { return !h.vm->isScanning(); }));
    // Three signals: 0.05 from the generation, the scan's 0.04 lifted to 0.05, then 0.3 unchanged
    // because it lies above that floor.
    EXPECT_EQ(fractions, (std::vector<double>{0.05, 0.05, 0.3}));
    EXPECT_EQ(h.vm->progress().phase, "Hardware scanning video frames (24 fps · NV12)...");
}

TEST(ViewModelScan, DemoFailuresCarryTheirPrefix) {
    ViewModelHarness h([](ViewModelEngines& e) {
        e.generateDemoMaster = [](const fs::path&, bool, std::stop_token) {
            throw LumivaneError("Lumivane.Demo", 1, "Could not create the demo movie writer.");
        };
    });
    h.vm->loadAndScanDemoExport();
    ASSERT_TRUE(eventually([&] { return !h.vm->isScanning(); }));
    EXPECT_EQ(h.vm->errorMessage(), QStringLiteral("Could not generate demo export: Could not create the demo movie writer."));
    // Without a generated movie there is nothing to scan, so the failure has to end the run before
    // the scan stage.
    EXPECT_EQ(h.fakes.scans.count(), 0u);

    // The same failing generator is now reached through the revision comparison, which has its own
    // busy state and its own prefix. The new message replaces the one from the first half.
    h.vm->runDemoRevisionDiff();
    EXPECT_EQ(h.vm->diffStatus(), QStringLiteral("Generating Demo V3 (buggy) vs. V4 (client notes fixed)…"));
    ASSERT_TRUE(eventually([&] { return !h.vm->isDiffing(); }));
    EXPECT_EQ(h.vm->errorMessage(),
              QStringLiteral("Could not generate Revision Diff demo: Could not create the demo movie writer."));
    EXPECT_FALSE(h.vm->diffURLA().has_value());
}

TEST(ViewModelScan, AFifoNamedLikeAMovieIsRefusedAndQuittingStillEnds) {
    test::TempDir scratch;
    const fs::path fifo = scratch / "x.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path batchFolder = scratch / "batch";
    fs::create_directory(batchFolder);
    ASSERT_EQ(::mkfifo((batchFolder / "y.mov").c_str(), 0600), 0);
    {
        // The program's own scan: it would block for ever opening a FIFO.
        ViewModelHarness h([](ViewModelEngines& e) { e.runFullScan = nullptr; });
        h.vm->scanVideo(fifo);
        // The refusal comes before a worker is started: the message is there when the call
        // returns, and no scan task exists.
        ASSERT_TRUE(h.vm->errorMessage().has_value());
        EXPECT_EQ(*h.vm->errorMessage(), QStringLiteral("Could not scan “x.mov”: it is a named pipe (FIFO), not a regular file"));
        EXPECT_FALSE(h.vm->isScanning());
        EXPECT_FALSE(h.vm->hasScanTask());

        h.vm->runBatchFolderScan(batchFolder);
        ASSERT_TRUE(eventually([&] { return h.vm->toastMessage().has_value(); }));
        // The pipe in the folder is listed by its name but then refused, so it counts neither as
        // passed nor as an alert. The batch still reaches its closing toast instead of hanging.
        EXPECT_EQ(h.vm->toastMessage(), QStringLiteral("Batch scan complete: 0 passed, 0 with alerts."));
        EXPECT_FALSE(h.vm->isScanning());
    }  // quitting joins every worker: this returns
}

}  // namespace
}  // namespace lumivane
