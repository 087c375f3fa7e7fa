// Typos in captions shown back to back at one place (burnt-in subtitles, chained lower
// thirds), through the whole scan. The frames sampled just before and after a caption
// read the captions next to it, at the same place: that says nothing about how this
// caption is spelt, so a caption on screen so briefly that it is sampled once is taken as
// read there, and a misspelling in it is reported as it would be alone. A frame that alone
// read a word in question is read once more, on a smaller page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "support/CaptionMovies.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const std::string kLiberationRegular = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

struct Chain {
    const char* name;
    const char* ground;  // see test::CaptionMovie
    const char* style;
    std::vector<test::TimedCaption> captions;
    std::vector<std::string> typos;  // the words a scan reports, in order: every misspelling, each read
                                     // right on at least one sampled frame
    int width = 640, height = 360, crf = 23;
    bool lowerLeft = false;
};

// Five captions from `start` on: spelt right, misspelt for `first` seconds, spelt
// right, misspelt for `second` seconds in the other font, spelt right. Those spelt right
// last 0.9 s, so that the frames sampled round each misspelt caption read them.
std::vector<test::TimedCaption> chain(const std::vector<std::string>& texts, double start, double first, double second,
                                      const std::string& font, const std::string& otherFont) {
    const double lengths[] = {0.9, first, 0.9, second, 0.9};
    std::vector<test::TimedCaption> out;
    double t = start;
    for (std::size_t i = 0; i < 5; ++i) {
        out.push_back({texts.at(i), t, t + lengths[i], i == 3 ? otherFont : font});
        t += lengths[i];
    }
    return out;
}

TEST(ChainedCaptions, EveryMisspellingIsReportedAndNoneInvented) {
    const std::vector<Chain> chains = {
        {"bars", "bars", "box",
         chain({"Quarterly Sales Review", "Project Managment Team", "Annual Budget Meeting", "Please Recieve Our Thanks",
                "Thanks for Watching"},
               0.3, 1.0, 1.4, kDejaVu, kLiberation),
         {"Managment", "Recieve"}},
        {"noise", "noise", "outline",
         chain({"Regional Office Tour", "Definately Worth Watching", "Customer Service Desk", "Seperate Entrance Ahead",
                "Morning News Update"},
               0.5, 1.4, 2.0, kLiberation, kDejaVu),
         {"Definately", "Seperate"}},
        {"photo", "coffee.png", "box",
         chain({"Welcome to the Studio", "Please Recieve Our Thanks", "Regional Office Tour", "Local Goverment Office",
                "Thanks for Watching"},
               0.2, 1.0, 2.0, kDejaVu, kLiberation),
         {"Recieve", "Goverment"}},
        // On the one frame sampled in the last misspelt caption its first word is read as
        // "Unt"; the frame read again on a smaller page reads it whole. "Untill" itself is
        // read right on no frame.
        {"photo, a word misread once", "rocket.jpg", "",
         test::chainedCaptions({"Science Fair Winners", "See You Tommorow Morning", "Spring Concert Series",
                                "The Begining of Summer", "Station Platform Two", "Untill Next Season",
                                "Mountain Rescue Volunteers"},
                               0.65, 1.0, kLiberationRegular),
         {"Tommorow", "Begining"}, 854, 480, 28, true},
    };
    // Only what reads titles: the rest of the scan has tests of its own.
    const ScanConfiguration config = test::titlesOnlyScan();
    for (const auto& c : chains) {
        SCOPED_TRACE(c.name);
        test::CaptionMovie movie;
        movie.ground = c.ground;
        movie.style = c.style;
        movie.width = c.width;
        movie.height = c.height;
        movie.crf = c.crf;
        movie.lowerLeft = c.lowerLeft;
        movie.captions = c.captions;
        movie.seconds = c.captions.back().end + 0.4;
        const auto path = test::ffmpegFixture(std::string("chained_") + c.name + ".mp4", test::captionMovieArgs(movie));
        const ScanReport report = QCPipelineOrchestrator::runFullScan(path, config, [](const ScanProgress&) {});
        std::string titles;
        for (const auto& t : report.detectedTitles) titles += " \"" + t.text + "\"";
        std::vector<std::string> typos;
        for (const auto& issue : report.issues) {
            if (issue.category != QCCategory::titleTypo) continue;
            const auto open = issue.title.find('"'), close = issue.title.rfind('"');
            typos.push_back(issue.title.substr(open + 1, close - open - 1));
        }
        EXPECT_EQ(typos, c.typos) << "titles read:" << titles;
    }
}

}  // namespace
}  // namespace lumivane
