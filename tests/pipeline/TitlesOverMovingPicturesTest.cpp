// Typo findings over time, through the whole scan: still titles over moving pictures
// (colour bars scrolling, noise, a photograph panning), as graphics are burnt into real
// footage. The picture under a title changes from one sampled frame to the next, and so
// do the recogniser's misreadings of it; a misspelling in the graphic stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "support/CaptionMovies.h"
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

// Scans `movie` and checks that a title was read and that the words of its typo findings
// are `typos`, in any order.
void expectTypos(const std::filesystem::path& movie, std::vector<std::string> typos) {
    const ScanReport report =
        QCPipelineOrchestrator::runFullScan(movie, test::titlesOnlyScan(), [](const ScanProgress&) {});
    std::string titles;
    for (const auto& t : report.detectedTitles) titles += " \"" + t.text + "\"";
    ASSERT_FALSE(report.detectedTitles.empty()) << "no title read";
    std::vector<std::string> reported;
    for (const auto& issue : report.issues) {
        if (issue.category != QCCategory::titleTypo) continue;
        const auto open = issue.title.find('"'), close = issue.title.rfind('"');
        reported.push_back(issue.title.substr(open + 1, close - open - 1));
    }
    std::sort(reported.begin(), reported.end());
    std::sort(typos.begin(), typos.end());
    EXPECT_EQ(reported, typos) << "titles read:" << titles;
}

TEST(TitlesOverMovingPictures, OnlyMisspellingsInTheGraphicAreReported) {
    const std::vector<Movie> movies = {
        {"bars", "bars", "Spring Collection Preview", {}},
        {"noise", "noise", "Weather Update at Noon", {}},
        {"photo", "coffee.png", "Mountain Rescue Team", {}},
        {"bars_typo", "bars", "Spring Colection Preview", {"Colection"}},
        {"photo_typo", "coffee.png", "Recieve the Annual Report", {"Recieve"}},
    };
    for (const auto& m : movies) {
        SCOPED_TRACE(m.name);
        expectTypos(movieOf(m), m.typos);
    }
}

// A white title without a box fading in and out over scrolling full-strength colour
// bars (their white bar cut off: white letters there are lost to anyone): over the
// yellow, cyan and green bars its letters are barely brighter than their ground and
// stand out by their lack of colour. Read by brightness alone the words over those bars
// lose letters ("Rece", "Reci"), which the spell check takes for typos, and a
// misspelling there goes unread.
TEST(TitlesOverMovingPictures, FadingWhiteTitlesOverColourBarsAreReadWhole) {
    struct Case {
        const char* name;
        int width, height;
        int seconds;  // the title fades in over the first quarter and out over the last
        const char* scroll;  // the bars' move per frame, a share of the width (negative: rightwards)
        const char* title;
        std::vector<std::string> typos;
    };
    const std::vector<Case> cases = {
        {"720p", 1280, 720, 3, "-0.004", "Receive Your Free Download", {}},
        {"720p_typo", 1280, 720, 3, "-0.004", "Recieve Your Free Downlaod", {"Recieve", "Downlaod"}},
        {"1080p", 1920, 1080, 2, "-0.005", "Receive Your Free Download", {}},
        {"1080p_typo", 1920, 1080, 2, "-0.005", "Recieve Your Free Downlaod", {"Recieve", "Downlaod"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight bars a seventh of the picture wide each; the first, white, is cut off.
        const int barsWidth = (c.width * 8 / 7 + 4) / 4 * 4;
        const std::string bars = "pal100bars=size=" + std::to_string(barsWidth) + "x" + std::to_string(c.height) +
                                 ":rate=25:duration=" + std::to_string(c.seconds) + ",crop=" + std::to_string(c.width) + ":" +
                                 std::to_string(c.height) + ":" + std::to_string(barsWidth - c.width) + ":0,scroll=h=" + c.scroll;
        const std::string fade = std::to_string(c.seconds / 4.0);
        const std::string end = std::to_string(c.seconds);
        const std::string alpha = "if(lt(t," + fade + "),t/" + fade + ",if(lt(t," + end + "-" + fade + "),1,(" + end + "-t)/" + fade + "))";
        const auto movie = test::ffmpegFixture(
            std::string("fading_white_bars_") + c.name + ".mp4",
            {"-f", "lavfi", "-i", bars, "-vf",
             "drawtext=fontfile=" + kFont + ":text='" + c.title + "':fontcolor=white:fontsize=" + std::to_string(c.height / 13) +
                 ":alpha='" + alpha + "':x=(w-tw)/2:y=h*0.3",
             "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
        expectTypos(movie, c.typos);
    }
}

}  // namespace
}  // namespace lumivane
