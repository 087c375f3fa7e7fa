/*
 * Runs the executable with `--scan` on small movies generated by ffmpeg and compares the printed
 * report and the exit code. A scan that completes ends with 0 when the verdict is PASSED or
 * WARNINGS and with 2 when it is ACTION REQUIRED, while 1 means the scan itself failed. The
 * fixtures share one picture and differ in colour tags or audio, so a changed verdict can be
 * traced to that one difference. The last test covers how `--scan` behaves next to other switches
 * and without a path.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include <regex>

#include "LumivaneProcess.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {
namespace fs = std::filesystem;

// A small square moving over a plain field: cheap to scan, and nothing in it to report.
const std::vector<std::string> kVideo = {
    "-f", "lavfi", "-i",
    "color=c=0x336699:size=160x90:rate=25:duration=2,drawbox=x='10+t*40':y=30:w=20:h=20:color=white:t=fill"};
// Shared by the movies that have a picture, so that codec and pixel format never account for a
// difference between their reports.
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};

// Concatenates the argument groups in order. Order matters to ffmpeg: inputs have to come before
// the codec and output options that apply to the result.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

/// 1-1-1 tagged, no audio: nothing to report.
fs::path cleanMovie() {
    // The file name is part of the expected result, since the report's first line repeats it.
    return test::ffmpegFixture("scan-clean-111.mp4",
                               join({kVideo, kH264,
                                     {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                                      "-movflags", "+write_colr"}}));
}

/// No colour tags at all: the missing-tags warning only.
fs::path untaggedMovie() { return test::ffmpegFixture("scan-untagged.mp4", join({kVideo, kH264})); }

/// Tagged 1-2-1: the critical gamma-shift finding.
fs::path gammaShiftMovie() {
    // An unknown transfer is stored as code 2, which makes the triplet 1-2-1 while primaries and
    // matrix stay at 1.
    return test::ffmpegFixture("scan-121.mov",
                               join({kVideo, kH264,
                                     {"-color_primaries", "bt709", "-color_trc", "unknown", "-colorspace", "bt709",
                                      "-movflags", "+write_colr"}}));
}

// What one scan printed and how it ended. The output holds standard error as well as standard
// output, which is why failure messages can be checked through it.
struct ScanRun {
    int exitCode;
    std::string output;
};

// The movie is passed as the argument right after the switch, which is where the program looks for
// its path.
ScanRun scan(const fs::path& movie) {
    const auto result = test::runCommand({test::lumivaneExecutable().string(), "--scan", movie.string()});
    return {result.exitCode, result.output};
}

// Compares whole outputs, so an additional finding or a stray log line fails the test too. These
// movies have no audio, and their loudness is reported as -70.0.
TEST(ScanCommand, VerdictLinesAndExitCodes) {
    {
        const ScanRun run = scan(cleanMovie());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output,
                  "Lumivane Pre-Flight Report: scan-clean-111.mp4\n"
                  "Verdict: PASSED | Issues: 0 | Gamma: 1-1-1 | LUFS: -70.0\n");
    }
    {
        const ScanRun run = scan(untaggedMovie());
        // A warning alone does not change the exit code: a script sees 0 here just as for a clean
        // movie.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output,
                  "Lumivane Pre-Flight Report: scan-untagged.mp4\n"
                  "Verdict: WARNINGS | Issues: 1 | Gamma: Untagged | LUFS: -70.0\n"
                  "  [WARNING] 00:00:00:00 — Missing QuickTime NCLC Color Tags\n");
    }
    {
        const ScanRun run = scan(gammaShiftMovie());
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output,
                  "Lumivane Pre-Flight Report: scan-121.mov\n"
                  "Verdict: ACTION REQUIRED | Issues: 1 | Gamma: 1-2-1 | LUFS: -70.0\n"
                  "  [CRITICAL] 00:00:00:00 — Mac QuickTime Gamma Shift Risk (1-2-1)\n");
    }
}

// The exact loudness and the findings are left open here. The test pins the line format and that
// verdict and exit code agree.
TEST(ScanCommand, MovieWithAudioPrintsItsLoudnessAndAConsistentExitCode) {
    const fs::path movie = test::ffmpegFixture(
        "scan-with-audio.mp4",
        join({kVideo, {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2"}, kH264,
              {"-ac", "2", "-c:a", "aac", "-shortest", "-color_primaries", "bt709", "-color_trc", "bt709",
               "-colorspace", "bt709", "-movflags", "+write_colr"}}));
    const ScanRun run = scan(movie);
    std::smatch m;
    // Has to be an ASSERT because the groups are read below: group 1 is the verdict and group 2
    // the loudness. The match ends with the verdict line's newline, so the suffix starts at the
    // first finding.
    ASSERT_TRUE(std::regex_search(run.output, m,
                                  std::regex("\nVerdict: (PASSED|WARNINGS|ACTION REQUIRED) \\| Issues: \\d+ \\| "
                                             "Gamma: 1-1-1 \\| LUFS: (-?\\d+\\.\\d)\n")))
        << run.output;
    // -70.0 is what movies without audio report, so seeing it here would mean the tone was not
    // measured.
    EXPECT_NE(m[2].str(), "-70.0");
    EXPECT_EQ(run.exitCode, m[1] == "ACTION REQUIRED" ? 2 : 0) << run.output;
    // Every finding line has the fixed shape.
    const std::string findings = m.suffix();
    // The trailing `*` also accepts a report with no findings. The separator before the frames may
    // be a colon or a semicolon.
    EXPECT_TRUE(std::regex_match(findings, std::regex("(  \\[(CRITICAL|WARNING|INFO|PASS)\\] "
                                                      "\\d\\d:\\d\\d:\\d\\d[:;]\\d\\d — [^\n]+\n)*")))
        << findings;
}

TEST(ScanCommand, FailuresGoToStandardErrorWithExitCodeOne) {
    test::TempDir dir;
    const fs::path audioOnly = test::ffmpegFixture(
        "x.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:a", "aac"});
    // The file can be read and holds a valid audio stream, so the failure comes from the missing
    // picture and not from opening it.
    const ScanRun run = scan(audioOnly);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "Scan failed: No video track found in x.m4a.\n");

    // Nothing of it reaches standard output.
    const auto stdoutOnly = test::runCommand(
        {"sh", "-c", "exec \"$0\" --scan \"$1\" 2>/dev/null", test::lumivaneExecutable().string(), audioOnly.string()});
    // With standard error discarded the exit code is still 1, so a caller that reads only standard
    // output can still detect the failure.
    EXPECT_EQ(stdoutOnly.exitCode, 1);
    EXPECT_EQ(stdoutOnly.output, "");

    const ScanRun missing = scan(dir / "absent.mov");
    EXPECT_EQ(missing.exitCode, 1);
    // Only the prefix and the single line are fixed, because the rest of the text depends on the
    // reason.
    EXPECT_EQ(missing.output.rfind("Scan failed: ", 0), 0u) << missing.output;
    EXPECT_EQ(std::count(missing.output.begin(), missing.output.end(), '\n'), 1);
}

TEST(ScanCommand, ArgumentOrderDecidesWhatRuns) {
    const std::string exe = test::lumivaneExecutable().string();
    const std::string movie = gammaShiftMovie().string();
    const std::string report = "Lumivane Pre-Flight Report: ";
    // Without a path the switch is ignored and the desktop application starts: here with
    // no display to open its window on, so it says so and ends.
    {
        // `--scan` is the last argument here, so no path follows it.
        const test::SplitRun alone = test::runLumivane(
            {"--capture-screenshots", "shots", "--scan"},
            test::environmentWith({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", std::nullopt}}));
        EXPECT_EQ(alone.out, "");
        EXPECT_EQ(alone.exitCode, 1) << alone.err;
        EXPECT_EQ(alone.err.rfind("lumivane: the desktop application cannot open its window", 0), 0u) << alone.err;
    }
    // The self-test is looked for first, wherever it stands: its banner comes first (the
    // run is stopped there; its scratch folder, if made yet, goes with it).
    {
        test::TempDir temp;
        // Two lines are enough to tell which mode started: a scan would have begun with the report
        // line instead.
        const std::string banner = test::firstLinesThenStop(
            {"--scan", movie, "--self-test"}, 2, test::environmentWith({{"TMPDIR", temp.path().string()}}));
        EXPECT_EQ(banner,
                  "==================================================\n"
                  "  Lumivane macOS End-to-End Self-Test\n");
    }
    // Only the first occurrence counts; whatever follows it is the path.
    auto twice = test::runCommand({exe, "--scan", movie, "--scan", cleanMovie().string()});
    // Exit 2 belongs to the first movie, tagged 1-2-1. Had the second one been scanned, the code
    // would be 0.
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_EQ(twice.output.rfind(report + "scan-121.mov\n", 0), 0u) << twice.output;
    auto switchAsPath = test::runCommand({exe, "--scan", "--scan", movie});
    // The second `--scan` is taken as the path, so the real movie after it is never looked at and
    // opening a file named "--scan" fails.
    EXPECT_EQ(switchAsPath.exitCode, 1);
    EXPECT_EQ(switchAsPath.output.rfind("Scan failed: ", 0), 0u) << switchAsPath.output;
}

}  // namespace
}  // namespace lumivane
