// Typo findings over time, through the whole scan: still titles over moving pictures
// (colour bars scrolling, noise, a photograph panning), as graphics are burnt into real
// footage. The picture under a title changes from one sampled frame to the next, and so
// do the recogniser's misreadings of it; a misspelling in the graphic stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "support/TestSupport.h"
#include "support/TextCorpus.h"

namespace lumivane {
namespace {

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A 4-second 960x540 movie: `ground` (a lavfi source or a photograph) under `title`.
struct Movie {
    const char* name;
    const char* ground;  // "bars", "noise" or a data picture's file name, panned
    const char* title;
    std::vector<std::string> typos;  // the words a scan reports
};

std::filesystem::path movieOf(const Movie& m) {
    const std::string ground = m.ground;
    std::string text = std::string("drawtext=fontfile=") + kFont + ":text='" + m.title + "':fontcolor=white:";
    std::vector<std::string> args;
    if (ground == "bars") {
        args = {"-f", "lavfi", "-i", "smptehdbars=size=960x540:rate=25:duration=4,scroll=h=0.004", "-vf",
                text + "fontsize=44:box=1:boxcolor=black@0.6:boxborderw=10:x=(w-tw)/2:y=h-120"};
    } else if (ground == "noise") {
        args = {"-f", "lavfi", "-i", "color=c=0x506070:size=960x540:rate=25:duration=4,noise=alls=30:allf=t+u", "-vf",
                text + "fontsize=48:borderw=2:bordercolor=black:x=60:y=80", "-crf", "30"};
    } else {
        const auto picture = test::testPictureDir() / ground;
        if (!std::filesystem::exists(picture)) throw std::runtime_error("missing test picture " + picture.string());
        args = {"-loop", "1", "-i", picture.string(), "-vf",
                "scale=1650:-2,crop=960:540:x='t*90':y=(ih-540)/2," + text + "fontsize=40:x=60:y=420", "-t", "4", "-r", "25"};
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
    return test::ffmpegFixture(std::string("moving_") + m.name + ".mp4", args);
}

TEST(TitlesOverMovingPictures, OnlyMisspellingsInTheGraphicAreReported) {
    const std::vector<Movie> movies = {
        {"bars", "bars", "Spring Collection Preview", {}},
        {"noise", "noise", "Weather Update at Noon", {}},
        {"photo", "coffee.png", "Mountain Rescue Team", {}},
        {"bars_typo", "bars", "Spring Colection Preview", {"Colection"}},
        {"photo_typo", "coffee.png", "Recieve the Annual Report", {"Recieve"}},
    };
    // Only what reads titles: the rest of the scan has tests of its own.
    ScanConfiguration config;
    config.enableWatermarkScan = false;
    config.enablePrivacyRadar = false;
    config.enableSafeZoneCheck = false;
    config.enableDuplicateBRoll = false;
    config.enableLipSync = false;
    for (const auto& m : movies) {
        SCOPED_TRACE(m.name);
        const ScanReport report = QCPipelineOrchestrator::runFullScan(movieOf(m), config, [](const ScanProgress&) {});
        std::string titles;
        for (const auto& t : report.detectedTitles) titles += " \"" + t.text + "\"";
        ASSERT_FALSE(report.detectedTitles.empty()) << "no title read";
        std::vector<std::string> typos;
        for (const auto& issue : report.issues) {
            if (issue.category != QCCategory::titleTypo) continue;
            const auto open = issue.title.find('"'), close = issue.title.rfind('"');
            typos.push_back(issue.title.substr(open + 1, close - open - 1));
        }
        EXPECT_EQ(typos, m.typos) << "titles read:" << titles;
    }
}

}  // namespace
}  // namespace lumivane
