#include <dirent.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <optional>
#include <stop_token>
#include <set>
#include <string>
#include <thread>

#include "LumivaneKit/platform/concurrency/ParallelBands.h"
#include "LumivaneKit/platform/ocr/LineConfidence.h"
#include "LumivaneKit/platform/ocr/OcrImageOps.h"
#include "LumivaneKit/platform/ocr/RecognitionStop.h"
#include "LumivaneKit/platform/ocr/TesseractEngine.h"
#include "LumivaneKit/platform/ocr/TextRecognizer.h"
#include "support/TestSupport.h"
#include "support/TextCorpus.h"
#include "support/TextFrames.h"

namespace lumivane::ocr {
namespace {

using test::Backdrop;
using test::DrawnText;
using test::FrameSpec;
using test::Rgba;

const OcrTextLine* findLine(const std::vector<OcrTextLine>& lines, const std::string& text) {
    for (const auto& line : lines) {
        if (line.text == text) return &line;
    }
    return nullptr;
}

std::string describe(const std::vector<OcrTextLine>& lines) {
    std::string s;
    for (const auto& l : lines) s += "  [" + std::to_string(l.confidence) + "] " + l.text + "\n";
    return s;
}

struct ReadCase {
    const char* name;
    FrameSpec frame;
    std::string expected;
};

// Text as it is put on video: white titles over pictures, boxed lower thirds of both
// polarities, dark text on a light picture, several fonts and sizes.
std::vector<ReadCase> readCases() {
    const Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1}, dark{0.08, 0.08, 0.1, 0.85}, paper{0.96, 0.96, 0.94, 0.95};
    std::vector<ReadCase> cases;
    cases.push_back({"white title on gradient", {640, 360, Backdrop::gradient, {}, 1, {{"Quarterly Results", 40, 60, 30, "DejaVu Sans", white}}}, "Quarterly Results"});
    cases.push_back({"white bold serif on busy picture", {640, 360, Backdrop::busy, {}, 3, {{"BREAKING NEWS", 40, 40, 32, "DejaVu Serif", white, true}}}, "BREAKING NEWS"});
    cases.push_back({"white on dark lower-third box", {640, 360, Backdrop::busy, {}, 5, {{"Welcome to the annual report", 40, 285, 22, "DejaVu Sans", white, false, dark}}}, "Welcome to the annual report"});
    cases.push_back({"dark on light lower-third box", {640, 360, Backdrop::gradient, {}, 1, {{"Senior Producer", 60, 270, 24, "DejaVu Sans Condensed", black, false, paper}}}, "Senior Producer"});
    cases.push_back({"dark text on light flat picture", {640, 360, Backdrop::flat, {0.85, 0.9, 0.95, 1}, 1, {{"Chapter Two", 200, 150, 36, "DejaVu Serif", {0.1, 0.1, 0.3, 1}}}}, "Chapter Two"});
    cases.push_back({"small mono caption", {640, 360, Backdrop::gradient, {}, 1, {{"support@example.com", 30, 320, 16, "DejaVu Sans Mono", white}}}, "support@example.com"});
    return cases;
}

TEST(OcrTextRecognizer, ReadsTitlesOverPicturesAndBoxedLowerThirds) {
    for (const auto& c : readCases()) {
        SCOPED_TRACE(c.name);
        const RgbImage image = test::renderTextFrame(c.frame);
        const auto lines = recognizeText(image, false);
        const OcrTextLine* line = findLine(lines, c.expected);
        ASSERT_NE(line, nullptr) << "read:\n" << describe(lines);
        EXPECT_GE(line->confidence, 0.45f);
        EXPECT_LE(line->confidence, 1.0f);
        // The box is picture-relative with a top-left origin and covers the drawn ink.
        const auto ink = test::measureText(c.frame.texts[0]);
        EXPECT_NEAR(line->x, ink.x / c.frame.width, 0.02);
        EXPECT_NEAR(line->y, ink.y / c.frame.height, 0.03);
        EXPECT_NEAR(line->width, ink.width / c.frame.width, 0.04);
        EXPECT_NEAR(line->height, ink.height / c.frame.height, 0.03);
    }
}

TEST(OcrTextRecognizer, SurvivesH264Encoding) {
    FrameSpec spec{640, 360, Backdrop::busy, {}, 9, {{"Annual Gala 2024", 60, 80, 28, "DejaVu Sans", {1, 1, 1, 1}, true}}};
    test::TempDir dir;
    const auto movie = test::writeH264Movie({test::renderTextFrame(spec)}, 25, dir / "title.mp4", 28);
    const auto frames = test::decodeMovieFrames(movie, 640, 360);
    ASSERT_EQ(frames.size(), 1u);
    const auto lines = recognizeText(frames[0], false);
    EXPECT_NE(findLine(lines, "Annual Gala 2024"), nullptr) << describe(lines);
}

TEST(OcrTextRecognizer, ReadsACaptionFarSmallerThanTheTitleAboveIt) {
    // The engine sizes a page's rows from its blobs: a 24 px caption under a 96 px title
    // was taken for noise and went unread as a whole.
    const Rgba white{1, 1, 1, 1};
    FrameSpec spec{1280, 720, Backdrop::flat, {0.04, 0.04, 0.05, 1}, 1,
                   {{"Spring Collection 2025", 77, 86, 96, "Liberation Serif", white},
                    {"Coming Soon to Theatres", 77, 418, 24, "DejaVu Sans Condensed", white, true}}};
    test::TempDir dir;
    const auto movie = test::writeH264Movie({test::renderTextFrame(spec)}, 25, dir / "caption.mp4", 23);
    const auto frames = test::decodeMovieFrames(movie, 1280, 720);
    ASSERT_EQ(frames.size(), 1u);
    const auto lines = recognizeText(frames[0], false);
    for (const char* expected : {"Spring Collection 2025", "Coming Soon to Theatres"}) {
        const OcrTextLine* line = findLine(lines, expected);
        ASSERT_NE(line, nullptr) << expected << " not read; read:\n" << describe(lines);
        EXPECT_GE(line->confidence, 0.45f) << expected;
    }
}

// A lower third in a dark translucent box over a bright, slowly changing picture. Next
// to the box the picture can be the ground the polarity is taken from, so that parts of
// the box turn into ink round white letters: the name went unread, or "nmore, CEO" and
// "Goi nmore, CEO" came out as titles, from one frame to the next.
TEST(OcrTextRecognizer, ReadsABoxedLowerThirdWhateverThePictureAroundTheBox) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    ASSERT_TRUE(std::filesystem::exists(font)) << font;
    const std::vector<int> picked{506, 528, 572, 660, 682};
    std::string select;
    for (int n : picked) select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(n) + ")";
    test::TempDir dir;
    const auto raw = dir / "frames.rgb";
    const auto result = test::runCommand(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "color=c=black:s=160x90:r=25:d=28,format=gbrp,"
         "geq=r='128+100*sin(2*PI*(X/160+T/23))':g='128+100*sin(2*PI*(Y/90+T/17)+X/60)':"
         "b='128+100*cos(2*PI*((X+Y)/250+T/29))',select='" + select + "',scale=1280:720:flags=bicubic,"
         "drawtext=fontfile=" + font + ":text='Rafeal Dunmore, CEO':fontcolor=white:fontsize=40:x=80:y=560:"
         "box=1:boxcolor=black@0.8:boxborderw=16",
         "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string bytes = test::readFileBytes(raw);
    const std::size_t frameBytes = 1280u * 720u * 3u;
    ASSERT_EQ(bytes.size(), picked.size() * frameBytes);
    for (std::size_t i = 0; i < picked.size(); ++i) {
        RgbImage frame(1280, 720);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * frameBytes), frameBytes, frame.pixels.begin());
        const auto lines = recognizeText(frame, false);
        const OcrTextLine* name = findLine(lines, "Rafeal Dunmore, CEO");
        ASSERT_NE(name, nullptr) << "frame " << picked[i] << " read:\n" << describe(lines);
        EXPECT_GE(name->confidence, kReadAsTextConfidence) << "frame " << picked[i];
        for (const auto& line : lines) {
            if (&line == name) continue;
            EXPECT_LT(line.confidence, kReadAsTextConfidence) << "frame " << picked[i] << ": " << line.text;
        }
    }
}

