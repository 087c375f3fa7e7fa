/*
 * Checks that the extractor returns the right picture for a time, and how it keeps opened files.
 * The pictures come from small generated movies whose neighbouring frames differ visibly;
 * expectFrame has ffmpeg decode the same frame and compares the two by mean difference per byte.
 * The cache tests read lruOrder, which lists files from least to most recently used. The last test
 * mixes requests and invalidations on several threads.
 */
#include "LumivaneKit/video/FrameExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using namespace lumivane::test;

// A white bar that jumps 16 pixels every frame over the test picture, so neighbouring
// frames differ clearly. 25 fps, 50 frames, BT.709 tags.
std::vector<std::string> movingBar(const std::string& size, int barWidth) {
    // The bar is drawn 16 pixels high and stretched 40 times, to 640, so it covers the full height
    // of the 180-line movie. A quantiser of 0 keeps the encoding lossless, so differences come
    // from decoding and scaling. Its position repeats after 25 frames (25 x 16 = 400, a multiple
    // of 200), but adjacent frames always differ.
    return {"-f", "lavfi", "-i",
            "testsrc2=size=" + size + ":rate=25[bg];color=c=white:size=" + std::to_string(barWidth) +
                "x16:rate=25[fg];[fg]scale=iw:ih*40[tall];[bg][tall]overlay=x='mod(n*16,200)':y=0",
            "-frames:v", "50", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
}

fs::path barMovie() { return ffmpegFixture("extract_bar_v1.mp4", movingBar("320x180", 24)); }
fs::path bigMovie() { return ffmpegFixture("extract_big_v1.mp4", movingBar("2400x1000", 64)); }
// The stream is copied, not encoded again, so the pictures are those of barMovie and only the
// rotation mark is new.
fs::path rotatedMovie() {
    return ffmpegFixture("extract_rotated_v2.mp4",
                         {"-i", barMovie().string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// Frame n of a movie as ffmpeg itself decodes it: upright, scaled to width x height.
std::vector<std::uint8_t> referenceFrame(const fs::path& movie, int n, int width, int height) {
    // ffmpeg applies the rotation mark before the filters, so width and height are those of the
    // upright picture. The comma in the select expression needs its backslash, or ffmpeg would
    // read it as the start of the next filter.
    TempDir dir;
    const auto raw = dir / "frame.rgb";
    const auto run = runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", movie.string(), "-vf",
                                 "select=eq(n\\," + std::to_string(n) + "),scale=" + std::to_string(width) + ":" +
                                     std::to_string(height) + ":flags=bilinear+accurate_rnd:in_color_matrix=bt709",
                                 "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
    // returns one.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto bytes = readFileBytes(raw);
    return {bytes.begin(), bytes.end()};
}

double meanDifference(const ImageRef& image, const std::vector<std::uint8_t>& reference) {
    // A missing image or a different size gives a huge difference, so the caller's upper limit
    // fails instead of the loop reading past an end.
    if (!image || image->pixels.size() != reference.size()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < reference.size(); ++i) sum += std::abs(int(image->pixels[i]) - int(reference[i]));
    return sum / reference.size();
}

// The image is frame n and clearly not its neighbours.
void expectFrame(const ImageRef& image, const fs::path& movie, int n) {
    // Stops this helper only, not the calling test. Below, the limits 2.5 and 4.0 leave a gap:
    // scaling and rounding may cost a little, but a picture one frame off must be clearly worse.
    // Frames 0 and 49 have one neighbour each.
    ASSERT_TRUE(image) << "frame " << n;
    const auto reference = referenceFrame(movie, n, image->width, image->height);
    EXPECT_LT(meanDifference(image, reference), 2.5) << "frame " << n;
    for (int other : {n - 1, n + 1}) {
        if (other < 0 || other > 49) continue;
        EXPECT_GT(meanDifference(image, referenceFrame(movie, other, image->width, image->height)), 4.0)
            << "frame " << n << " looks like its neighbour " << other;
    }
}

TEST(FrameExtractor, ExactFrameAtATime) {
    FrameExtractor extractor;
    const auto movie = barMovie();
    struct Case {
        double seconds;
        int frame;
    };
    // The answer is the frame on screen at that time, not the nearest start: frame 13 covers 0.52
    // to 0.56 s, so 0.54 still gives 13, and 1.99 gives frame 49, which starts at 1.96. Negative
    // times fall back to frame 0, but 2.0, where the movie ends, gives no image.
    for (const auto& c : {Case{0, 0}, Case{13 / 25.0, 13}, Case{(13 + 0.5) / 25.0, 13}, Case{-2.0, 0},
                          Case{49 / 25.0, 49}, Case{1.99, 49}, Case{7 / 25.0, 7}}) {
        SCOPED_TRACE(c.seconds);
        const auto image = extractor.extractFrame(movie, c.seconds, true);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 180);
        expectFrame(image, movie, c.frame);
    }
    EXPECT_FALSE(extractor.extractFrame(movie, 2.0, true)) << "past the end";
    EXPECT_FALSE(extractor.extractFrame(movie, 30.0, false)) << "past the end";
}

TEST(FrameExtractor, InexactRequestStaysWithinFiftyMilliseconds) {
    FrameExtractor extractor;
    const auto movie = barMovie();
    const auto image = extractor.extractFrame(movie, 20 / 25.0, false);
    ASSERT_TRUE(image);
    double best = 1e9;
    // Frames are 40 ms apart, so 50 ms allows one frame either way: 19, 20 or 21. The best match
    // among them has to be close.
    for (int n = 19; n <= 21; ++n) best = std::min(best, meanDifference(image, referenceFrame(movie, n, 320, 180)));
    EXPECT_LT(best, 2.5);
}

// The large movie is scaled by 1920 / 2400 = 0.8, which keeps its shape: 1000 lines become 800.
// The turned one swaps 320 x 180 for 180 x 320.
TEST(FrameExtractor, CapsTheSizeAndTurnsRotatedTracksUpright) {
    FrameExtractor extractor;
    const auto big = extractor.extractFrame(bigMovie(), 10 / 25.0, true);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width, 1920);
    EXPECT_EQ(big->height, 800);
    expectFrame(big, bigMovie(), 10);

    const auto turned = extractor.extractFrame(rotatedMovie(), 5 / 25.0, true);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 180);
    EXPECT_EQ(turned->height, 320);
    expectFrame(turned, rotatedMovie(), 5);
}

TEST(FrameExtractor, PairGivesTheSameMomentOfBothMovies) {
    FrameExtractor extractor;
    auto [a, b] = extractor.extractFramePair(barMovie(), rotatedMovie(), 9 / 25.0);
    expectFrame(a, barMovie(), 9);
    expectFrame(b, rotatedMovie(), 9);
    // Naming one movie twice yields both images but a single cache entry, which moves to the most
    // recent place.
    auto [c, d] = extractor.extractFramePair(barMovie(), barMovie(), 3 / 25.0);
    expectFrame(c, barMovie(), 3);
    expectFrame(d, barMovie(), 3);
    EXPECT_EQ(extractor.lruOrder(), (std::vector<fs::path>{rotatedMovie(), barMovie()}));
}

// Five copies of one small movie under different names.
struct FiveFiles {
    // Same content under different paths, because the cache goes by path.
    TempDir dir;
    std::vector<fs::path> files;
    FiveFiles() {
        for (char name : std::string("ABCDE")) {
            files.push_back(dir / (std::string(1, name) + ".mp4"));
            fs::copy_file(barMovie(), files.back());
        }
    }
    // Takes letters A to E only; 'C' is index 2, and nothing checks the range.
    const fs::path& operator[](char name) const { return files[static_cast<size_t>(name - 'A')]; }
};

TEST(FrameExtractor, KeepsTheFourMostRecentlyUsedFiles) {
    FiveFiles f;
    FrameExtractor extractor;
    for (char name : std::string("ABCDE")) ASSERT_TRUE(extractor.extractFrame(f[name], 0.2, true));
    EXPECT_EQ(extractor.lruOrder(), (std::vector<fs::path>{f['B'], f['C'], f['D'], f['E']}));

    FrameExtractor second;
    // Using A again moves it behind D, so the arrival of E evicts B: a plain first-in order would
    // have dropped A.
    for (char name : std::string("ABCDAE")) second.extractFrame(f[name], 0.2, false);
    EXPECT_EQ(second.lruOrder(), (std::vector<fs::path>{f['C'], f['D'], f['A'], f['E']}));

    // A pair with four other files cached evicts the two least recently used.
    FrameExtractor third;
    for (char name : std::string("ABCD")) third.extractFrame(f[name], 0, true);
    // A second folder, so its A and B are new paths despite the equal names.
    FiveFiles g;
    third.extractFramePair(g['A'], g['B'], 0);
    EXPECT_EQ(third.lruOrder(), (std::vector<fs::path>{f['C'], f['D'], g['A'], g['B']}));
}

TEST(FrameExtractor, InvalidateDropsOneFileOrAll) {
    FiveFiles f;
    FrameExtractor extractor;
    for (char name : std::string("ABC")) extractor.extractFrame(f[name], 0, true);
    // E was never opened, so dropping it must leave the others and their order alone.
    extractor.invalidate(f['E']);
    EXPECT_EQ(extractor.lruOrder(), (std::vector<fs::path>{f['A'], f['B'], f['C']}));
    extractor.invalidate(f['B']);
    EXPECT_EQ(extractor.lruOrder(), (std::vector<fs::path>{f['A'], f['C']}));
    extractor.invalidate();
    EXPECT_TRUE(extractor.lruOrder().empty());
    // The file is opened anew and still gives its frame.
    expectFrame(extractor.extractFrame(f['A'], 4 / 25.0, true), barMovie(), 4);
}

TEST(FrameExtractor, UnreadableFileIsCachedButGivesNoImage) {
    TempDir dir;
    const auto junk = dir / "junk.mov";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // extractor opens it.
    std::ofstream(junk) << "junk";
    FrameExtractor extractor;
    EXPECT_FALSE(extractor.extractFrame(junk, 0, true));
    EXPECT_EQ(extractor.lruOrder(), std::vector<fs::path>{junk});
    auto [a, b] = extractor.extractFramePair(junk, barMovie(), 0);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
}

TEST(FrameExtractor, SharedInstanceIsOne) { EXPECT_EQ(&FrameExtractor::shared(), &FrameExtractor::shared()); }

// Run under ThreadSanitizer in CI.
TEST(FrameExtractorConcurrency, RequestsAndInvalidationsFromManyThreads) {
    FiveFiles f;
    FrameExtractor extractor;
    std::atomic<int> images{0};
    {
        // The threads join when this block closes, so the checks after it see finished work.
        std::vector<std::jthread> threads;
        for (int k = 0; k < 4; ++k) {
            threads.emplace_back([&, k] {
                for (int i = 0; i < 6; ++i) {
                    // Each thread starts at another letter and all of them also ask for A in the
                    // pair, so files are shared, evicted and reopened while in use. The times stay
                    // inside the movie, the largest being 35 / 25 = 1.4 s.
                    const char name = static_cast<char>('A' + (k + i) % 5);
                    if (extractor.extractFrame(f[name], (i * 7 % 50) / 25.0, i % 2 == 0)) ++images;
                    if (i % 3 == 2) extractor.invalidate(f[name]);
                    auto [a, b] = extractor.extractFramePair(f[name], f['A'], 0.4);
                    images += (a ? 1 : 0) + (b ? 1 : 0);
                }
            });
        }
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                extractor.invalidate();
            }
        });
    }
    EXPECT_LE(extractor.lruOrder().size(), 4u);
    // Up to 4 x 6 x 3 = 72 images can be counted; the test asks for at least one and leaves the
    // exact number open.
    EXPECT_GT(images.load(), 0);
}

}  // namespace
}  // namespace lumivane
