// The view model's creation, its restored settings, persistSettings() and the toasts.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/SettingsStore.h"
#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::ViewModelHarness;

// For tests that need the settings file in place before the view model is built, or that build two
// in turn. The result owns its audition engine through a unique_ptr and is handed over by move, so
// each view model needs a call of its own.
ViewModelDependencies withStandInPlayer() {
    ViewModelDependencies dependencies;
    dependencies.desktop = std::make_shared<test::RecordingDesktop>();
    dependencies.auditionEngine = std::make_unique<test::StandInAuditionEngine>();
    return dependencies;
}

TEST(ViewModelState, FreshInstallStartsAtTheStartValues) {
    ViewModelHarness h;
    // Reading through a const reference keeps the test to const accessors, so no check can change
    // the state that a later one looks at.
    const LumivaneViewModel& vm = *h.vm;
    EXPECT_EQ(vm.config(), ScanConfiguration());
    EXPECT_TRUE(vm.watchFolder()->watchedFolders().empty());
    EXPECT_FALSE(vm.watchFolder()->isActive());
    // Some start values are neither empty nor false: both automatic exports, the inverted phase
    // option below and the two split positions at 0.5. A member left at a plain zero would be
    // caught here.
    EXPECT_TRUE(vm.watchFolder()->autoExportPDF());
    EXPECT_TRUE(vm.watchFolder()->autoExportResolveMarkers());
    EXPECT_TRUE(vm.watchFolder()->slackWebhookURL().empty());

    EXPECT_FALSE(vm.report().has_value());
    EXPECT_TRUE(vm.recentReports().empty());
    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(vm.progress().phase, "Ready");
    EXPECT_EQ(vm.progress().fractionCompleted, 0.0);
    EXPECT_EQ(vm.progress().totalFrames, 0);
    EXPECT_EQ(vm.monitorMode(), WorkspaceMonitorMode::qcInspector);
    EXPECT_FALSE(vm.selectedIssue().has_value());
    EXPECT_FALSE(vm.layerFilter().has_value());
    EXPECT_TRUE(vm.searchQuery().isEmpty());
    EXPECT_EQ(vm.currentTimeSeconds(), 0.0);
    EXPECT_TRUE(vm.currentFrameImage().isNull());
    EXPECT_TRUE(vm.simulatedQuickTimeImage().isNull());
    EXPECT_EQ(vm.gammaSplitPosition(), 0.5);
    EXPECT_EQ(vm.gammaPatchTarget(), GammaPatchTarget::rec709QuickTime);
    EXPECT_FALSE(vm.lastGammaPatchResult().has_value());
    EXPECT_FALSE(vm.isPatchingGamma());
    EXPECT_FALSE(vm.previewBeforeAfterWashout());
    EXPECT_FALSE(vm.isFixingAudio());
    EXPECT_TRUE(vm.fixInvertedPhaseEnabled());
    EXPECT_FALSE(vm.lastAudioFixResult().has_value());
    EXPECT_EQ(vm.activeSafeZoneOverlay(), SafeZonePlatform::none);
    EXPECT_FALSE(vm.diffURLA().has_value());
    EXPECT_FALSE(vm.diffURLB().has_value());
    EXPECT_FALSE(vm.diffReport().has_value());
    EXPECT_FALSE(vm.isDiffing());
    EXPECT_EQ(vm.diffProgress(), 0.0);
    EXPECT_TRUE(vm.diffStatus().isEmpty());
    EXPECT_TRUE(vm.diffFrameA().isNull());
    EXPECT_TRUE(vm.diffHeatmap().isNull());
    EXPECT_EQ(vm.diffSplitPosition(), 0.5);
    EXPECT_FALSE(vm.showDiffHeatmap());
    EXPECT_FALSE(vm.showClientDictionarySheet());
    EXPECT_FALSE(vm.toastMessage().has_value());
    EXPECT_FALSE(vm.errorMessage().has_value());
    EXPECT_FALSE(vm.hasScanTask());
    EXPECT_FALSE(vm.audition()->hasItem());
}

