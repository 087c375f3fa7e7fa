/*
 * Checks the generated demo movie at three levels: single frames rendered into memory, single
 * chunks of sound, and the finished file as ffprobe and ffmpeg see it. The frame and sound tests
 * pin the exact positions of the planted faults. The file tests share one movie, made once before
 * the first of them, and must leave it unchanged. The last tests cover the copy with several audio
 * tracks, including its refusal of a source that has no picture.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/pipeline/SelfTestMultitrack.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace demo = DemoVideoGenerator;

// Returns one frame as tightly packed rows of four bytes per pixel. The buffer starts out zeroed,
// so a byte the renderer leaves unwritten is equal in two calls and whole frames can be compared
// as vectors.
std::vector<std::uint8_t> render(int frame, bool fixedRevision) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(demo::kWidth) * demo::kHeight * 4, 0);
    demo::renderDemoFrame(pixels.data(), demo::kWidth * 4, frame, demo::kWidth, demo::kHeight, fixedRevision);
    return pixels;
}

TEST(DemoFrameRenderer, PlantedRepeatsAreExactAndVersionsDifferOnlyInTheMiddle) {
    // The frozen run and the repeated skyline shot are pixel-identical.
    EXPECT_EQ(render(150, false), render(161, false));
    // The neighbours on both sides must differ, which fixes the frozen run at 150 to 161 and no
    // longer.
    EXPECT_NE(render(149, false), render(150, false));
    EXPECT_NE(render(162, false), render(161, false));
    // The repeat has an offset of 180, so 215 matches 35. Frame 216 then matches 0 again, which
    // makes the repeated shot 36 frames long.
    EXPECT_EQ(render(180, false), render(0, false));
    EXPECT_EQ(render(215, false), render(35, false));
    EXPECT_EQ(render(216, false), render(0, false));
    // Same frame, same pixels.
    EXPECT_EQ(render(97, true), render(97, true));
    // The two versions differ exactly in frames 36 to 129.
    for (int n = 0; n < demo::kFrameCount; n += 3) {
        const bool differs = render(n, false) != render(n, true);
        EXPECT_EQ(differs, n >= 36 && n <= 129) << "frame " << n;
    }
    // Steps of three land on 36 and 129 but pass over 35 and 130, the frames just outside the
    // range, so both edges are tested here.
    for (int n : {35, 36, 129, 130}) {
        EXPECT_EQ(render(n, false) != render(n, true), n >= 36 && n <= 129) << "frame " << n;
    }
}

TEST(DemoFrameRenderer, BlackFramesEdgeSliverAndSlate) {
    const auto black = render(36, false);
    for (size_t i = 0; i < black.size(); i += 4) {
        // The OR of the three colour bytes is 0 only if each of them is 0. The fourth byte of the
        // pixel is left out.
        ASSERT_EQ(black[i] | black[i + 1] | black[i + 2], 0) << "pixel " << i / 4;
    }
    // A 4-pixel black column at the left edge of the warm shot, in both versions.
    for (bool fixed : {false, true}) {
        const auto warm = render(84, fixed);
        // Every 37th row is sampled, which spreads the checks over the height of the picture.
        for (int y = 0; y < demo::kHeight; y += 37) {
            const uint8_t* row = warm.data() + static_cast<size_t>(y) * demo::kWidth * 4;
            for (int x = 0; x < 4; ++x) EXPECT_EQ(row[x * 4] | row[x * 4 + 1] | row[x * 4 + 2], 0);
            EXPECT_GT(row[4 * 4 + 2], 40);  // the fifth column is the warm picture again
        }
    }
    // The offline slate is red (BGRA in memory).
    const auto slate = render(127, false);
    // The first pixel stands for the slate. Index 2 is its red byte and index 1 its green, each
    // with a tolerance of 2.
    const uint8_t* corner = slate.data();
    EXPECT_NEAR(corner[2], 199, 2);
    EXPECT_NEAR(corner[1], 15, 2);
    // A null surface is left alone.
    demo::renderDemoFrame(nullptr, 0, 0, demo::kWidth, demo::kHeight, false);
}

TEST(DemoAudio, LoudAndInvertedChunksFollowTheirStartTimes) {
    auto peak = [](const std::vector<std::int16_t>& s) {
        int m = 0;
        // Widening to int first leaves room for the magnitude of -32768, which is one more than a
        // 16-bit sample can hold.
        for (auto v : s) m = std::max(m, std::abs(static_cast<int>(v)));
        return m;
    };
    // A chunk of 4800 samples at 48000 per second lasts 0.1 s, so chunk 40 starts at 4.0 s. It
    // must reach full scale on both sides but stop at -32767, while chunks 39 and 56 stay below a
    // fifth of full scale.
    const auto loud = demo::makeAudioChunk(40, 4800, 48000);
    EXPECT_EQ(peak(loud), 32767);
    EXPECT_NE(std::find(loud.begin(), loud.end(), -32767), loud.end());
    EXPECT_EQ(std::find(loud.begin(), loud.end(), -32768), loud.end());
    EXPECT_LT(peak(demo::makeAudioChunk(56, 4800, 48000)), 0.2 * 32767);
    EXPECT_LT(peak(demo::makeAudioChunk(39, 4800, 48000)), 0.2 * 32767);
    // Samples are interleaved, so indices 2 and 3 are the left and right of the second sample
    // pair. The test for a nonzero value matters because 0 equals its own negative, and silence
    // would pass as both inverted and same.
    auto inverted = [](const std::vector<std::int16_t>& s) { return s[2] != 0 && s[3] == -s[2]; };
    auto same = [](const std::vector<std::int16_t>& s) { return s[2] != 0 && s[3] == s[2]; };
    // The inverted stretch runs from chunk 60 to 77; 59 and 78 are the first ones outside it.
    EXPECT_TRUE(inverted(demo::makeAudioChunk(60, 4800, 48000)));
    EXPECT_TRUE(inverted(demo::makeAudioChunk(77, 4800, 48000)));
    EXPECT_TRUE(same(demo::makeAudioChunk(78, 4800, 48000)));
    EXPECT_TRUE(same(demo::makeAudioChunk(59, 4800, 48000)));
}

// Counting makes ffprobe read the whole stream, which fills in nb_read_frames. The output is plain
// key=value lines without section markers. A failed run is recorded as a test failure, and its
// output is still returned.
std::string probe(const std::filesystem::path& movie, const std::string& stream, const std::string& entries) {
    auto r = test::runCommand({"ffprobe", "-v", "error", "-count_frames", "-count_packets", "-select_streams", stream,
                               "-show_entries", entries, "-of", "default=nw=1", movie.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

class DemoMasterFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        master_ = new std::filesystem::path(*dir_ / "demo.mov");
        // The file already at this path makes the generator prove that it can replace one. The
        // temporary stream closes at the end of the statement, before generation starts.
        std::ofstream(*master_) << "an older file at the same place";
        demo::generateDemoMaster(*master_, false);
    }
    static void TearDownTestSuite() {
        delete master_;
        delete dir_;
    }
    static test::TempDir* dir_;
    static std::filesystem::path* master_;
};
test::TempDir* DemoMasterFile::dir_ = nullptr;
std::filesystem::path* DemoMasterFile::master_ = nullptr;

TEST_F(DemoMasterFile, HasTheDeliveredFormat) {
    const std::string video = probe(*master_, "v:0",
                                    "stream=codec_name,profile,width,height,r_frame_rate,nb_read_frames,"
                                    "color_primaries,color_space");
    // Searching for each pair separately keeps the test independent of the order in which ffprobe
    // prints them. 240 frames at 24 per second and 480000 samples at 48000 both last 10 s.
    for (const char* want : {"codec_name=h264", "profile=High", "width=1280", "height=720", "r_frame_rate=24/1",
                             "nb_read_frames=240", "color_primaries=bt709", "color_space=bt709"}) {
        EXPECT_NE(video.find(want), std::string::npos) << want << " in\n" << video;
    }
    const std::string audio =
        probe(*master_, "a:0", "stream=codec_name,sample_rate,channels,channel_layout,duration_ts");
    for (const char* want : {"codec_name=pcm_s16le", "sample_rate=48000", "channels=2", "channel_layout=stereo",
                             "duration_ts=480000"}) {
        EXPECT_NE(audio.find(want), std::string::npos) << want << " in\n" << audio;
    }
}

TEST_F(DemoMasterFile, MultitrackCopyKeepsVideoAndAddsTwoToneTracks) {
    const auto copy = *dir_ / "multi.mov";
    LumivaneSelfTest::makeMultitrackAudioCopy(*master_, copy);
    // The copy has two new tracks, of six and two channels, and the stereo track of the source is
    // not carried over.
    EXPECT_EQ(LumivaneSelfTest::audioChannelCounts(copy), (std::vector<int>{6, 2}));
    EXPECT_EQ(LumivaneSelfTest::audioChannelCounts(*master_), (std::vector<int>{2}));
    // The video packets are the source's, byte for byte.
    auto videoHashes = [](const std::filesystem::path& movie) {
        // With stream copy the hashes are taken over the encoded packets, not decoded pictures, so
        // encoding the video again would show up as a difference.
        auto r = test::runCommand({"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:v", "-c", "copy", "-f",
                                   "framemd5", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    };
    EXPECT_EQ(videoHashes(copy), videoHashes(*master_));
    const std::string tones = probe(copy, "a", "stream=codec_name,sample_rate,channels,duration_ts");
    // The whole text is compared here, so the order of the tracks counts too.
    EXPECT_EQ(tones,
              "codec_name=pcm_s24le\nsample_rate=48000\nchannels=6\nduration_ts=480000\n"
              "codec_name=pcm_s24le\nsample_rate=48000\nchannels=2\nduration_ts=480000\n");
}

TEST(DemoMultitrack, SourceWithoutVideoIsRefusedAfterClearingTheDestination) {
    const auto wav = test::ffmpegFixture("multitrack_audio_only.wav",
                                         {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"});
    test::TempDir dir;
    const auto destination = dir / "copy.mov";
    std::ofstream(destination) << "old";
    try {
        LumivaneSelfTest::makeMultitrackAudioCopy(wav, destination);
        // Reached only if nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "expected an error";
    } catch (const LumivaneError& e) {
        EXPECT_EQ(e.domain(), "Lumivane.SelfTest");
        EXPECT_EQ(e.code(), 1);
        EXPECT_STREQ(e.what(), "No video track.");
    }
    // The old file is gone although no copy was made, so a caller can't mistake it for a result.
    EXPECT_FALSE(std::filesystem::exists(destination));
    // A movie without sound gives an empty list and not an error.
    EXPECT_TRUE(LumivaneSelfTest::audioChannelCounts(test::ffmpegFixture(
                    "multitrack_silent_video.mov", {"-f", "lavfi", "-i", "color=size=64x36:duration=0.2",
                                                    "-c:v", "libx264"}))
                    .empty());
}

}  // namespace
}  // namespace lumivane
