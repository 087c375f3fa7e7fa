// The frame monitor with the real playback engine on the null audio output: live picture,
// pills and regions while playing, and frame steps that count from where playback stopped.

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/FFmpegAuditionEngine.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/QCFrameMonitor.h"
#include "LumivaneKit/ui/QCMonitorPicture.h"
#include "state/AuditionEngineFixtures.h"
#include "state/ViewModelHarness.h"
#include "ui/WorkspaceFixtures.h"

using namespace lumivane;
using test::eventually;

namespace {

/// A view model whose audition plays `movie` for real (no sound device: the null output
/// keeps time) while scans and frame decodes are stand-ins.
struct PlayingHarness {
    test::ConfigHome home;
    test::StandInEngines fakes;
    std::unique_ptr<LumivaneViewModel> vm;

    PlayingHarness(const std::filesystem::path& movie, std::vector<QCIssue> issues) {
        // The lambda is stored and called after the constructor's arguments are gone, so it keeps
        // its own copy of the issues. The reported 3 s at 25 fps set the numbers the tests use:
        // one frame is 0.04 s and a step stops at 3.0.
        fakes.scan = [issues](const std::filesystem::path& url, const ProgressCallback&, std::stop_token) {
            return test::workspaceReport(url, issues, {.durationSeconds = 3, .frameRate = 25, .width = 320, .height = 180});
        };
        ViewModelDependencies dependencies;
        dependencies.engines = fakes.engines();
        dependencies.runFileDialog = [](const FileDialogRequest&) { return std::optional<std::filesystem::path>(); };
        // The callback is dropped, so no toast is taken down by a timer while a test runs.
        dependencies.toastTimer = [](std::chrono::milliseconds, std::function<void()>) {};
        dependencies.desktop = std::make_shared<test::RecordingDesktop>();
        AuditionEngineOptions options;  // no output: the null output on the steady clock
        options.videoThreads = 2;
        dependencies.auditionEngine = std::make_unique<FFmpegAuditionEngine>(std::move(options));
        vm = std::make_unique<LumivaneViewModel>(std::move(dependencies));
        // The scan finishes later, not in this constructor. A test must wait for the report before
        // it reads anything that depends on it.
        vm->scanVideo(movie);
    }
};

}  // namespace

TEST(FrameMonitorPlayer, PlayingShowsTheLivePictureAndAStepCountsFromTheStop) {
    const std::filesystem::path movie = test::numberedMovieWithTone();
    PlayingHarness h(movie, {test::findingAt(0.2)});
    AuditionPlayerController& player = *h.vm->audition();
    // Two independent things have to arrive: the report from the scan and the duration from the
    // playback engine. The limit is 2.9 rather than 3 because a container's duration need not be
    // exactly 3 s.
    ASSERT_TRUE(eventually([&] { return h.vm->report().has_value() && player.knownDuration() > 2.9; }));

    QCFrameMonitor monitor(*h.vm, player);
    monitor.resize(900, 600);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    h.vm->setActiveSafeZoneOverlay(SafeZonePlatform::youtubeLandscape);
    EXPECT_EQ(monitor.safeZonePicker()->currentText(), QStringLiteral("YouTube UI (16:9)"));

    // A negative start value shows whether the pause handler ran: without a call, the later check
    // against 0.5 fails.
    double stoppedAt = -1;
    // The handler already installed moves the view model's playhead when playback pauses. It is
    // kept and called from the wrapper below; replacing it outright would leave the step counting
    // from an older time.
    const std::function<void(double)> moveThePlayhead = player.onDidPause;
    player.onDidPause = [&](double seconds) {
        stoppedAt = seconds;
        moveThePlayhead(seconds);
    };

    QTest::mouseClick(monitor.playPauseButton(), Qt::LeftButton);
    ASSERT_TRUE(player.isPlaying());
    EXPECT_EQ(monitor.playPauseButton()->iconName(), std::optional<QString>(QStringLiteral("pause.fill")));
    // Waiting past 0.6 s leaves a margin over the 0.5 s checked after the stop, and asking for a
    // current frame makes sure there is a decoded picture to draw.
    ASSERT_TRUE(eventually([&] { return h.vm->currentTimeSeconds() > 0.6 && player.player()->currentFrame(); }));

    // While playing: the live picture fitted by the report's size, regions without labels.
    const workspace::MonitorScene live = monitor.picture()->scene();
    EXPECT_EQ(live.picture, workspace::MonitorScene::Picture::live);
    EXPECT_TRUE(live.showsPills);
    EXPECT_DOUBLE_EQ(live.regionFillOpacity, 0.2);
    // An assertion, because the label loop below would pass without checking anything if the list
    // were empty.
    ASSERT_EQ(live.regions.size(), 3u);
    for (const workspace::MonitorRegion& region : live.regions) EXPECT_FALSE(region.label.has_value());
    EXPECT_FALSE(live.box.has_value());
    const QImage grab = monitor.picture()->grab().toImage();
    // One pixel in the middle column, a quarter of the way down. Black or grey has equal red and
    // blue, so the 40-step gap can't come from an empty background.
    const QColor middle = grab.pixelColor(grab.width() / 2, grab.height() / 4);
    EXPECT_GT(middle.blue(), middle.red() + 40) << "the movie's dark blue picture is drawn while playing";

    // The step button is pressed while playback runs, so this one click has to pause first and
    // then move ten frames from the pause position.
    QTest::mouseClick(monitor.stepButton(10), Qt::LeftButton);
    EXPECT_FALSE(player.isPlaying());
    ASSERT_GT(stoppedAt, 0.5) << "playback stopped where it had got to";
    // Ten frames at 25 fps are 0.4 s, so a stop at 0.64 gives 1.04, while a stop at 2.8 would be
    // held at the end, 3.0. The expectation uses the time passed to the pause handler, since the
    // last time read during playback may be older.
    EXPECT_NEAR(h.vm->currentTimeSeconds(), std::min(stoppedAt + 10 / 25.0, 3.0), 1e-9);
    EXPECT_EQ(monitor.playPauseButton()->iconName(), std::optional<QString>(QStringLiteral("play.fill")));

    // Paused again: the still picture with labelled regions.
    const workspace::MonitorScene still = monitor.picture()->scene();
    EXPECT_EQ(still.picture, workspace::MonitorScene::Picture::still);
    EXPECT_FALSE(still.showsPills);
    ASSERT_EQ(still.regions.size(), 3u);
    EXPECT_TRUE(still.regions[0].label.has_value());

    // A step while paused counts from the playhead.
    const double before = h.vm->currentTimeSeconds();
    // One frame back is 0.04 s, for example from 1.04 to 1.00. Playback is already paused, so no
    // new pause position is involved.
    QTest::mouseClick(monitor.stepButton(-1), Qt::LeftButton);
    EXPECT_NEAR(h.vm->currentTimeSeconds(), before - 1 / 25.0, 1e-9);
    // The wrapper refers to locals that are destroyed before the monitor and the harness. Putting
    // the first handler back keeps a pause during teardown from reaching them.
    player.onDidPause = moveThePlayhead;
}