// A boxed line over colour bars whose box corners the wide polarity window turns into
// dark patches glued to the letters: "@@ pen 7 Days a Week" came out as a sure
// "pen 7 Days a Week", or the corners as letters of their own ("MOpen 7 Days a Week 1"),
// and the whole reading of the narrow page was thrown away.
TEST(OcrTextRecognizer, ReadsTheFirstLetterNextToTheCornerOfABox) {
    const Rgba white{1, 1, 1, 1}, darkBox{0.05, 0.05, 0.07, 0.85};
    for (double left : {76.8, 90.0, 100.0}) {
        FrameSpec spec{1280, 720, Backdrop::colourBars, {}, 1,
                       {{"Open 7 Days a Week", left, 86.4, 32, "Liberation Serif", white, false, darkBox},
                        {"Half Time Score 2-1", 76.8, 417.6, 40, "DejaVu Sans Condensed", white, true, darkBox}}};
        const RgbImage picture = test::renderTextFrame(spec);
        const auto decoded = test::throughH264({picture, picture}, 23);
        const auto lines = recognizeText(decoded.at(0), false);
        for (const char* expected : {"Open 7 Days a Week", "Half Time Score 2-1"}) {
            const OcrTextLine* line = findLine(lines, expected);
            ASSERT_NE(line, nullptr) << expected << " at x " << left << " not read; read:\n" << describe(lines);
            EXPECT_GE(line->confidence, kReadAsTextConfidence) << expected;
        }
    }
}

