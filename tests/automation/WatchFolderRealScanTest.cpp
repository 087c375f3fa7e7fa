// The service with the real scan pipeline and the real one-second samples: a render that
// is still being written gets no job, a finished one gets its certificate and marker
// file, and a file that is no movie fails once and waits for a change. Quitting stops a
// running scan at once, wherever it is.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "automation/AutomationHarness.h"
#include "state/ConfigHome.h"
#include "support/StandInAuditionEngine.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::eventually;
using test::writeFile;

/// A small movie without colour tags: its scan has exactly one finding, the
/// missing-tags warning.
fs::path untaggedMovie() {
    return test::ffmpegFixture(
        "watch-untagged.mov",
        {"-f", "lavfi", "-i",
         "color=c=0x336699:size=160x90:rate=25:duration=2,drawbox=x='10+t*40':y=30:w=20:h=20:color=white:t=fill",
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

TEST(WatchFolderRealScan, GrowingRenderWaitsAndFinishedRenderDeliversWhileGarbageFailsUntilTouched) {
    const std::string movie = test::readFileBytes(untaggedMovie());
    ASSERT_GT(movie.size(), 1000u);
    test::TempDir scratch;
    const fs::path folder = scratch / "Exports";
    fs::create_directories(folder);
    writeFile(folder / "Seeded.mov", movie);

    WatchFolderServiceDependencies deps;
    deps.notifications = std::make_shared<test::RecordingNotifications>();
    WatchFolderService service(deps);
    service.addFolder(folder);
    service.startAll([] { return ScanConfiguration(); });

    // The render is written in eight pieces over about four seconds; a file that is
    // no movie appears at the same time.
    const auto growthStart = Clock::now();
    writeFile(folder / "garbage.mov", std::string(4096, '\x5A'));
    {
        std::ofstream render(folder / "Spot_v3.final.mov", std::ios::binary);
        const std::size_t piece = movie.size() / 8 + 1;
        for (std::size_t offset = 0; offset < movie.size(); offset += piece) {
            render.write(movie.data() + offset, static_cast<std::streamsize>(std::min(piece, movie.size() - offset)));
            render.flush();
            QTest::qWait(500);
            const auto* job = [&]() -> const WatchFolderJob* {
                for (const auto& j : service.jobs()) {
                    if (j.fileURL.filename() == "Spot_v3.final.mov") return &j;
                }
                return nullptr;
            }();
            EXPECT_EQ(job, nullptr) << "a job while the render still grows";
        }
    }
    const auto growthEnd = Clock::now();
    EXPECT_GE(growthEnd - growthStart, std::chrono::milliseconds(3900));

    const auto jobFor = [&](const std::string& name) -> const WatchFolderJob* {
        for (const auto& j : service.jobs()) {
            if (j.fileURL.filename() == name) return &j;
        }
        return nullptr;
    };
    // Five equal samples a second apart, then the scan: no job for about six seconds.
    QTest::qWait(4500);
    EXPECT_EQ(jobFor("Spot_v3.final.mov"), nullptr) << "the job comes about six seconds after the last write";
    ASSERT_TRUE(eventually([&] { return jobFor("Spot_v3.final.mov") != nullptr; }, 15000));
    const auto jobMade = Clock::now();
    EXPECT_LE(jobMade - growthEnd, std::chrono::milliseconds(9000));

    // The garbage file failed by now, once.
    ASSERT_TRUE(eventually([&] { return jobFor("garbage.mov") && jobFor("garbage.mov")->completedAt; }, 15000));
    const std::string error = jobFor("garbage.mov")->errorMessage.value_or("");
    EXPECT_TRUE(error.ends_with(" \xE2\x80\x94 will check again when the file changes.")) << error;
    test::touchForward(folder / "garbage.mov", 10);

    ASSERT_TRUE(eventually([&] { return jobFor("Spot_v3.final.mov")->completedAt.has_value(); }, 60000));
    const WatchFolderJob& done = *jobFor("Spot_v3.final.mov");
    ASSERT_TRUE(done.report) << done.errorMessage.value_or("");
    EXPECT_EQ(done.report->issues.size(), 1u);
    const fs::path qc = folder / "_Lumivane_QC";
    EXPECT_EQ(done.pdfExportedURL, qc / "Spot_v3.final_QC_Certificate.pdf");
    const auto text = test::runCommand({"pdftotext", (qc / "Spot_v3.final_QC_Certificate.pdf").string(), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("1 WARNINGS"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Spot_v3.final.mov"), std::string::npos) << text.output;
    const std::string csv = test::readFileBytes(qc / "Spot_v3.final_Resolve_Markers.csv");
    EXPECT_TRUE(csv.ends_with("\r\n"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), std::count(csv.begin(), csv.end(), '\r'));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << "the header and the one finding";

    // Touched, the garbage file is tried once more and fails again.
    ASSERT_TRUE(eventually(
        [&] {
            std::size_t failed = 0;
            for (const auto& j : service.jobs()) failed += j.fileURL.filename() == "garbage.mov" && j.errorMessage;
            return failed == 2;
        },
        20000));
    ASSERT_TRUE(eventually([&] { return service.inFlightPaths().empty(); }, 10000));
    EXPECT_EQ(service.jobs().size(), 3u) << "the seeded movie was never scanned";
    EXPECT_EQ(jobFor("Seeded.mov"), nullptr);
}

/// A 30-second 720p movie with a title and a caption on every frame and a tone under it:
/// its scan decodes for about a second and then recognises text for several.
fs::path titledMovie() {
    const std::string font = "fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    return test::ffmpegFixture(
        "watch-titled-30s.mov",
        {"-f", "lavfi", "-i",
         "testsrc2=size=1280x720:rate=10:duration=30,drawtext=" + font +
             ":text='Spring Campaign Briefing %{n}':fontsize=60:fontcolor=white:box=1:boxcolor=black@0.6:x=80:y=140,"
             "drawtext=" + font + ":text='Interview with the regional director':fontsize=44:fontcolor=yellow:x=80:y=560",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30", "-c:v", "libx264", "-preset",
         "veryfast", "-threads", "12", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

/// How long a quit may take. A stop waits for the pieces of work under way (a frame's
/// pixel preparation, a face search), which the address sanitizer makes several times
/// slower; the scan that ran on without the stop took over 13 s in a normal build.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kQuitBoundSeconds = 15.0;
#else
constexpr double kQuitBoundSeconds = 3.0;
#endif

TEST(WatchFolderRealScan, QuittingStopsARunningScanWithinASecondOrSoWhereverItIs) {
    const std::string movie = test::readFileBytes(titledMovie());
    ASSERT_GT(movie.size(), 100000u);
    struct Moment {
        const char* name;
        bool (*reached)(const ScanProgress&);
    };
    const Moment moments[] = {
        {"while the frames are decoded",
         [](const ScanProgress& p) { return p.phase.starts_with("Hardware scanning video frames"); }},
        {"while text is recognised", [](const ScanProgress& p) { return p.phase.starts_with("Neural Engine OCR"); }},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        test::ConfigHome home;
        std::atomic<bool> reached{false};
        std::atomic<bool> madeAReport{false};
        ViewModelDependencies deps;
        deps.auditionEngine = std::make_unique<test::StandInAuditionEngine>();
        deps.watchFolder.notifications = std::make_shared<test::RecordingNotifications>();
        deps.watchFolder.sampleInterval = std::chrono::milliseconds(50);
        // The program's own scan, only watched on its way.
        deps.watchFolder.runFullScan = [&](const fs::path& file, const ScanConfiguration& config, std::stop_token stop) {
            const ProgressCallback watch = [&](const ScanProgress& p) {
                if (moment.reached(p)) reached = true;
            };
            ScanReport report = QCPipelineOrchestrator::runFullScan(file, config, watch, std::move(stop));
            madeAReport = true;
            return report;
        };
        auto vm = std::make_unique<LumivaneViewModel>(std::move(deps));
        const fs::path folder = home.scratch() / "Exports";
        fs::create_directories(folder);
        vm->watchFolder()->stableSecondsRequired = 2;
        vm->watchFolder()->addFolder(folder);
        vm->watchFolder()->startAll([] { return ScanConfiguration(); });
        writeFile(folder / "Spot_v7.mov", movie);
        ASSERT_TRUE(eventually([&] { return reached.load(); }, 60000));

        const auto quit = Clock::now();
        vm.reset();  // what closing the window does
        const auto took = std::chrono::duration<double>(Clock::now() - quit).count();
        EXPECT_LT(took, kQuitBoundSeconds) << "quitting waited " << took << " s for the watch folder's scan";
        EXPECT_FALSE(madeAReport) << "a stopped scan made a report";
    }
}

}  // namespace
}  // namespace lumivane
