// Selection and playhead: the pane and overlay a finding opens, seeks and their frame
// decodes, frame steps and auditions.

#include <gtest/gtest.h>

#include <filesystem>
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

/// Puts the movie into the audition player and lets its load finish.
void loadPlayer(ViewModelHarness& h, const fs::path& movie, double duration) {
    // The open is finished by hand, so the order matters: load first, then finishOpen with the
    // same duration, then the seeks. The settle at the end runs the event loop, so that queued
    // notifications arrive before the test looks at the player.
    h.vm->audition()->load(movie, duration, true);
    h.player->finishOpen(duration);
    h.player->completeSeeks();
    test::settle();
}

// Seeks during a running decode must not queue one by one. The gate keeps the decode for 1.0 s
// busy while ten more seeks arrive, and only the last of them may be decoded afterwards.
TEST(ViewModelPlayhead, TenSeeksDuringOneHeldDecodeCauseOneMoreDecodeForTheTenth) {
    test::Gate firstDecode;
    test::Calls<double> decoded;
    ViewModelHarness h([&](ViewModelEngines& e) {
        e.extractFrame = [&](const fs::path&, double seconds, bool exact) {
            EXPECT_TRUE(exact);
            decoded.add(seconds);
            // The call is recorded before it is counted, so the first decode sees 1 and waits at
            // the gate; the next sees 2 and runs straight through.
            if (decoded.count() == 1) firstDecode.wait();
            // The colour carries the time: 11.0 s gives the value 110, so a pixel tells which seek
            // a frame belongs to. The product fits a byte up to 25.5 s.
            return test::solidImage(static_cast<std::uint8_t>(seconds * 10));
        };
    });
    h.vm->setReport(reportFor("/m/a.mov", {}, {.durationSeconds = 20.0}));
    h.vm->seek(1.0);
    // The first decode must already be inside the gate. Otherwise a later seek could replace 1.0
    // before its decode began, and the recorded list would differ.
    ASSERT_TRUE(eventually([&] { return firstDecode.waiting() == 1; }));
    // The targets run from 2.0 to 11.0, all inside the 20 s movie, so no clamping takes part.
    for (int i = 1; i <= 10; ++i) h.vm->seek(1.0 + i);
    EXPECT_EQ(h.vm->currentTimeSeconds(), 11.0);  // the playhead moves at once
    firstDecode.open();
    // The count rises before the decode returns its image, so the count alone would end the wait
    // too early. The pixel shows that the frame for 11.0 s has also reached the view model.
    ASSERT_TRUE(eventually([&] { return decoded.count() == 2 && h.vm->currentFrameRef() && h.vm->currentFrameRef()->pixels[0] == 110; }));
    // Leaves time for a surplus decode to show up before the exact list is compared.
    test::settle();
    EXPECT_EQ(decoded.all(), (std::vector<double>{1.0, 11.0}));
    EXPECT_FALSE(h.vm->currentFrameImage().isNull());
    EXPECT_EQ(h.vm->currentFrameImage().width(), 8);
    EXPECT_EQ(h.vm->simulatedQuickTimeRef(), h.vm->currentFrameRef());
}

TEST(ViewModelPlayhead, SeeksClampAndStepWithoutAReportNothingHappens) {
    ViewModelHarness h;
    // The three calls need a report. Without one the playhead stays at 0, the player gets no seek
    // and no time is kept for later.
    h.vm->seek(4.0);
    h.vm->stepFrames(3);
    h.vm->auditionSelectedOrCurrentIssue();
    EXPECT_EQ(h.vm->currentTimeSeconds(), 0.0);
    EXPECT_TRUE(h.player->seeks.empty());
    EXPECT_FALSE(h.vm->audition()->pendingSeekTime().has_value());

    // A frame rate of 0 would make the length of a frame a division by zero; the steps below show
    // that it counts as 1 fps.
    h.vm->setReport(reportFor("/m/a.mov", {}, {.durationSeconds = 20.0, .frameRate = 0.0}));
    struct Row {
        const char* name;
        std::function<void()> act;
        double playhead;
    };
    // The rows share one view model and run in order. The step rows seek to their own start first,
    // and the last row leaves the playhead at 0.0, which the pending-time check after the loop
    // relies on.
    const std::vector<Row> rows = {
        {"before the start", [&] { h.vm->seek(-3.0); }, 0.0},
        {"past the end", [&] { h.vm->seek(25.0); }, 20.0},
        {"one frame at 0 fps is one second", [&] {
             h.vm->seek(5.0);
             h.vm->stepFrames(1);
         }, 6.0},
        {"one frame back at 0 stays at 0", [&] {
             // One step back from 0 would be -1.0 s; the clamp brings it to 0.0.
             h.vm->seek(0.0);
             h.vm->stepFrames(-1);
         }, 0.0},
    };
    for (const Row& row : rows) {
        row.act();
        EXPECT_EQ(h.vm->currentTimeSeconds(), row.playhead) << row.name;
    }
    // The player has no movie yet: it keeps the time for the one it will load.
    EXPECT_EQ(h.vm->audition()->pendingSeekTime(), 0.0);
    // A newer seek replaces the kept time instead of adding to it.
    h.vm->seek(7.5);
    EXPECT_EQ(h.vm->audition()->pendingSeekTime(), 7.5);
}

