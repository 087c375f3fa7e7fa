// What the view model does for the watch-folder dashboard: Inspect of a job's report.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "state/ViewModelHarness.h"

namespace lumivane::test {
namespace {

namespace fs = std::filesystem;

// The window is first given six traces of another movie: a report with an issue, a loaded player,
// a playhead at 4 s, a selected issue, a gamma patch result and a monitor mode other than the
// inspector. The expectations below take them up one for one, so a trace added here needs its own
// check there.
TEST(ViewModelWatchFolder, InspectingAQuietReportStartsAtZeroWithNothingOfTheWindowsMovieLeft) {
    ViewModelHarness h;
    const fs::path windowMovie = h.home.scratch().path() / "window.mov";
    const fs::path watched = h.home.scratch().path() / "watched.mov";
    std::ofstream(windowMovie) << "window";
    std::ofstream(watched) << "watched";
    h.vm->setReport(reportFor(windowMovie, {finding(QCCategory::flashFrame, 4.0)}));
    h.vm->audition()->load(windowMovie, 10);
    h.vm->setCurrentTimeSeconds(4.0);
    h.vm->setSelectedIssue(h.vm->report()->issues.front());
    GammaPatchResult fix;
    fix.outputURL = windowMovie;
    h.vm->setLastGammaPatchResult(fix);
    h.vm->setMonitorMode(WorkspaceMonitorMode::gammaSimulator);

    const ScanReport quiet = reportFor(watched);
    h.vm->inspectReport(quiet);
    EXPECT_EQ(h.vm->report(), std::optional<ScanReport>(quiet));
    EXPECT_EQ(h.vm->monitorMode(), WorkspaceMonitorMode::qcInspector);
    EXPECT_FALSE(h.vm->lastGammaPatchResult().has_value()) << "Undo would write the window movie's tags";
    EXPECT_FALSE(h.vm->selectedIssue().has_value());
    EXPECT_EQ(h.vm->audition()->currentURL(), std::optional<fs::path>(watched));
    // Polled, unlike the checks above, which have to hold as soon as inspectReport() returns: the
    // playhead may come back to zero a little later.
    EXPECT_TRUE(eventually([&] { return h.vm->currentTimeSeconds() == 0.0; }));
}

TEST(ViewModelWatchFolder, InspectingARenderDropsTheCachedFramesOfItsFileFirst) {
    // Declared before the harness, whose engines keep a reference to it, so that it is destroyed
    // after them.
    Calls<std::string> calls;
    ViewModelHarness h([&](ViewModelEngines& e) {
        // Both engines write to the same list, which is what makes their order relative to each
        // other visible; two separate counters could not show it.
        e.invalidateFrames = [&](const std::optional<fs::path>& url) {
            calls.add("drop " + url.value_or(fs::path()).string());
        };
        e.extractFrame = [&](const fs::path& url, double, bool) {
            calls.add("decode " + url.string());
            return solidImage(100);
        };
    });
    // The same render inspected again after a new version was saved under its name.
    for (int version = 1; version <= 2; ++version) {
        h.vm->inspectReport(reportFor("/exports/Spot.mov"));
        // Waiting for the picture keeps the first decode ahead of the second round's drop in the
        // list.
        ASSERT_TRUE(eventually([&] { return h.vm->currentFrameRef() != nullptr; }));
    }
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"drop /exports/Spot.mov", "decode /exports/Spot.mov",
                                                     "drop /exports/Spot.mov", "decode /exports/Spot.mov"}));
}

}  // namespace
}  // namespace lumivane::test