TEST(ViewModelState, SavedSettingsComeBackAndAMissingFolderIsDroppedAtTheNextSave) {
    test::ConfigHome home;
    const fs::path kept = home.scratch() / "Exports";
    const fs::path gone = home.scratch() / "Deleted";
    fs::create_directories(kept);
    SettingsStore::PersistedState saved;
    saved.config.preset = DeliveryPreset::netflix;
    saved.config.agencyName = "Nordlicht Post";
    // The list holds an existing folder twice and a missing one between them, so one restore
    // covers both the duplicate and the vanished path: three entries must come back as one.
    saved.watchedFolderPaths = {kept.string(), gone.string(), kept.string()};
    saved.watchAutoExportResolveMarkers = false;
    saved.watchSlackWebhookURL = "https://hooks.example.invalid/x";
    ASSERT_TRUE(SettingsStore::save(saved));

    {
        LumivaneViewModel vm(withStandInPlayer());
        EXPECT_EQ(vm.config(), saved.config);
        EXPECT_EQ(vm.watchFolder()->watchedFolders(), std::vector<fs::path>{kept});
        // Restored folders are listed but not watched: loading the settings alone must not start
        // the service.
        EXPECT_FALSE(vm.watchFolder()->isActive());
        EXPECT_TRUE(vm.watchFolder()->autoExportPDF());
        EXPECT_FALSE(vm.watchFolder()->autoExportResolveMarkers());
        EXPECT_EQ(vm.watchFolder()->slackWebhookURL(), "https://hooks.example.invalid/x");
        // Changed so that the second view model can show that the monitor mode is not part of the
        // saved settings.
        vm.setMonitorMode(WorkspaceMonitorMode::audioScope);
        vm.persistSettings();
        EXPECT_FALSE(vm.errorMessage().has_value());
    }
    const SettingsStore::PersistedState after = SettingsStore::load();
    // The file held three paths before persistSettings() ran; now it has the one that survived the
    // restore, while the configuration is unchanged.
    EXPECT_EQ(after.watchedFolderPaths, std::vector<std::string>{kept.string()});
    EXPECT_EQ(after.config, saved.config);

    // The next launch: the settings again, everything else at its start value.
    LumivaneViewModel again(withStandInPlayer());
    EXPECT_EQ(again.config(), saved.config);
    EXPECT_EQ(again.monitorMode(), WorkspaceMonitorMode::qcInspector);
    EXPECT_EQ(again.watchFolder()->watchedFolders(), std::vector<fs::path>{kept});
}

// A settings file too large to read: the window starts with the defaults and says so
// once; the file stays as it was until a setting is changed.
TEST(ViewModelState, ASettingsFileLeftUnreadIsSaidAtStart) {
    test::ConfigHome home;
    SettingsStore::PersistedState saved;
    saved.config.agencyName = "Nordlicht Post";
    std::string text = SettingsStore::encode(saved);
    // Blanks bring the encoded settings to one byte over the limit. The file begins with proper
    // settings, so its size is the reason for leaving it unread.
    text.resize(SettingsStore::kMaxFileBytes + 1, ' ');
    const fs::path file = SettingsStore::settingsURL();
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;

    LumivaneViewModel vm(withStandInPlayer());
    // The saved agency name must not show up: an unread file gives the defaults as a whole, not a
    // part of its content.
    EXPECT_EQ(vm.config(), ScanConfiguration());
    ASSERT_TRUE(vm.errorMessage());
    EXPECT_TRUE(vm.errorMessage()->contains("was not read: it is larger than 4 MB")) << vm.errorMessage()->toStdString();
    // The same size as before shows that starting up did not write the defaults over the user's
    // file.
    EXPECT_EQ(fs::file_size(file), text.size());
}