// White titles in a translucent black box that hugs the letters, centred across colour
// bars: left of the middle the bars round the box are brighter than the box, so the wide
// polarity window took the box for dark text and left the letters as holes in it
// ("Filmed on location in Norway" came out as "in Norway").
TEST(OcrTextRecognizer, ReadsTitlesInABoxThatHugsTheLetters) {
    const Rgba white{1, 1, 1, 1}, translucentBlack{0, 0, 0, 0.6};
    struct Title {
        const char* text;
        const char* font;
        double size, top;
    };
    const std::vector<std::vector<Title>> pictures{
        {{"Filmed on location in Norway", "DejaVu Sans", 36, 216}, {"Mountain Rescue Team", "Liberation Sans", 64, 600}},
        {{"Live from the Studio", "Liberation Sans", 40, 216}, {"Quarterly Results Spring Campaign", "DejaVu Sans", 48, 600}},
        {{"Coming Soon to Theatres", "DejaVu Sans Condensed", 44, 216}, {"Director of Photography", "DejaVu Sans", 56, 600}},
        {{"Ostrel Studio Spring Campaign", "DejaVu Sans", 48, 600}},
    };
    std::vector<RgbImage> images;
    for (const auto& titles : pictures) {
        FrameSpec spec{1280, 720, Backdrop::colourBars, {}, 1, {}};
        for (const Title& t : titles) {
            DrawnText drawn(t.text, 0, t.top, t.size, t.font, white, true, translucentBlack);
            drawn.boxPadding = 0;
            const test::PixelBox ink = test::measureText(drawn);
            drawn.x = (spec.width - ink.width) / 2 - ink.x;
            spec.texts.push_back(drawn);
        }
        images.push_back(test::renderTextFrame(spec));
    }
    const auto decoded = test::throughH264(images, 23);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto lines = recognizeText(decoded.at(i), false);
        for (const Title& t : pictures[i]) {
            const OcrTextLine* line = findLine(lines, t.text);
            EXPECT_NE(line, nullptr) << t.text << " not read; read:\n" << describe(lines);
            if (line) {
                EXPECT_GE(line->confidence, kReadAsTextConfidence) << t.text;
            }
        }
    }
}

TEST(OcrTextRecognizer, ReadsTitlesOverPhotographsWherePictureDetailTouchesThem) {
    // Among these: small serif text with the rim of a saucer through the end of its
    // first word and a highlight of the cup just above its last.
    std::vector<test::CorpusFrame> frames;
    for (auto& f : test::clearTextCorpus(false)) {
        if (f.group == "text on photo H.264") frames.push_back(std::move(f));
    }
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& frame : frames) {
        const auto lines = recognizeText(frame.image, false);
        for (const auto& text : frame.lines) {
            const OcrTextLine* line = findLine(lines, text);
            EXPECT_NE(line, nullptr) << text << " not read on " << frame.name << "; read:\n" << describe(lines);
            if (line) {
                EXPECT_GE(line->confidence, kReadAsTextConfidence) << text;
            }
        }
    }
}

