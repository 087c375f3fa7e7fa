// The watch-folder service with a stand-in scan: which files count, the stability wait,
// pausing, the queue of at most two scans, and the configuration each job takes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "automation/AutomationHarness.h"

namespace lumivane {
namespace {
namespace fs = std::filesystem;
using test::eventually;
using test::finding;
using test::reportFor;
using test::ServiceHarness;
using test::spin;
using test::writeFile;

// Each entry but the counting ones breaks a single rule, so a failure names the rule that gave
// way: leading dot, other extension, subfolder, pipe, directory, dead link. clip.MOV shows that
// the extension is compared without regard to case.
TEST(WatchFolderFiles, OnlyTopLevelRegularMoviesWithACountingExtensionCount) {
    test::TempDir dir;
    writeFile(dir / "clip.MOV", "movie");
    writeFile(dir / "clip.mxf", "movie");
    writeFile(dir / ".hidden.mov", "movie");
    writeFile(dir / "clip.avi", "movie");
    fs::create_directories(dir / "sub");
    writeFile(dir / "sub" / "x.mov", "movie");
    // The pipe and the directory below have a counting extension, so only a look at the file type
    // can leave them out. Opening a pipe that has no writer for reading would block.
    ASSERT_EQ(::mkfifo((dir / "p.mov").c_str(), 0600), 0);
    fs::create_directories(dir / "d.mov");
    // The link's own name supplies the extension and its target supplies the file type. One movie
    // can therefore be listed under two names, here clip.MOV and link.m4v.
    fs::create_symlink(dir / "clip.MOV", dir / "link.m4v");
    fs::create_symlink(dir / "gone.mov", dir / "dangling.mp4");

    std::vector<std::string> names;
    for (const fs::path& file : WatchFolderService::videoFiles(dir.path())) names.push_back(file.filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison. Upper
    // case sorts first in ASCII, which puts clip.MOV before clip.mxf.
    std::sort(names.begin(), names.end());
    // A link counts as what it points to.
    EXPECT_EQ(names, (std::vector<std::string>{"clip.MOV", "clip.mxf", "link.m4v"}));

    // A folder that does not exist gives an empty list instead of an exception.
    EXPECT_TRUE(WatchFolderService::videoFiles(dir / "missing").empty());
    EXPECT_FALSE(WatchFileStamp::read(dir / "p.mov")) << "a named pipe has no stamp and is never waited on";
    EXPECT_FALSE(WatchFileStamp::read(dir / "d.mov"));
}

TEST(WatchFolderFiles, StampsTellSizeAndNanosecondModificationTimes) {
    test::TempDir dir;
    const fs::path file = dir / "a.mov";
    writeFile(file, "12345");
    // UTIME_OMIT leaves the access time as it is, and the second entry sets the modification time.
    // Setting it by hand makes the test independent of the clock, but the file system must store
    // nanoseconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 100}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto first = WatchFileStamp::read(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 5);
    // Size and whole seconds stay the same and 100 ns becomes 200 ns, so a stamp cut to seconds
    // would compare equal here.
    times[1].tv_nsec = 200;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto second = WatchFileStamp::read(file);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second) << "a change within the same second is a change";
}

TEST(WatchFolderService, NewFileIsScannedOnceStableAndPresentFilesOnlyWhenTheyChange) {
    ServiceHarness h;
    writeFile(h.folder / "present.mov", "already rendered");
    // Rewriting a file in place changes no entry of the folder: polling finds it.
    h.service->pollIntervalSeconds = 0.1;
    // present.mov has to exist before the start, because the start records what is already there
    // as handled. Written afterwards, it would count as a new export.
    h.start();
    EXPECT_EQ(h.notifications->permissionRequests, 1);

    writeFile(h.folder / "new.mov", "fresh render");
    // allIdle can already hold before the service has noticed the write, so the wait asks for the
    // job and its report as well.
    ASSERT_TRUE(eventually([&] { return h.jobFor("new.mov") && h.jobFor("new.mov")->report && h.allIdle(); }));
    // This reference is used only up to the next write: a later job goes in at the front of the
    // list and may move this one.
    const WatchFolderJob& job = *h.jobFor("new.mov");
    EXPECT_EQ(job.folderURL, h.folder);
    EXPECT_TRUE(job.completedAt);
    EXPECT_FALSE(job.errorMessage);
    EXPECT_EQ(h.notifications->posted.size(), 1u);
    // 150 ms is longer than the 100 ms poll interval, so at least one poll falls due while both
    // files are unchanged.
    spin(150);
    EXPECT_EQ(h.service->jobs().size(), 1u) << "the seeded file and the handled file are left alone";

    // Re-rendered under the same name: a second job, at the front.
    writeFile(h.folder / "new.mov", "fresh render, second version");
    // Counting to two is what tells the new job from the old one, which already has a report under
    // the same name.
    ASSERT_TRUE(eventually([&] { return h.jobCount("new.mov") == 2 && h.allIdle(); }));
    EXPECT_TRUE(h.service->jobs().front().report);

    // A present file that changes is scanned too.
    writeFile(h.folder / "present.mov", "re-rendered");
    ASSERT_TRUE(eventually([&] { return h.jobFor("present.mov") != nullptr && h.allIdle(); }));
}

TEST(WatchFolderService, GrowingOrEmptyFilesGetNoJobUntilTheyStopChanging) {
    // With 20 ms between samples, a file that grows every 40 ms shows about two equal samples
    // before the count has to start again.
    ServiceHarness h(std::chrono::milliseconds(20));
    h.start();
    writeFile(h.folder / "growing.mov", "x");
    writeFile(h.folder / "empty.mov", "");
    // Grows every 40 ms for 0.4 s: never five equal samples in a row.
    for (int i = 0; i < 10; ++i) {
        spin(40);
        std::ofstream(h.folder / "growing.mov", std::ios::app) << "more bytes";
        EXPECT_EQ(h.jobFor("growing.mov"), nullptr) << "step " << i;
    }
    ASSERT_TRUE(eventually([&] { return h.jobFor("growing.mov") && h.jobFor("growing.mov")->report; }));
    EXPECT_EQ(h.jobFor("empty.mov"), nullptr) << "a file of size 0 never settles";
    // The empty file is still being waited on, not given up, so content that arrives later can
    // settle.
    EXPECT_TRUE(h.service->inFlightPaths().contains((h.folder / "empty.mov").string()));

    writeFile(h.folder / "empty.mov", "now it has content");
    ASSERT_TRUE(eventually([&] { return h.jobFor("empty.mov") && h.allIdle(); }));
}

TEST(WatchFolderService, PausingDuringTheWaitDropsTheFileUntilItChangesAgain) {
    // Five equal samples 30 ms apart take at least 120 ms, which leaves time to pause while the
    // wait is still running.
    ServiceHarness h(std::chrono::milliseconds(30));
    h.start();
    writeFile(h.folder / "render.mov", "render");
    // Pausing before the file is in flight would test a file that was never picked up, not one
    // dropped from its wait.
    ASSERT_TRUE(eventually([&] { return !h.service->inFlightPaths().empty(); }));
    h.service->stopAll();
    EXPECT_FALSE(h.service->isActive());
    ASSERT_TRUE(eventually([&] { return h.allIdle(); }));
    EXPECT_TRUE(h.service->jobs().empty());

    // Starting again records the file as it is now: it is not scanned...
    h.service->startAll([] { return ScanConfiguration(); });
    // 400 ms is well beyond the time five samples need, so a wait wrongly begun at the restart
    // would have ended in a job by now.
    spin(400);
    EXPECT_TRUE(h.service->jobs().empty());
    EXPECT_TRUE(h.allIdle());
    // ...until it changes.
    test::touchForward(h.folder / "render.mov", 5);
    ASSERT_TRUE(eventually([&] { return h.jobFor("render.mov") && h.allIdle(); }));
}

TEST(WatchFolderService, PausedServiceNeitherWatchesNorPolls) {
    ServiceHarness h;
    // At 20 ms a poll would fall due about twelve times in the 250 ms below, so one that survived
    // the pause would find a.mov.
    h.service->pollIntervalSeconds = 0.02;
    h.start();
    h.service->addFolder(h.folder);
    EXPECT_EQ(h.service->watchedFolders().size(), 1u) << "the same folder is listed once";
    h.service->stopAll();
    writeFile(h.folder / "a.mov", "render");
    spin(250);
    EXPECT_TRUE(h.allIdle());
    EXPECT_TRUE(h.service->jobs().empty());
}

TEST(WatchFolderService, PollingFindsWhatTheFolderWatchCannotSee) {
    ServiceHarness h;
    // The watched path is a link; the watch follows the folder it named at the start.
    const fs::path first = h.scratch.path() / "driveA";
    const fs::path second = h.scratch.path() / "driveB";
    fs::create_directories(first);
    fs::create_directories(second);
    // A link cannot be created over an existing path, so the folder goes first. fs::remove deletes
    // a directory only when it is empty, so nothing may be written into it before this.
    fs::remove(h.folder);
    fs::create_directory_symlink(first, h.folder);
    h.service->pollIntervalSeconds = 0.1;
    h.start();
    // Re-pointed: new renders land where the watch does not look.
    fs::remove(h.folder);
    // The removal took away the link and left driveA in place. A watch on driveA gets no event
    // from this, while a poll that lists the path again ends up in driveB.
    fs::create_directory_symlink(second, h.folder);
    writeFile(second / "b.mov", "render");
    ASSERT_TRUE(eventually([&] { return h.jobFor("b.mov") && h.allIdle(); }));
}

TEST(WatchFolderServiceConcurrency, FiveStableFilesQueueInOrderAndScanAtMostTwoAtOnce) {
    ServiceHarness h;
    // A 60 ms scan against files 15 ms apart makes a queue certain to form. If file 0 starts at 0
    // ms and file 1 at 15 ms, file 2 is ready at about 30 ms but has to wait until 60 ms.
    h.scan = [](const fs::path& file, std::stop_token) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return reportFor(file);
    };
    h.start();
    for (int i = 0; i < 5; ++i) {
        writeFile(h.folder / ("render" + std::to_string(i) + ".mov"), "render " + std::to_string(i));
        spin(15);  // each becomes stable a little after the one before
    }
    ASSERT_TRUE(eventually([&] { return h.service->jobs().size() == 5 && h.allIdle(); }));
    // Exactly two, not at most two: one would mean that scans no longer overlap, three that the
    // limit is broken.
    EXPECT_EQ(h.record->mostAtOnce.load(), 2);
    const auto started = h.record->startedFiles();
    ASSERT_EQ(started.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(started[i].filename(), "render" + std::to_string(i) + ".mov");
    for (const WatchFolderJob& job : h.service->jobs()) EXPECT_TRUE(job.report) << job.fileURL;
}

TEST(WatchFolderServiceConcurrency, AQueuedFileIsCheckedAgainWhenItsTurnComes) {
    // The gate is declared before the harness so that it is destroyed after it. The scan holds a
    // reference to the gate and may still be running when the harness is torn down.
    test::Gate release;
    ServiceHarness h;
    h.scan = [&release](const fs::path& file, std::stop_token stop) {
        if (file.filename().string().starts_with("busy")) release.wait(stop);
        return reportFor(file);
    };
    h.start();
    writeFile(h.folder / "busy1.mov", "long scan");
    writeFile(h.folder / "busy2.mov", "long scan");
    // Both slots must be taken before the next files are written, or one of those would start at
    // once and never be queued.
    ASSERT_TRUE(eventually([&] { return release.waiting() == 2; }));
    writeFile(h.folder / "changes.mov", "v1");
    writeFile(h.folder / "vanishes.mov", "v1");
    writeFile(h.folder / "waits.mov", "v1");
    // All three become stable and queue behind the two running scans.
    spin(300);
    EXPECT_EQ(h.service->jobs().size(), 2u) << "a job is made only when its scan starts";
    // The new text is longer, 10 bytes instead of 2, so the stamp differs even where modification
    // times are coarse.
    writeFile(h.folder / "changes.mov", "v2, longer");
    fs::remove(h.folder / "vanishes.mov");
    // A queued file goes on after a pause.
    h.service->stopAll();
    // The gate opens only after the pause. The other way round, changes.mov could pass through its
    // new wait while the service is still active and get a job.
    release.open();
    ASSERT_TRUE(eventually([&] { return h.jobFor("waits.mov") && h.jobFor("waits.mov")->report; }));
    EXPECT_EQ(h.jobFor("vanishes.mov"), nullptr) << "a file gone by its turn ends without a job";
    // The changed file starts its wait again, and the paused service drops it there.
    ASSERT_TRUE(eventually([&] { return h.allIdle(); }));
    EXPECT_EQ(h.jobFor("changes.mov"), nullptr);
}

TEST(WatchFolderServiceConcurrency, ScanSlotIsFreedBeforeTheWebhookEndsButTheFileStaysInFlight) {
    test::Gate webhookDone;
    ServiceHarness h;
    h.webhookBehaviour = [&webhookDone](std::stop_token stop) { webhookDone.wait(stop); };
    h.service->setSlackWebhookURL("https://hooks.example.test/services/T0/B0/abc");
    h.start();
    writeFile(h.folder / "a.mov", "a");
    writeFile(h.folder / "b.mov", "b");
    writeFile(h.folder / "c.mov", "c");
    // Two webhook requests hang; the third file still gets its scan.
    ASSERT_TRUE(eventually([&] { return h.service->jobs().size() == 3 && webhookDone.waiting() == 3; }));
    EXPECT_EQ(h.service->runningScans(), 0);
    EXPECT_EQ(h.service->inFlightPaths().size(), 3u);
    // An event while the requests hang starts nothing new.
    h.service->scanDirectoryForNewExports(h.folder);
    spin(100);
    EXPECT_EQ(h.record->startedFiles().size(), 3u);
    webhookDone.open();
    ASSERT_TRUE(eventually([&] { return h.allIdle(); }));
}

TEST(WatchFolderService, FailedScanIsRecordedAndNotRetriedUntilTheFileChanges) {
    ServiceHarness h;
    // The return type is written out because the body only throws. It would otherwise be deduced
    // as void and not fit a scan that returns a report.
    h.scan = [](const fs::path& file, std::stop_token) -> ScanReport {
        throw LumivaneError("Lumivane.MediaInspector", 1, "No video track found in " + file.filename().string() + ".");
    };
    h.service->setSlackWebhookURL("https://hooks.example.test/services/T0/B0/abc");
    h.start();
    writeFile(h.folder / "broken.mov", "not a movie");
    ASSERT_TRUE(eventually([&] { return h.jobFor("broken.mov") && h.jobFor("broken.mov")->completedAt && h.allIdle(); }));
    const WatchFolderJob& job = *h.jobFor("broken.mov");
    EXPECT_FALSE(job.report);
    // The message of the exception comes first, unchanged, and the service adds its own ending.
    EXPECT_EQ(job.errorMessage,
              "No video track found in broken.mov. \xE2\x80\x94 will check again when the file changes.");
    EXPECT_TRUE(job.isFailed());
    EXPECT_TRUE(h.notifications->posted.empty());
    // The webhook address was set above so that this zero means something: the request is left out
    // because the scan failed, not for want of an address.
    EXPECT_EQ(h.record->webhookCount(), 0u);
    EXPECT_FALSE(fs::exists(h.folder / "_Lumivane_QC"));

    // Each call lists the folder again with broken.mov unchanged. The failed attempt counts as
    // handled, so no second job appears.
    for (int i = 0; i < 3; ++i) h.service->scanDirectoryForNewExports(h.folder);
    spin(150);
    EXPECT_EQ(h.jobCount("broken.mov"), 1u);

    test::touchForward(h.folder / "broken.mov", 5);
    ASSERT_TRUE(eventually([&] { return h.jobCount("broken.mov") == 2 && h.allIdle(); }));
}

TEST(WatchFolderService, EachJobTakesTheConfigurationCurrentWhenItsScanStarts) {
    ServiceHarness h;
    std::string agency = "Night Owl Post";
    h.service->setAutoExportResolveMarkers(false);
    // The service is given a function, not a finished configuration. It captures agency by
    // reference, so each call sees the name as it is at that moment.
    h.start([&agency] {
        ScanConfiguration config;
        config.agencyName = agency;
        config.operatorName = "Ana Ruiz";
        return config;
    });
    writeFile(h.folder / "first.mov", "first");
    ASSERT_TRUE(eventually([&] { return h.jobFor("first.mov") && h.jobFor("first.mov")->report && h.allIdle(); }));
    // The name changes only once the service is idle, so no running job can read the string while
    // it is being assigned.
    agency = "Harbour Lane Studio";
    writeFile(h.folder / "second.mov", "second");
    ASSERT_TRUE(eventually([&] { return h.jobFor("second.mov") && h.jobFor("second.mov")->report && h.allIdle(); }));

    const auto text = [](const fs::path& pdf) {
        // The dash sends the text to standard output, where it is captured. The pdftotext tool has
        // to be installed for this test.
        const auto result = test::runCommand({"pdftotext", pdf.string(), "-"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result.output;
    };
    const fs::path qc = h.folder / "_Lumivane_QC";
    ASSERT_EQ(h.jobFor("first.mov")->pdfExportedURL, qc / "first_QC_Certificate.pdf");
    ASSERT_EQ(h.jobFor("second.mov")->pdfExportedURL, qc / "second_QC_Certificate.pdf");
    const std::string first = text(qc / "first_QC_Certificate.pdf");
    const std::string second = text(qc / "second_QC_Certificate.pdf");
    // The certificate shows the agency name in capitals, so the search uses capitals, while the
    // operator name keeps its case.
    EXPECT_NE(first.find("NIGHT OWL POST"), std::string::npos) << first;
    EXPECT_NE(second.find("HARBOUR LANE STUDIO"), std::string::npos) << second;
    EXPECT_NE(second.find("QC Verified By: Ana Ruiz"), std::string::npos) << second;
}

}  // namespace
}  // namespace lumivane
