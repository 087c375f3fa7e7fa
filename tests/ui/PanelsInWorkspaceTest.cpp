// The gamma simulator as the workspace hosts it: a real in-place fix from the pane turns
// the ribbon's gamma state to its pass pill.

#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/ui/GammaSplitScreenSimulatorView.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/PanelParts.h"
#include "LumivaneKit/ui/WorkspaceBars.h"
#include "ui/WorkspaceHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::eventually;

// A generated clip with an unknown transfer tag is copied, scanned through a replaced scan step
// and then repaired by a click in the simulator pane. The scan takes the color tags from the copy
// itself, so the ribbon's state before the click rests on the movie's bytes. Both long steps are
// waited for on view-model state, and settle() follows before the widgets are read.
TEST(PanelsInWorkspace, RealInPlaceFixTurnsTheRibbonToGammaOk) {
    test::TempDir folder;
    const fs::path fixture = test::ffmpegFixture(
        "panel_gamma_121.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-color_primaries", "bt709",
                                "-color_trc", "unknown", "-colorspace", "bt709", "-movflags", "+write_colr"});
    const fs::path movie = folder / "Spot.mov";
    // The fix writes into the movie it is given, so it works on a copy and leaves the fixture as
    // ffmpeg made it.
    fs::copy_file(fixture, movie);

    test::WorkspaceHarness h([](ViewModelEngines& e) {
        e.invalidateFrames = nullptr;  // the program's own engines for everything but the scan
        e.extractFrame = nullptr;
        e.patchColorTags = nullptr;
        e.restoreColorTags = nullptr;
        e.simulateWashout = nullptr;
    });
    // Only the duration is made up here. The tags are read from the file as 1-2-1, since an
    // unknown transfer is stored as 2, and that is what brings up the fix button.
    h.model.fakes.scan = [](const fs::path& url, const ProgressCallback&, std::stop_token) {
        ScanReport report = test::reportFor(url, {}, {.durationSeconds = 1.0});
        report.mediaInfo.colorMetadata = QuickTimeAtomPatcher::inspectColorMetadata(url);
        return report;
    };
    h.vm().scanVideo(movie);
    ASSERT_TRUE(eventually([&] { return h.vm().report() && !h.vm().isScanning(); }));
    h.vm().setMonitorMode(WorkspaceMonitorMode::gammaSimulator);
    test::settle();
    TopStatusRibbon* ribbon = h.view->topStatusRibbon();
    EXPECT_TRUE(ribbon->gammaFixButton()->isVisible());
    EXPECT_FALSE(ribbon->gammaOkPill()->isVisible());

    auto* pane = qobject_cast<GammaSplitScreenSimulatorView*>(h.view->modeStack()->currentWidget());
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->findChild<LVButton*>(QStringLiteral("fixButton")), Qt::LeftButton);
    // A result alone is not enough: the wait also needs the patching flag to drop, so the ribbon
    // is not read halfway through the repair.
    ASSERT_TRUE(eventually([&] { return h.vm().lastGammaPatchResult().has_value() && !h.vm().isPatchingGamma(); }));
    ASSERT_FALSE(h.vm().errorMessage().has_value()) << h.vm().errorMessage()->toStdString();
    test::settle();

    EXPECT_TRUE(pane->findChild<panel::ElidedLabel*>(QStringLiteral("gammaResultDetail"))
                    ->text()
                    .startsWith(QStringLiteral("Updated in-place: ")));
    EXPECT_TRUE(ribbon->gammaOkPill()->isVisible());
    EXPECT_FALSE(ribbon->gammaFixButton()->isVisible());
    EXPECT_EQ(ribbon->gammaOkPill()->text(), QString::fromUtf8("Gamma OK · 1-1-1"));
}

}  // namespace
}  // namespace lumivane