TEST(ViewModelPlayhead, EverySelectedCategoryOpensItsPane) {
    ViewModelHarness h;
    h.vm->setReport(reportFor("/m/a.mov"));
    for (const QCCategory category : QCCategory::allCases()) {
        // No category opens the diff pane, so starting there shows that the selection itself
        // switched the pane, even when two neighbouring categories share one.
        h.vm->setMonitorMode(WorkspaceMonitorMode::revisionDiff);
        h.vm->selectIssue(finding(category, 3.0, category.rawValue()));
        // The gamma category is tested before the layer because it has a pane of its own, whatever
        // its layer is.
        const WorkspaceMonitorMode expected = category == QCCategory::gammaShift ? WorkspaceMonitorMode::gammaSimulator
                                              : category.layer() == QCLayer::audio ? WorkspaceMonitorMode::audioScope
                                                                                   : WorkspaceMonitorMode::qcInspector;
        EXPECT_EQ(h.vm->monitorMode(), expected) << category.rawValue();
        EXPECT_EQ(h.vm->selectedIssue()->title, category.rawValue());
        EXPECT_EQ(h.vm->currentTimeSeconds(), 3.0);
    }
}

TEST(ViewModelPlayhead, SafeZoneFindingsSetTheOverlay) {
    struct Row {
        const char* name;
        SafeZonePlatform configured;
        std::int64_t width, height;
        QCCategory category;
        SafeZonePlatform overlay;
    };
    // Only a height greater than the width counts as tall, so the square movie gets the landscape
    // overlay.
    const std::vector<Row> rows = {
        {"auto on a tall movie", SafeZonePlatform::autoDetect, 1080, 1920, QCCategory::safeZoneCollision,
         SafeZonePlatform::tiktok},
        {"auto on a wide movie", SafeZonePlatform::autoDetect, 1920, 1080, QCCategory::safeZoneCollision,
         SafeZonePlatform::youtubeLandscape},
        {"auto on a square movie", SafeZonePlatform::autoDetect, 1080, 1080, QCCategory::safeZoneCollision,
         SafeZonePlatform::youtubeLandscape},
        {"off", SafeZonePlatform::none, 1080, 1920, QCCategory::safeZoneCollision, SafeZonePlatform::none},
        {"another category leaves it", SafeZonePlatform::autoDetect, 1080, 1920, QCCategory::titleTypo,
         SafeZonePlatform::broadcastTitleSafe},
    };
    for (const Row& row : rows) {
        // A new harness for each row keeps the overlay and settings of the row before out of it.
        ViewModelHarness h;
        ScanConfiguration config = h.vm->config();
        config.safeZonePlatform = row.configured;
        h.vm->setConfig(config);
        // No safe-zone row expects this starting value, so those rows prove a change, and the
        // title row proves that the overlay was left alone.
        h.vm->setActiveSafeZoneOverlay(SafeZonePlatform::broadcastTitleSafe);
        h.vm->setReport(reportFor("/m/a.mov", {}, {.width = row.width, .height = row.height}));
        h.vm->selectIssue(finding(row.category, 1.0));
        EXPECT_EQ(h.vm->activeSafeZoneOverlay(), row.overlay) << row.name;
    }
}

TEST(ViewModelPlayhead, SelectingWithoutAReportStillSelectsAndSwitches) {
    ViewModelHarness h;
    h.vm->selectIssue(finding(QCCategory::lipSync, 4.0, "Drift"));
    EXPECT_EQ(h.vm->selectedIssue()->title, "Drift");
    EXPECT_EQ(h.vm->monitorMode(), WorkspaceMonitorMode::audioScope);
    // The finding starts at 4.0 s, but seeking needs a report, so the playhead stays at 0.
    EXPECT_EQ(h.vm->currentTimeSeconds(), 0.0);
}

