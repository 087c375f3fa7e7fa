// Work handed between threads: the GUI thread's inbox, progress reports from several
// threads at once, and quitting while every kind of work is running. These suites also
// run under ThreadSanitizer.

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "LumivaneKit/automation/MainThreadInbox.h"
#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::reportFor;
using test::ViewModelHarness;

TEST(ViewModelConcurrency, InboxRunsEveryPostOnceInEachThreadsOrderOnTheGuiThread) {
    MainThreadInbox inbox;
    constexpr int kThreads = 6;
    constexpr int kPosts = 500;
    // One list for each posting thread, and a plain int beside it, both written without a lock.
    // That holds only because every post runs on the GUI thread; one run elsewhere would also be a
    // data race for ThreadSanitizer to report.
    std::vector<std::vector<int>> seen(kThreads);
    int wrongThread = 0;
    {
        // The jthreads join when this scope ends, so every post has been made before the wait
        // below begins and only the running of them is left.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t, poster = inbox.poster()] {
                for (int i = 0; i < kPosts; ++i) {
                    // t and i are copied because a post may run after the loops have moved on; i
                    // is the number the order check looks at.
                    poster.post([&, t, i] {
                        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++wrongThread;
                        seen[t].push_back(i);
                    });
                }
            });
        }
    }
    // 6 threads with 500 posts each make 3000 entries. A lost post keeps the total below that and
    // the wait fails.
    ASSERT_TRUE(eventually([&] {
        std::size_t total = 0;
        for (const auto& s : seen) total += s.size();
        return total == kThreads * kPosts;
    }));
    EXPECT_EQ(wrongThread, 0);
    for (const auto& s : seen) EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
}

TEST(ViewModelConcurrency, PostsAfterTheInboxIsGoneAreDropped) {
    auto inbox = std::make_unique<MainThreadInbox>();
    const MainThreadInbox::Poster poster = inbox->poster();
    std::atomic<int> ran{0};
    // The inbox goes first, so the poster used below has outlived it.
    inbox.reset();
    // Joining makes sure the post has been made before settle gives it a chance to run.
    std::thread([&] { poster.post([&] { ++ran; }); }).join();
    test::settle();
    EXPECT_EQ(ran.load(), 0);
}

TEST(ViewModelConcurrency, ProgressFromSeveralThreadsAtOnceReachesTheWindowInOrder) {
    ViewModelHarness h;
    constexpr int kThreads = 4;
    constexpr int kReports = 200;
    // Four threads call the same callback at once. They hold it by reference, so they must all end
    // before the scan returns.
    h.fakes.scan = [](const fs::path& url, const ProgressCallback& onProgress, std::stop_token) {
        std::vector<std::jthread> stages;
        for (int t = 0; t < kThreads; ++t) {
            stages.emplace_back([&, t] {
                for (int i = 0; i < kReports; ++i) {
                    onProgress(ScanProgress("stage " + std::to_string(t), 0.5, i, kReports, 24.0));
                }
            });
        }
        // Destroying a jthread joins it, so all 4 × 200 = 800 reports are made before the scan
        // hands back its result.
        stages.clear();
        return reportFor(url);
    };
    std::map<std::string, std::vector<std::int64_t>> received;
    // The slot reads the progress back from the view model, so each signal must come while its own
    // report is still the current one.
    QObject::connect(h.vm.get(), &LumivaneViewModel::progressChanged, [&] {
        received[h.vm->progress().phase].push_back(h.vm->progress().framesProcessed);
    });
    h.vm->scanVideo("/m/a.mov");
    ASSERT_TRUE(eventually([&] { return h.vm->report().has_value() && !h.vm->isScanning(); }));
    test::settle();
    for (int t = 0; t < kThreads; ++t) {
        const auto& frames = received["stage " + std::to_string(t)];
        // Exactly 200 for each stage: reports may be neither dropped nor merged into a later one.
        // Order is asked for within a stage, not between stages.
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(kReports)) << t;
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end())) << t;
    }
}

TEST(ViewModelConcurrency, QuittingStopsWhatMayStopAndWaitsForTheContainerRewrite) {
    test::Gate never;  // opened by nobody: only a stop request frees its waiters
    test::Gate patchGate;
    std::atomic<bool> patchFinished{false};
    std::atomic<int> stoppedWorkers{0};
    test::Calls<fs::path> batchMovies;
    test::TempDir batchFolder;
    for (const char* name : {"a.mov", "b.mov"}) std::ofstream(batchFolder / name) << "x";

    // The count goes up after the wait, so it tells how many workers a stop request really freed.
    auto waitForStop = [&](std::stop_token stop) {
        never.wait(stop);
        ++stoppedWorkers;
    };
    // Held by pointer so that the test can quit by destroying it. The engines refer to the gates
    // and counters above, which therefore have to be declared before the harness.
    auto h = std::make_unique<ViewModelHarness>([&](ViewModelEngines& e) {
        e.normalizeAudio = [&](const ScanReport&, bool, std::stop_token stop) -> AudioFixResult {
            waitForStop(stop);
            throw CancellationError();
        };
        // This engine gets no stop token, so nothing but the gate can end it.
        e.patchColorTags = [&](const fs::path& url, GammaPatchTarget, bool inPlace) {
            patchGate.wait();
            patchFinished = true;
            GammaPatchResult result;
            result.outputURL = url;
            result.patchedInPlace = inPlace;
            return result;
        };
        e.compareRevisions = [&](const fs::path&, const fs::path&, const RevisionDiffProgress&, std::stop_token stop) {
            waitForStop(stop);
            return RevisionDiffReport();  // what was compared so far
        };
    });
    h->fakes.scan = [&](const fs::path& url, const ProgressCallback&, std::stop_token stop) -> ScanReport {
        // Noted before the wait, so a batch that went on to b.mov after the stop would show up in
        // the list.
        if (url.parent_path() == batchFolder.path()) batchMovies.add(url);
        waitForStop(stop);
        throw CancellationError();
    };
    LumivaneViewModel& vm = *h->vm;
    vm.setReport(reportFor("/m/a.mov"));
    vm.scanVideo("/m/single.mov");
    vm.runBatchFolderScan(batchFolder.path());
    vm.applyLosslessVideoAudioFix();
    vm.applyLosslessGammaFix(true);
    vm.setDiffURLA(fs::path("/m/v3.mov"));
    vm.setDiffURLB(fs::path("/m/v4.mov"));
    vm.runRevisionDiff();
    // Both scans, the loudness fix and the diff wait on one gate, the rewrite on the other.
    // Quitting earlier could miss work that had not begun yet.
    ASSERT_TRUE(eventually([&] { return never.waiting() == 4 && patchGate.waiting() == 1; }));

    // The rewrite ends a moment after the quit began; the quit must wait for it.
    std::jthread finishRewrite([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        patchGate.open();
    });
    const auto quitStart = std::chrono::steady_clock::now();
    h.reset();
    const auto quitTook = std::chrono::steady_clock::now() - quitStart;
    EXPECT_TRUE(patchFinished.load());
    // The clock starts after the 200 ms sleeper was launched, so the bound of 150 ms leaves room
    // for that gap.
    EXPECT_GE(quitTook, std::chrono::milliseconds(150));
    EXPECT_EQ(stoppedWorkers.load(), 4);
    EXPECT_EQ(batchMovies.all(), std::vector<fs::path>{batchFolder / "a.mov"});  // no movie after the quit
}

}  // namespace
}  // namespace lumivane