TEST(OcrTextRecognizer, ReadsTheWholeTitleAndNothingOfTheBarsItsBoxCrosses) {
    // A burnt-in title in a translucent box over a moving test pattern, taken as the
    // scanner takes it: every seventh frame of the first seven seconds, H.264 at 1080p,
    // scaled down to 1280 wide. On the frames read here the part of the box over the
    // bright bars was once read as dark blocks and only the words over the dark bars
    // came out ("pring Campaign"), or the sliver of a bar between the box and the next
    // bar was read as a first letter ("lOstrel").
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    ASSERT_TRUE(std::filesystem::exists(font)) << font;
    test::TempDir dir;
    const auto movie = dir / "title.mp4";
    const auto raw = dir / "title.rgb";
    const std::string title = "drawtext=fontfile=" + font +
                              ":text='Ostrel Studio Spring Campaign':fontsize=72:fontcolor=white:box=1:"
                              "boxcolor=black@0.6:x=(w-tw)/2:y=h-180";
    auto made = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=1920x1080:rate=25:duration=7", "-vf", "select='not(mod(n\\,7))'," + title,
                                  "-fps_mode", "passthrough", "-c:v", "libx264", "-threads", std::to_string(test::kFixtureEncoderThreads), "-preset", "veryfast", "-pix_fmt",
                                  "yuv420p", movie.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto decoded = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", movie.string(), "-fps_mode",
                                     "passthrough", "-vf",
                                     "select='eq(n\\,1)+eq(n\\,3)+eq(n\\,10)+eq(n\\,13)',scale=1280:720:flags=area",
                                     "-f", "rawvideo", "-pix_fmt",
                                     "rgb24", raw.string()});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    const std::string bytes = test::readFileBytes(raw);
    RgbImage frame(1280, 720);
    const std::size_t read[] = {1, 3, 10, 13};
    ASSERT_EQ(bytes.size(), std::size(read) * frame.pixels.size());
    for (std::size_t k = 0; k < std::size(read); ++k) {
        const std::size_t i = read[k];
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * frame.pixels.size()), frame.pixels.size(),
                    frame.pixels.begin());
        const auto lines = recognizeText(frame, false);
        const bool whole = std::any_of(lines.begin(), lines.end(), [](const OcrTextLine& line) {
            return line.confidence >= kReadAsTextConfidence && line.text.starts_with("Ostrel Studio Spring Campaign");
        });
        EXPECT_TRUE(whole) << "frame " << 7 * i << "; read:\n" << describe(lines);
    }
}

TEST(OcrTextRecognizer, DropsTextBelowTheMinimumHeightAndReadsNothingFromEmptyPictures) {
    // 4.5 px letters on a 360-line picture are below 0.015 of the height.
    FrameSpec tiny{640, 360, Backdrop::flat, {0.9, 0.9, 0.9, 1}, 1, {{"tiny footnote text line", 20, 20, 4, "DejaVu Sans", {0, 0, 0, 1}}}};
    const auto tinyLines = recognizeText(test::renderTextFrame(tiny), false);
    EXPECT_TRUE(tinyLines.empty()) << describe(tinyLines);
    FrameSpec blank{640, 360, Backdrop::gradient, {}, 1, {}};
    const auto blankLines = recognizeText(test::renderTextFrame(blank), false);
    EXPECT_TRUE(blankLines.empty()) << describe(blankLines);
    EXPECT_TRUE(recognizeText(RgbImage{}, false).empty());
    RgbImage truncated(64, 64);
    truncated.pixels.resize(10);
    EXPECT_TRUE(recognizeText(truncated, false).empty());
}

TEST(OcrTextRecognizer, EnginesAreReusedAcrossCallsAndWorkers) {
    FrameSpec spec{640, 360, Backdrop::gradient, {}, 1, {{"Shared Engines", 40, 60, 30, "DejaVu Sans", {1, 1, 1, 1}}}};
    const RgbImage image = test::renderTextFrame(spec);
    std::vector<std::vector<OcrTextLine>> results(4);
    {
        std::jthread a([&] { results[0] = recognizeText(image, false); results[1] = recognizeText(image, false); });
        std::jthread b([&] { results[2] = recognizeText(image, false); results[3] = recognizeText(image, false); });
    }
    for (const auto& r : results) EXPECT_NE(findLine(r, "Shared Engines"), nullptr) << describe(r);
    // Two workers at once never need more than two engines per reading mode, and the
    // tests of this program recognise at most two images at a time.
    EXPECT_LE(recognizerPoolSize(), 2);
}