TEST(ViewModelState, ASaveThatFailsSaysSoOnceAndTheAlertStaysUntilDismissed) {
    ViewModelHarness h;
    // The configuration folder's "Lumivane" is a plain file: nothing can be written.
    const fs::path blocker = h.home.path() / "Lumivane";
    fs::create_directories(h.home.path());
    std::ofstream(blocker) << "not a folder";
    QSignalSpy alerts(h.vm.get(), &LumivaneViewModel::errorMessageChanged);
    h.vm->persistSettings();
    // Saves run on the settings writer; their outcome reaches the window through its inbox.
    const auto settled = [&] {
        // The order matters. Waiting for the writer first means its outcome has been handed over
        // by the time events are processed; the other way round it could still be lying in the
        // inbox.
        SettingsStore::waitForBackgroundSaves();
        QCoreApplication::processEvents();
    };
    settled();
    ASSERT_TRUE(test::eventually([&] { return h.vm->errorMessage().has_value(); }));
    const QString alert = *h.vm->errorMessage();
    EXPECT_TRUE(alert.startsWith("Could not save the settings to ")) << alert.toStdString();

    // Save & Apply and the preset menu save, then scan again.
    h.vm->scanVideo("/m/movie.mov");
    // Other error texts are cleared when a scan starts. This one has to outlast both the start and
    // the end of the scan, or the user would never see that the settings were not saved.
    EXPECT_EQ(h.vm->errorMessage(), alert) << "the scan closed the alert at once";
    ASSERT_TRUE(eventually([&] { return !h.vm->isScanning(); }));
    EXPECT_EQ(h.vm->errorMessage(), alert);

    // Typing in a dashboard field saves on every keystroke.
    h.vm->setErrorMessage(std::nullopt);  // dismissed
    // Three more saves fail in the same way, and none may bring the dismissed alert back.
    for (int keystroke = 0; keystroke < 3; ++keystroke) h.vm->persistSettings();
    settled();
    EXPECT_FALSE(h.vm->errorMessage().has_value());
    EXPECT_EQ(alerts.count(), 2);  // raised once, dismissed once

    // Once saving works again, the next failure is told again.
    fs::remove(blocker);
    // This save succeeds, and that is what makes the next failure count as new. Without it the
    // view model would stay silent, as it did for the three keystrokes.
    h.vm->persistSettings();
    settled();
    EXPECT_FALSE(h.vm->errorMessage().has_value());
    // The successful save has turned the path into a folder with content, so a plain remove()
    // would fail here where it was enough for the file above.
    fs::remove_all(blocker);
    std::ofstream(blocker) << "not a folder";
    h.vm->persistSettings();
    settled();
    ASSERT_TRUE(test::eventually([&] { return h.vm->errorMessage().has_value(); }));
    EXPECT_EQ(h.vm->errorMessage(), alert);
}

TEST(ViewModelState, ToastsClearAfterTheirOwnTimeUnlessReplaced) {
    ViewModelHarness h;
    LumivaneViewModel& vm = *h.vm;
    // A, then B: A's timer leaves B alone; B's own timer clears it.
    vm.showToast("A");
    vm.showToast("B");
    // The harness collects the timers instead of running them, so the test decides when and in
    // which order they fire and spends no real time on the 4.5 seconds.
    ASSERT_EQ(h.toasts.started.size(), 2u);
    EXPECT_EQ(h.toasts.started[0].delay, std::chrono::milliseconds(4500));
    // The first timer belongs to "A", which is no longer shown, so firing it must leave "B" in
    // place.
    h.toasts.started[0].fire();
    EXPECT_EQ(vm.toastMessage(), QStringLiteral("B"));
    h.toasts.started[1].fire();
    EXPECT_FALSE(vm.toastMessage().has_value());

    // The same text twice: the first timer clears it.
    vm.showToast("C");
    vm.showToast("C");
    // The log keeps growing, so the two "C" timers are entries 2 and 3. The earlier one clears the
    // toast although a second "C" was shown after it, because the shown text still matches.
    h.toasts.started[2].fire();
    EXPECT_FALSE(vm.toastMessage().has_value());
    // The later timer finds no toast and must do nothing.
    h.toasts.started[3].fire();
    EXPECT_FALSE(vm.toastMessage().has_value());
}

}  // namespace
}  // namespace lumivane