TEST(ViewModelPlayhead, AuditionLabelsPanesAndMono) {
    ViewModelHarness h;
    const QCIssue phase = finding(QCCategory::audioPhase, 6.0, "Mono Phase Cancellation");
    const QCIssue flash = finding(QCCategory::flashFrame, 8.0, "Flash");
    h.vm->setReport(reportFor("/m/a.mov", {phase, flash}, {.durationSeconds = 20.0}));
    // With the movie loaded, an audition's seek goes to the engine, where the rows can read it,
    // instead of being kept as a pending time.
    loadPlayer(h, "/m/a.mov", 20.0);
    AuditionPlayerController& player = *h.vm->audition();

    struct Row {
        const char* name;
        WorkspaceMonitorMode modeBefore;
        std::optional<QCIssue> given;
        std::optional<QCIssue> selectedBefore;
        QString label;
        double from;
        WorkspaceMonitorMode modeAfter;
        bool mono;
    };
    // An audition starts two seconds before its centre: 5.0 gives 3.0 for the playhead, 8.0 gives
    // 6.0 for the flash and 6.0 gives 4.0 for the phase finding. A given finding wins over the
    // selected one. The order of the rows matters, since the last one expects the mono mode that
    // the phase row switched on.
    const std::vector<Row> rows = {
        {"nothing given or selected: around the playhead", WorkspaceMonitorMode::gammaSimulator, std::nullopt,
         std::nullopt, QStringLiteral("±2s Preview"), 3.0, WorkspaceMonitorMode::gammaSimulator, false},
        {"the selected finding, from the diff pane", WorkspaceMonitorMode::revisionDiff, std::nullopt, flash,
         QStringLiteral("±2s · Flash"), 6.0, WorkspaceMonitorMode::qcInspector, false},
        {"a given phase finding, from the watch pane", WorkspaceMonitorMode::watchFolder, phase, flash,
         QStringLiteral("±2s · Mono Phase Cancellation"), 4.0, WorkspaceMonitorMode::qcInspector, true},
        {"from the audio scope the pane stays and mono stays on", WorkspaceMonitorMode::audioScope, flash,
         std::nullopt, QStringLiteral("±2s · Flash"), 6.0, WorkspaceMonitorMode::audioScope, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ends the audition of the row before. Mono is deliberately not reset here, because the
        // last row checks that it stays on.
        player.pause(false);
        h.vm->setMonitorMode(row.modeBefore);
        h.vm->setSelectedIssue(row.selectedBefore);
        // 5.0 differs from all the expected start times, so an audition that moved the playhead
        // would be noticed below.
        h.vm->setCurrentTimeSeconds(5.0);
        h.vm->auditionSelectedOrCurrentIssue(row.given);
        EXPECT_EQ(player.auditionRangeLabel(), row.label);
        // Calling back() on an empty list is undefined, so the test must stop here if no seek was
        // made.
        ASSERT_FALSE(h.player->seeks.empty());
        // The seeks of all rows pile up in one list; only the newest belongs to this row.
        EXPECT_EQ(h.player->seeks.back().target, row.from);
        EXPECT_EQ(h.vm->monitorMode(), row.modeAfter);
        EXPECT_EQ(player.isMonoSpeakerMode(), row.mono);
        EXPECT_EQ(h.vm->currentTimeSeconds(), 5.0);  // an audition does not move the playhead
        // The first row has no finding to compare. In the others the given finding, if there is
        // one, must have become the selection.
        if (row.given || row.selectedBefore) {
            EXPECT_EQ(h.vm->selectedIssue()->id, (row.given ? *row.given : *row.selectedBefore).id);
        }
    }
}

TEST(ViewModelPlayhead, WashoutSimulationFollowsTheTagsAndThePreviewSwitch) {
    ViewModelHarness h([](ViewModelEngines& e) { e.simulateWashout = nullptr; });  // the real simulation
    ScanReport report = reportFor("/m/a.mov");
    report.mediaInfo.colorMetadata = test::tags(1, 1, 1);
    h.vm->setReport(report);
    h.vm->seek(1.0);
    ASSERT_TRUE(eventually([&] { return h.vm->simulatedQuickTimeRef() != nullptr; }));
    EXPECT_EQ(h.vm->simulatedQuickTimeRef(), h.vm->currentFrameRef());

    h.vm->setPreviewBeforeAfterWashout(true);
    h.vm->seek(2.0);
    // While no simulation is applied, both refs name the same image, so a different ref means that
    // a separate simulated image has arrived.
    ASSERT_TRUE(eventually([&] { return h.vm->simulatedQuickTimeRef() != h.vm->currentFrameRef(); }));
    // The decoded frame is a solid 100, so comparing one pixel is enough.
    EXPECT_GT(h.vm->simulatedQuickTimeRef()->pixels[0], h.vm->currentFrameRef()->pixels[0]);  // lifted
}

}  // namespace
}  // namespace lumivane