// A stopped scan must not wait for the pages in recognition: under a stopped scope a
// page gives nothing (what it would give is not used), in both reading modes, and the
// engine itself gives up a page at its first words. An inner scope that is not stopped
// reads in full, the outer one applies again after it, and without a scope all is read.
TEST(OcrTextRecognizer, AStopOfTheScopeCutsTheRecognitionShort) {
    const Rgba white{1, 1, 1, 1};
    FrameSpec spec{1280, 720, Backdrop::gradient, {}, 1,
                   {{"Spring Campaign Briefing", 80, 100, 56, "DejaVu Sans", white, true},
                    {"Interview with the regional director", 80, 320, 40, "DejaVu Sans", white},
                    {"Recorded on location in the harbour", 80, 520, 32, "DejaVu Serif", white}}};
    const RgbImage image = test::renderTextFrame(spec);
    const GreyImage page = normalizeTextPolarity(toLuma(image), 43);
    TesseractEngine engine(false);
    const auto engineRead = [&] {
        std::string all;
        for (const RawTextLine& line : engine.recognize(page, 300)) all += line.text + "\n";
        return all;
    };
    std::stop_source stopped;
    stopped.request_stop();
    {
        const RecognitionStopScope scope(stopped.get_token());
        for (Readings readings : {Readings::readAgainWhereTextWasRead, Readings::one}) {
            const auto lines = recognizeText(image, false, readings);
            EXPECT_TRUE(lines.empty()) << "read:\n" << describe(lines);
        }
        EXPECT_EQ(engineRead().find("Briefing"), std::string::npos);
        {
            const RecognitionStopScope inner{std::stop_token()};
            EXPECT_NE(findLine(recognizeText(image, false), "Spring Campaign Briefing"), nullptr);
            EXPECT_NE(engineRead().find("Briefing"), std::string::npos);
        }
        EXPECT_TRUE(recognizeText(image, false).empty());
    }
    const auto lines = recognizeText(image, false);
    EXPECT_NE(findLine(lines, "Spring Campaign Briefing"), nullptr) << describe(lines);
    EXPECT_NE(engineRead().find("Briefing"), std::string::npos);
}

// The threads of this process (their ids) other than the band workers that split our own
// pixel work.
std::set<std::string> foreignThreads() {
    std::set<std::string> ids;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return ids;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != kBandWorkerThreadName) ids.insert(entry->d_name);
    }
    closedir(dir);
    return ids;
}

