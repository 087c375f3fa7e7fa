#include <gtest/gtest.h>

#include "LumivaneKit/pipeline/cli/ScanCommand.h"
#include "pipeline/ReportFixtures.h"

namespace lumivane {
namespace {
using test::sampleIssue;
using test::sampleMedia;
using test::sampleReport;

TEST(ScanReportText, PrintsVerdictCountsAndOneLinePerFinding) {
    VideoMediaInfo media = sampleMedia(25.0, "Spot.mov");
    media.colorMetadata.transferFunction = 2;
    AudioHealthSummary audio = AudioHealthSummary::empty();
    audio.hasAudio = true;
    audio.integratedLUFS = -14.04;

    QCIssue critical = sampleIssue(QCSeverity::critical, 0, 0, "Mac QuickTime Gamma Shift Risk (1-2-1)");
    critical.timecode = "00:00:00:00";
    QCIssue info = sampleIssue(QCSeverity::info, 50, 50, "Title");
    info.timecode = "00:00:02:00";
    QCIssue warning = sampleIssue(QCSeverity::warning, 25, 25, "Frozen");
    warning.timecode = "00:00:01:00";
    QCIssue pass = sampleIssue(QCSeverity::pass, 75, 75, "Fine");
    pass.timecode = "00:00:03:00";

    const auto failed = sampleReport(media, {critical, info, warning, pass}, audio);
    EXPECT_EQ(cli::scanReportText(failed),
              "Lumivane Pre-Flight Report: Spot.mov\n"
              "Verdict: ACTION REQUIRED | Issues: 4 | Gamma: 1-2-1 | LUFS: -14.0\n"
              "  [CRITICAL] 00:00:00:00 — Mac QuickTime Gamma Shift Risk (1-2-1)\n"
              "  [WARNING] 00:00:01:00 — Frozen\n"
              "  [INFO] 00:00:02:00 — Title\n"
              "  [PASS] 00:00:03:00 — Fine\n");
    EXPECT_EQ(cli::scanExitCode(failed), 2);

    const auto warned = sampleReport(sampleMedia(25.0, "Spot.mov"), {info, warning});
    EXPECT_EQ(cli::scanReportText(warned),
              "Lumivane Pre-Flight Report: Spot.mov\n"
              "Verdict: WARNINGS | Issues: 2 | Gamma: 1-1-1 | LUFS: -70.0\n"
              "  [WARNING] 00:00:01:00 — Frozen\n"
              "  [INFO] 00:00:02:00 — Title\n");
    EXPECT_EQ(cli::scanExitCode(warned), 0);

    VideoMediaInfo untagged = sampleMedia(25.0, "Clean.mp4");
    untagged.colorMetadata = ColorMetadata{};
    const auto passed = sampleReport(untagged, {});
    EXPECT_EQ(cli::scanReportText(passed),
              "Lumivane Pre-Flight Report: Clean.mp4\n"
              "Verdict: PASSED | Issues: 0 | Gamma: Untagged | LUFS: -70.0\n");
    EXPECT_EQ(cli::scanExitCode(passed), 0);
}

}  // namespace
}  // namespace lumivane