TEST(FrameMonitorPlayer, TransportButtonsDriveTheAuditionAndTheMonoFoldDown) {
    const std::filesystem::path movie = test::numberedMovieWithTone();
    test::FindingSpec phase;
    phase.category = QCCategory::audioPhase;
    phase.start = 1.0;
    phase.end = 1.4;
    // The title is checked again below as part of the audition's range label.
    phase.title = "Phase Inverted";
    PlayingHarness h(movie, {test::makeFinding(phase)});
    AuditionPlayerController& player = *h.vm->audition();
    ASSERT_TRUE(eventually([&] { return h.vm->report().has_value() && player.knownDuration() > 2.9; }));
    QCFrameMonitor monitor(*h.vm, player);
    monitor.resize(900, 600);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));

    EXPECT_EQ(monitor.monoButton()->text(), QStringLiteral("iPhone Mono"));
    // The mode is switched before playback starts, so the audition that follows begins with the
    // fold-down already on.
    QTest::mouseClick(monitor.monoButton(), Qt::LeftButton);
    EXPECT_TRUE(player.isMonoSpeakerMode());
    EXPECT_EQ(monitor.monoButton()->text(), QStringLiteral("iPhone Mono ON"));
    EXPECT_EQ(monitor.monoButton()->tint(), std::optional<QColor>(LVTheme::warning()));

    // Audition of the selected finding: the range label is the first pill, the mono pill follows.
    QTest::mouseClick(monitor.auditionButton(), Qt::LeftButton);
    ASSERT_TRUE(player.isPlaying());
    // Nothing in the test selects a finding, so the label also shows that the only finding in the
    // report is the one auditioned.
    EXPECT_EQ(player.auditionRangeLabel(), std::optional<QString>(QString::fromUtf8("±2s · Phase Inverted")));
    EXPECT_TRUE(monitor.picture()->scene().showsPills);

    // The ordinary play/pause button also stops an audition started by the audition button.
    QTest::mouseClick(monitor.playPauseButton(), Qt::LeftButton);
    EXPECT_FALSE(player.isPlaying());
    QTest::mouseClick(monitor.monoButton(), Qt::LeftButton);
    EXPECT_FALSE(player.isMonoSpeakerMode());
    EXPECT_EQ(monitor.monoButton()->tint(), std::optional<QColor>(LVTheme::elevated()));

    // The safe-zone picker writes the overlay straight into the view model.
    QComboBox* picker = monitor.safeZonePicker();
    ASSERT_EQ(picker->count(), 7);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Auto (Match Aspect)"));
    picker->setCurrentIndex(6);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends the signal itself to stand for a pick from the list.
    emit picker->activated(6);
    EXPECT_EQ(h.vm->activeSafeZoneOverlay(), SafeZonePlatform::broadcastTitleSafe);
    // The frame arrives asynchronously. The regions are counted only once there is a picture to
    // lay them over.
    ASSERT_TRUE(eventually([&] { return !h.vm->currentFrameImage().isNull(); }));
    EXPECT_EQ(monitor.picture()->scene().regions.size(), 4u);
    // The choice shows whole in the 165 pt box, or ends in an ellipsis; never cut mid-letter.
    auto* shown = qobject_cast<LVPopUpPicker*>(picker);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(picker->width(), 165);
    const QString text = shown->shownText();
    EXPECT_TRUE(text == picker->currentText() || text.endsWith(QChar(0x2026))) << text.toStdString();
    // At 90 wide the chosen text can no longer fit, which forces the shortened form; at 165 either
    // form was accepted.
    picker->setFixedWidth(90);
    EXPECT_TRUE(shown->shownText().endsWith(QChar(0x2026))) << shown->shownText().toStdString();
    // The shortened text is measured in the picker's own font and has to be narrower than the
    // whole box, not merely end in an ellipsis.
    EXPECT_LT(picker->fontMetrics().horizontalAdvance(shown->shownText()), 90);
}