// No thread that was not there before: threads that were may have ended since (drawing
// the test's frame can leave Pango's font loading running on a thread of its own).
::testing::AssertionResult noNewThreads(const std::set<std::string>& before) {
    const std::set<std::string> now = foreignThreads();
    for (const auto& id : now) {
        if (!before.contains(id)) return ::testing::AssertionFailure() << "thread " << id << " was started";
    }
    return ::testing::AssertionSuccess();
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Recognition starts no threads of its own besides our band workers, none stay behind,
// and nothing spins once it has ended: the idle process uses no processor time.
TEST(OcrEnvironment, RecognitionStartsNoThreadsAndLeavesNoneSpinning) {
    FrameSpec spec{1280, 720, Backdrop::busy, {}, 4, {{"One thread per engine", 80, 120, 56, "DejaVu Sans", {1, 1, 1, 1}, true},
                                                       {"Lower third on a box", 80, 560, 40, "DejaVu Sans", {1, 1, 1, 1}, false,
                                                        Rgba{0.05, 0.05, 0.08, 0.85}}}};
    const RgbImage image = test::renderTextFrame(spec);
    const std::set<std::string> before = foreignThreads();
    ASSERT_FALSE(before.empty());
    for (int i = 0; i < 2; ++i) {
        const auto lines = recognizeText(image, false);
        EXPECT_NE(findLine(lines, "One thread per engine"), nullptr) << describe(lines);
        EXPECT_TRUE(noNewThreads(before));
    }
    const double cpuStart = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const double idleCpu = processCpuSeconds() - cpuStart;
    EXPECT_TRUE(noNewThreads(before));
    EXPECT_LT(idleCpu, 0.05) << "processor seconds used while idle";
}

// The OpenMP runtime takes its settings from the environment when it is loaded; the
// same check in a fresh process whose environment asks for large, spinning teams.
TEST(OcrEnvironment, RecognitionIgnoresWhateverTheOpenMpEnvironmentAsks) {
    const std::pair<const char*, const char*> hostile[] = {
        {"OMP_NUM_THREADS", "8"},         {"OMP_WAIT_POLICY", "active"}, {"GOMP_SPINCOUNT", "infinite"},
        {"OMP_MAX_ACTIVE_LEVELS", "8"},   {"OMP_DYNAMIC", "false"},      {"OMP_PROC_BIND", "true"},
    };
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    auto remember = [&](const char* name) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    };
    remember("OMP_THREAD_LIMIT");
    unsetenv("OMP_THREAD_LIMIT");
    for (const auto& [name, value] : hostile) {
        remember(name);
        setenv(name, value, 1);
    }
    const auto result = test::runCommand({"/proc/self/exe", "--gtest_filter=OcrEnvironment.RecognitionStartsNoThreadsAndLeavesNoneSpinning"});
    for (const auto& [name, value] : saved) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// The image library under the engine prints its complaints (an empty region scanned for
// foreground, say) on standard error. They are not failures of a recognition and must
// never reach the terminal beside the program's own one-line errors.
TEST(OcrEnvironment, MessagesOfTheImageLibraryNeverReachStandardError) {
    FrameSpec spec{320, 180, Backdrop::flat, {0.1, 0.1, 0.1, 1}, 1, {{"Quiet", 20, 40, 40, "DejaVu Sans", {1, 1, 1, 1}, true}}};
    (void)recognizeText(test::renderTextFrame(spec), false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pixScanForForeground(nullptr, nullptr, L_FROM_LEFT, nullptr), 1) << "the library refuses a missing picture";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(OcrTextRecognizer, CleansStrayEdgeMarksButKeepsPunctuationInsideText) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Welcome to the show \n", "Welcome to the show"},
        {". Welcome to the annual report", "Welcome to the annual report"},
        {"| password: hunter2xyz |", "password: hunter2xyz"},
        {"~ — _", ""},
        {"Q3 Results — 2024", "Q3 Results — 2024"},
        {"Rafael Dunmore, CEO", "Rafael Dunmore, CEO"},
        {"“Quoted”", "“Quoted”"},
        {"@handle", "@handle"},
        {"[Rafea | Dunmore, CEO]", "Rafea | Dunmore, CEO"},
        {"|Welcome", "Welcome"},
        {"[Draft] version", "[Draft] version"},
        {"Notes {v2}", "Notes {v2}"},
        {"‘Quarterly Results Spring Campaign", "Quarterly Results Spring Campaign"},
        {"“Live from the Studio", "Live from the Studio"},
        {"‘Quoted’ in a title", "‘Quoted’ in a title"},
        {"“Quoted” twice “here”", "“Quoted” twice “here”"},
        {"The ‘Sixties’", "The ‘Sixties’"},
        {"‘90s Hits’", "‘90s Hits’"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cleanRecognizedLine(in), out) << in;
}

// A line of one word whose characters stand in the given rows, 40 pixels apart.
RawTextLine oneWordLine(const std::string& text, const std::vector<std::pair<int, int>>& rows) {
    RawWord word;
    word.text = text;
    word.confidence = 90;
    word.meanSymbolConfidence = 99;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int left = 100 + 40 * static_cast<int>(i);
        word.symbolBoxes.push_back({left, rows[i].first, left + 30, rows[i].second});
    }
    word.symbols = static_cast<int>(rows.size());
    word.left = word.symbolBoxes.front().left;
    word.right = word.symbolBoxes.back().right;
    word.top = 900;
    word.bottom = 975;
    RawTextLine line;
    line.text = text;
    line.confidence = line.meanWordConfidence = line.minWordConfidence = 90;
    line.meanSymbolConfidence = 99;
    line.left = word.left;
    line.right = word.right;
    line.top = word.top;
    line.bottom = word.bottom;
    line.words.push_back(word);
    return line;
}

TEST(OcrLineCleaning, ABoxEdgeReadAsALetterAtEitherEndIsDropped) {
    // Rows of a 72 px bold title: capitals and ascenders 900-956, x-height 915-956,
    // descenders to 971; the edge of a box that hugs the letters runs 900-971.
    const std::pair<int, int> edge{900, 971}, cap{901, 956}, ascender{900, 956}, small{915, 956}, descender{915, 971};
    struct Case {
        std::string text;
        std::vector<std::pair<int, int>> rows;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"lOstrel", {edge, cap, small, ascender, small, small, ascender}, "Ostrel"},
        {"Ostrell", {cap, small, ascender, small, small, ascender, edge}, "Ostrel"},
        {"Campaign|", {cap, small, small, descender, small, ascender, descender, small, {895, 985}}, "Campaign"},
        // Real letters: an ascender above x-height letters, a capital I, a digit, an
        // exclamation mark, and an edge no taller than the word's letters.
        {"lace", {ascender, small, small, small}, "lace"},
        {"Illinois", {cap, ascender, ascender, small, small, small, ascender, small}, "Illinois"},
        {"1990s", {cap, cap, cap, cap, small}, "1990s"},
        {"Wow!", {cap, small, small, cap}, "Wow!"},
        {"lpg", {{900, 960}, descender, descender}, "lpg"},
    };
    const GreyImage page(1000, 1000);
    for (const auto& c : cases) {
        RawTextLine line = oneWordLine(c.text, c.rows);
        dropGluedPictureDetail(line, page);
        EXPECT_EQ(line.text, c.expected) << c.text;
        ASSERT_EQ(line.words.size(), 1u) << c.text;
        EXPECT_EQ(line.words[0].text, c.expected) << c.text;
        if (c.expected != c.text) {
            EXPECT_EQ(line.words[0].symbols, static_cast<int>(c.rows.size()) - 1) << c.text;
            EXPECT_TRUE(c.text[0] == c.expected[0] ? line.right < 100 + 40 * static_cast<int>(c.rows.size()) - 10
                                                   : line.left > 100)
                << c.text << ": the line's box still holds the edge";
        }
    }
}

TEST(OcrImageOps, PolarityNormalisationMakesTextDarkWhateverItsPolarity) {
    // A bright bar on a dark ground and a dark bar on a bright ground both come out
    // as dark strokes on a light page.
    for (int bright = 0; bright < 2; ++bright) {
        GreyImage g(60, 60);
        std::fill(g.pixels.begin(), g.pixels.end(), static_cast<std::uint8_t>(bright ? 30 : 220));
        for (int y = 28; y < 32; ++y)
            for (int x = 10; x < 50; ++x) g.at(x, y) = static_cast<std::uint8_t>(bright ? 230 : 20);
        const GreyImage n = normalizeTextPolarity(g, 21);
        EXPECT_LT(n.at(30, 30), 60) << "stroke, bright=" << bright;
        EXPECT_GT(n.at(30, 10), 200) << "ground, bright=" << bright;
    }
}

TEST(OcrImageOps, PolarityNormalisationFollowsStrokesAcrossTheEdgeOfAnOverlay) {
    // A semi-transparent bright stroke running from a dark ground onto a lighter
    // overlay (40 levels above either ground), and a dark stroke on a light box next to
    // a darker picture: the strokes are dark on both sides of the edge, the grounds
    // next to the edge stay light, and the edge itself leaves no dark band.
    for (int bright = 0; bright < 2; ++bright) {
        GreyImage g(160, 90);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const bool overlay = x >= 80;
                const int ground = bright ? (overlay ? 163 : 100) : (overlay ? 80 : 210);
                const bool stroke = y >= 42 && y < 48 && x >= 20 && x < 140;
                g.at(x, y) = static_cast<std::uint8_t>(stroke ? (bright ? ground + 40 : ground - 60) : ground);
            }
        const GreyImage n = normalizeTextPolarity(g, 21);
        for (int x : {30, 75, 78, 81, 84, 130}) {
            EXPECT_LT(n.at(x, 45), 170) << "stroke at x=" << x << ", bright=" << bright;
            for (int y : {20, 38, 52, 70}) EXPECT_GT(n.at(x, y), 200) << "ground at " << x << "," << y << ", bright=" << bright;
        }
        for (int y = 0; y < g.height; ++y) {
            if (y >= 36 && y < 54) continue;
            for (int x = 70; x < 90; ++x) ASSERT_GT(n.at(x, y), 200) << "edge band at " << x << "," << y << ", bright=" << bright;
        }
    }
}

TEST(OcrImageOps, DenseBoxesAreRemadeWithThePolarityOfTheBox) {
    // Boxes 48 rows high that hold thin strokes of the other polarity (the box is the
    // majority, the strokes its tail), on a ground that the wide window takes for the
    // ground of the box: the wide page inks the box densely, and the remade page shows
    // the strokes dark and the box between them light.
    for (int brightText = 0; brightText < 2; ++brightText) {
        GreyImage g(400, 160);
        std::fill(g.pixels.begin(), g.pixels.end(), static_cast<std::uint8_t>(brightText ? 220 : 30));
        for (int y = 56; y < 104; ++y)
            for (int x = 40; x < 360; ++x) {
                const bool stroke = y >= 64 && y < 96 && x % 16 < 4;
                g.at(x, y) = static_cast<std::uint8_t>(brightText ? (stroke ? 250 : 60) : (stroke ? 20 : 200));
            }
        const int window = 41;
        const GreyImage wide = normalizeTextPolarity(g, window);
        const auto dense = denseInkNear(wide, window, window + window / 2);
        ASSERT_NE(std::find(dense.begin(), dense.end(), std::uint8_t{1}), dense.end()) << "bright text " << brightText;
        GreyImage page = normalizeTextPolarity(g, window / 2);
        remakeDenseBoxes(page, wide, g, window, dense);
        for (int x = 48; x < 352; x += 16) {
            EXPECT_LT(page.at(x + 1, 80), 100) << "stroke at x=" << x + 1 << ", bright text " << brightText;
            EXPECT_GT(page.at(x + 9, 80), 200) << "box at x=" << x + 9 << ", bright text " << brightText;
        }
    }
}

TEST(OcrImageOps, HeavyLettersAreNotTakenForABox) {
    // Heavy bold titles ink some squares of the wide page densely themselves; the wide
    // page had their polarity right, so the page stays as it was.
    for (const auto& [bright, size] : {std::pair{false, 96.0}, std::pair{true, 96.0}, std::pair{false, 120.0}}) {
        const Rgba ink = bright ? Rgba{1, 1, 1, 1} : Rgba{0.05, 0.05, 0.05, 1};
        const Rgba ground = bright ? Rgba{0.1, 0.12, 0.15, 1} : Rgba{0.92, 0.92, 0.9, 1};
        const FrameSpec spec{1280, 720, Backdrop::flat, ground, 1, {{"Press Conference", 60, 200, size, "DejaVu Sans", ink, true}}};
        const GreyImage g = toLuma(test::renderTextFrame(spec));
        const int window = 43;
        const GreyImage wide = normalizeTextPolarity(g, window);
        const auto dense = denseInkNear(wide, window, window + window / 2);
        ASSERT_NE(std::find(dense.begin(), dense.end(), std::uint8_t{1}), dense.end()) << "bright " << bright << ", size " << size;
        const GreyImage before = normalizeTextPolarity(g, window / 2);
        GreyImage page = before;
        remakeDenseBoxes(page, wide, g, window, dense);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < page.pixels.size(); ++i) changed += page.pixels[i] != before.pixels[i] ? 1 : 0;
        EXPECT_EQ(changed, 0u) << "bright " << bright << ", size " << size;
    }
}

TEST(OcrImageOps, ColourControlsAndUnsharpMask) {
    RgbImage img(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            auto* p = img.at(x, y);
            p[0] = x < 4 ? 200 : 60;
            p[1] = 100;
            p[2] = 40;
        }
    const RgbImage grey = colorControls(img, 0.0, 1.0, 0.0);
    EXPECT_EQ(grey.at(0, 0)[0], grey.at(0, 0)[1]);
    EXPECT_EQ(grey.at(0, 0)[1], grey.at(0, 0)[2]);
    const RgbImage contrasty = colorControls(img, 0.0, 2.4, 0.05);
    EXPECT_GT(std::abs(contrasty.at(0, 0)[0] - contrasty.at(7, 0)[0]), std::abs(grey.at(0, 0)[0] - grey.at(7, 0)[0]));
    const RgbImage sharp = unsharpMask(grey, 2.5, 1.5);
    // Overshoot on both sides of the edge, flat areas untouched.
    EXPECT_GT(sharp.at(3, 4)[0], grey.at(3, 4)[0]);
    EXPECT_LT(sharp.at(4, 4)[0], grey.at(4, 4)[0]);
    EXPECT_EQ(unsharpMask(RgbImage{}, 2.5, 1.5).width, 0);
}

TEST(OcrTextRecognizer, ThePictureIsReadAgainOnASmallerPage) {
    const Rgba white{1, 1, 1, 1};
    for (const int height : {360, 1080}) {
        SCOPED_TRACE(height);
        const double k = height / 360.0;
        const FrameSpec spec{static_cast<int>(640 * k), height, Backdrop::busy, {}, 3,
                             {{"Regional Office Tour", 120 * k, 280 * k, 26 * k, "DejaVu Sans", white, true},
                              {"Chapter Two", 200 * k, 60 * k, 30 * k, "DejaVu Serif", white, true}}};
        const RgbImage image = test::renderTextFrame(spec);
        const auto lines = readAgainSmaller(image, false);
        for (const auto& drawn : spec.texts) {
            const OcrTextLine* line = findLine(lines, drawn.text);
            ASSERT_NE(line, nullptr) << drawn.text << "\n" << describe(lines);
            // In the picture's own units.
            const auto ink = test::measureText(drawn);
            EXPECT_NEAR(line->x, ink.x / spec.width, 0.02);
            EXPECT_NEAR(line->y, ink.y / height, 0.03);
            EXPECT_NEAR(line->height, ink.height / height, 0.03);
        }
    }
    EXPECT_TRUE(readAgainSmaller(RgbImage{}, false).empty());
}

}  // namespace
}  // namespace lumivane::ocr
