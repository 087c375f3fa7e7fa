/*
 * Tests the decoding of movies into frames, the reading of luma, chroma or RGB samples from those
 * frames, and their conversion to RGB images. Fixture functions pass ffmpeg arguments to
 * ffmpegFixture and return a movie path, which decodeAll turns into a list of frames for the
 * sampling and conversion tests. The moving picture serves the checks of timing, seeking and luma
 * across formats, while flat colours allow checks against known values. A decoder has a read
 * position that read() advances, so a range or seek is set before the reads it should affect.
 */
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::ffmpegFixture;

// The same moving test picture in several codecs and pixel formats (2 s at 25 fps).
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2"};

// Takes base by value, so the shared kPicture stays unchanged. The additions go last because
// ffmpeg applies output options only after the inputs.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The options carry several tests: -qp 0 is lossless, so this file can be the luma reference; -bf
// 2 stores frames out of display order; -g 12 leaves many seek targets between key frames;
// +faststart puts the index first, so a shortened copy can still be opened.
fs::path h264_420() {
    return ffmpegFixture("dec_h264_420_v1.mp4", with(kPicture, {"-c:v", "libx264", "-qp", "0", "-g", "12", "-bf", "2",
                                                                "-pix_fmt", "yuv420p", "-movflags", "+faststart"}));
}
fs::path prores_422_10() {
    return ffmpegFixture("dec_prores_422_10_v1.mov",
                         with(kPicture, {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}));
}
fs::path h264_444() {
    return ffmpegFixture("dec_h264_444_v1.mp4",
                         with(kPicture, {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv444p"}));
}
// The filter stretches the samples to 0..255 and -color_range pc labels them so. The sampler must
// scale them back, for example 255 to 235 and 0 to 16, to match the reference.
fs::path h264_full_range() {
    return ffmpegFixture("dec_h264_full_v1.mp4", with(kPicture, {"-vf", "scale=out_range=full,format=yuvj420p",
                                                                 "-c:v", "libx264", "-qp", "0", "-color_range", "pc"}));
}
fs::path rgb_qtrle() {
    return ffmpegFixture("dec_qtrle_rgb_v1.mov", with(kPicture, {"-c:v", "qtrle", "-pix_fmt", "rgb24"}));
}

// At 5 frames per second, 0.4 s gives two frames.
const std::string kSolid = "color=c=0x3366CC:size=64x64:rate=5:duration=0.4,format=rgb24";
// The matrix is named because the expected code values hold for BT.709 only; another matrix would
// give other numbers for the same colour.
const std::string kBt709 = "scale=out_color_matrix=bt709:out_range=tv";

// A solid BT.709 colour (0x3366CC) in 8-bit 4:2:0.
fs::path solid420() {
    return ffmpegFixture("dec_solid_420_v2.mp4", {"-f", "lavfi", "-i", kSolid, "-vf", kBt709, "-c:v", "libx264", "-qp",
                                                  "0", "-pix_fmt", "yuv420p"});
}

// One VideoFrame is reused for each read and copied into the list, so a stored copy must keep its
// picture when the next read replaces the original.
std::vector<VideoFrame> decodeAll(const fs::path& path) {
    auto decoder = VideoDecoder::open(path);
    EXPECT_TRUE(decoder);
    std::vector<VideoFrame> frames;
    VideoFrame frame;
    while (decoder->read(frame)) frames.push_back(frame);
    return frames;
}

// Luma of a 32 x 32 grid of the picture, as the frame scanner samples it.
std::vector<int> lumaGrid(const VideoFrame& frame) {
    // The whole result stays in a local while sampling, because it also carries keepAlive, which
    // is set when the picture had to be converted.
    auto sampling = frame.sampler();
    EXPECT_EQ(sampling.sampler.kind(), PixelSampler::Kind::yuv);
    const int w = sampling.sampler.width(), h = sampling.sampler.height();
    std::vector<int> grid;
    for (int i = 0; i < 32; ++i) {
        for (int k = 0; k < 32; ++k) {
            // The offset of h / 64 is about half a grid cell. For a height of 90 the rows run from
            // 1 to 1 + 2790 / 32 = 88, and for a width of 160 the columns run from 2 to 157.
            const int row = std::min(h / 64 + (h * i) / 32, h - 1);
            const int col = std::min(w / 64 + (w * k) / 32, w - 1);
            grid.push_back(sampling.sampler.luma(row, col));
        }
    }
    return grid;
}

TEST(VideoDecoder, DeliversEveryFrameInPresentationOrderWithItsTime) {
    auto decoder = VideoDecoder::open(h264_420());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->width(), 160);
    EXPECT_EQ(decoder->height(), 90);
    EXPECT_NEAR(decoder->frameRate(), 25.0, 1e-9);
    EXPECT_EQ(decoder->rotationDegrees(), 0);
    std::vector<double> times;
    VideoFrame frame;
    while (decoder->read(frame)) {
        ASSERT_TRUE(frame.hasPicture());
        times.push_back(frame.timeSeconds);
    }
    ASSERT_EQ(times.size(), 50u);
    // Two seconds at 25 fps make 50 frames, the last at 49 / 25 = 1.96 s. Matching index to time
    // proves the order, the spacing and a start at zero, although the file stores its frames
    // reordered.
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], i / 25.0, 1e-6) << "frame " << i;
}

TEST(VideoDecoder, FileWithoutVideoTrackGivesNoDecoder) {
    auto audioOnly = ffmpegFixture("dec_audio_only_v1.m4a",
                                   {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "aac"});
    // A readable file without pictures is no error: open returns null here, whereas the unreadable
    // file below makes it throw.
    EXPECT_EQ(VideoDecoder::open(audioOnly), nullptr);
}

TEST(VideoDecoder, UnreadableFileThrowsWithTheCallersDomain) {
    test::TempDir dir;
    std::ofstream(dir / "junk.mov") << "not a movie at all";
    try {
        // The last two arguments must come back as the domain and code of the error, so a caller
        // can report the failure as its own.
        VideoDecoder::open(dir / "junk.mov", 0, "Lumivane.Test", 7);
        FAIL() << "no error";
    } catch (const LumivaneError& error) {
        EXPECT_EQ(error.domain(), "Lumivane.Test");
        EXPECT_EQ(error.code(), 7);
    }
}

// Every pixel format reduces to the same 8-bit video-range luma as the 8-bit 4:2:0 file.
TEST(PixelSampler, LumaOfAnyFormatMatchesTheEightBitVideoRangeValues) {
    const auto reference = decodeAll(h264_420());
    ASSERT_EQ(reference.size(), 50u);
    struct Case {
        const char* name;
        fs::path path;
        // Largest difference allowed for a single sample, in 8-bit code values.
        int maxDiff;
    };
    const Case cases[] = {
        {"ProRes 4:2:2 10-bit", prores_422_10(), 24},  // lossy on sharp test-pattern edges
        {"H.264 4:4:4", h264_444(), 1},
        {"H.264 full range", h264_full_range(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = decodeAll(c.path);
        ASSERT_EQ(frames.size(), reference.size());
        double sumDiff = 0;
        int maxDiff = 0;
        // Every seventh frame from 0 to 49 makes 8 frames of 32 x 32 samples, which is the 8 *
        // 1024 that the mean below divides by.
        for (size_t f = 0; f < frames.size(); f += 7) {
            const auto a = lumaGrid(reference[f]);
            const auto b = lumaGrid(frames[f]);
            for (size_t i = 0; i < a.size(); ++i) {
                const int d = std::abs(a[i] - b[i]);
                sumDiff += d;
                maxDiff = std::max(maxDiff, d);
            }
        }
        EXPECT_LE(maxDiff, c.maxDiff);
        // The mean catches a small shift over the whole picture that the per-sample limit would
        // let pass, above all the 24 allowed for ProRes.
        EXPECT_LT(sumDiff / (8 * 1024), 1.0);
    }
}

TEST(PixelSampler, ReducesDeepAndFullRangeSolidColoursToVideoRange) {
    // BT.709 video-range code values of 0x3366CC: Y 101, Cb 178, Cr 101 (8-bit).
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"dec_solid_422_10_v2.mov",
         {"-vf", kBt709, "-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}},
        {"dec_solid_420_10_v2.mp4", {"-vf", kBt709, "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p10le"}},
        {"dec_solid_full_v2.mp4",
         {"-vf", "scale=out_color_matrix=bt709:out_range=full,format=yuvj420p", "-c:v", "libx264", "-qp", "0"}},
    };
    // Entry 0 is the 8-bit 4:2:0 file and the cases follow in order, so the comparison starts at 1
    // and entry i belongs to cases[i - 1].
    std::vector<std::array<int, 3>> values;
    {
        const auto frames = decodeAll(solid420());
        ASSERT_FALSE(frames.empty());
        auto sampling = frames.front().sampler();
        // The colour is flat, so chroma subsampling cannot change the result at this position.
        const auto ch = sampling.sampler.chroma(32, 32);
        values.push_back({sampling.sampler.luma(32, 32), ch.cb, ch.cr});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-f", "lavfi", "-i", kSolid};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto frames = decodeAll(ffmpegFixture(c.name, args));
        ASSERT_FALSE(frames.empty());
        auto sampling = frames.front().sampler();
        ASSERT_EQ(sampling.sampler.kind(), PixelSampler::Kind::yuv);
        const auto ch = sampling.sampler.chroma(32, 32);
        values.push_back({sampling.sampler.luma(32, 32), ch.cb, ch.cr});
    }
    for (size_t i = 1; i < values.size(); ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(values[i][k], values[0][k], 2) << "case " << i << " component " << k;
    }
    // Agreement between the formats would also hold if all shared one error, so the reference is
    // tied to computed values. For Y: 0.2126 * 51 + 0.7152 * 102 + 0.0722 * 204 is about 98.5, and
    // 16 + 98.5 * 219 / 255 is about 101.
    EXPECT_NEAR(values[0][0], 101, 2);
    EXPECT_NEAR(values[0][1], 178, 2);
    EXPECT_NEAR(values[0][2], 101, 2);
}

// Decoders that output only RGB: packed bytes, bit fields, and a palette (converted once).
TEST(PixelSampler, RgbOnlyDecodersGiveRgbSamples) {
    struct Case {
        const char* name;
        std::vector<std::string> codec;
        bool converted;
        // Largest difference per channel, or -1 to take the expected colour from ffmpeg. With five
        // bits, 128 becomes 16 of 31, which widens to about 132 and so needs the tolerance of 5.
        int tolerance;
    };
    const Case cases[] = {
        {"dec_rgb24_v2.mov", {"-c:v", "qtrle", "-pix_fmt", "rgb24"}, false, 0},
        {"dec_rgb555_v2.mov", {"-c:v", "qtrle", "-pix_fmt", "rgb555be"}, false, 5},
        {"dec_pal8_v2.mov", {"-c:v", "png", "-pix_fmt", "pal8"}, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-f", "lavfi", "-i",
                                         "color=c=0xFF8000:size=64x64:rate=5:duration=0.4,format=rgb24"};
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        const auto movie = ffmpegFixture(c.name, args);
        const auto frames = decodeAll(movie);
        ASSERT_FALSE(frames.empty());
        auto sampling = frames.front().sampler();
        ASSERT_EQ(sampling.sampler.kind(), PixelSampler::Kind::rgb);
        // keepAlive tells the two paths apart: it is empty when the decoded picture is sampled
        // directly and set when a converted copy is.
        EXPECT_EQ(bool(sampling.keepAlive), c.converted);
        const Rgb8 px = sampling.sampler.rgb(10, 20);
        int expected[3] = {255, 128, 0};
        int tolerance = c.tolerance;
        if (tolerance < 0) {
            // The palette holds an approximation of the colour: compare with ffmpeg's own decode.
            test::TempDir dir;
            const auto raw = dir / "frame.rgb";
            const auto run = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i",
                                               movie.string(), "-frames:v", "1", "-f",
                                               "rawvideo", "-pix_fmt", "rgb24", raw.string()});
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const auto bytes = test::readFileBytes(raw);
            ASSERT_EQ(bytes.size(), 64u * 64 * 3);
            // Raw rgb24 has no header or row padding, so row 10, column 20 starts at byte (10 * 64
            // + 20) * 3 = 1980. The cast keeps values above 127 from turning negative where char
            // is signed.
            for (int k = 0; k < 3; ++k) expected[k] = static_cast<unsigned char>(bytes[(10 * 64 + 20) * 3 + k]);
            tolerance = 0;
        }
        EXPECT_NEAR(px.r, expected[0], tolerance);
        EXPECT_NEAR(px.g, expected[1], tolerance);
        EXPECT_NEAR(px.b, expected[2], tolerance);
    }
    // The flat clips have only two equal frames; this one checks that a moving RGB movie also
    // decodes to its end.
    EXPECT_EQ(decodeAll(rgb_qtrle()).size(), 50u);
}

TEST(VideoDecoder, RangeDeliversFramesOverlappingIt) {
    struct Case {
        double start, end;
        double firstTime;
        size_t count;
    };
    // A frame lasts 0.04 s and counts when any part of it lies in the range, with the end
    // excluded. From 1.0 to 1.4 that is frames 25 to 34, as frame 35 starts at 1.4. From 1.5 on,
    // frame 37 spans 1.48 to 1.52, so frames 37 to 49 give 13.
    const Case cases[] = {
        {1.0, 1.4, 1.0, 10},     // whole frames
        {0.98, 1.4, 0.96, 11},   // the frame that straddles the start is delivered
        {1.5, INFINITY, 1.48, 13},
        {0.0, 0.2, 0.0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        auto decoder = VideoDecoder::open(h264_420());
        decoder->setRange(c.start, c.end);
        std::vector<double> times;
        VideoFrame frame;
        while (decoder->read(frame)) times.push_back(frame.timeSeconds);
        ASSERT_EQ(times.size(), c.count);
        EXPECT_NEAR(times.front(), c.firstTime, 1e-6);
        for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 0.04, 1e-6);
    }
}

TEST(VideoDecoder, SeekStartsAtOrBeforeTheTimeEvenWithReorderedFrames) {
    auto decoder = VideoDecoder::open(h264_420());
    // The same decoder jumps forward, back, to the last frame and to the start. Each round reads
    // to the end, so the next seek must also work from the finished state.
    for (double t : {1.7, 0.3, 1.96, 0.0}) {
        decoder->seek(t);
        VideoFrame frame;
        ASSERT_TRUE(decoder->read(frame));
        EXPECT_LE(frame.timeSeconds, t + 1e-9);
        double last = frame.timeSeconds;
        while (decoder->read(frame)) {
            EXPECT_GT(frame.timeSeconds, last);
            last = frame.timeSeconds;
        }
        // Arriving at 1.96 shows that frames held back for reordering still come out when the file
        // ends.
        EXPECT_NEAR(last, 1.96, 1e-6);
    }
}

TEST(VideoDecoder, TruncatedFileStopsWithAnError) {
    test::TempDir dir;
    const auto source = h264_420();
    const auto bytes = test::readFileBytes(source);
    const fs::path cut = dir / "cut.mp4";
    // Keeps the first 60 percent of the bytes. The index at the front survives, so open succeeds
    // and the loss shows only while reading.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 6 / 10));
    auto decoder = VideoDecoder::open(cut);
    ASSERT_TRUE(decoder);
    size_t frames = 0;
    VideoFrame frame;
    try {
        while (decoder->read(frame)) ++frames;
        // Reached when read() returns false, which would pass the cut off as a normal end of the
        // movie.
        FAIL() << "the truncated file read as complete (" << frames << " frames)";
    } catch (const VideoDecodeError& error) {
        // Frames ahead of the cut must be delivered before the error is thrown.
        EXPECT_GT(frames, 0u);
        EXPECT_LT(frames, 50u);
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

TEST(RgbConversion, ConvertsWithBt709AndDownscales) {
    const auto frames = decodeAll(solid420());
    ASSERT_FALSE(frames.empty());
    // Every resampling gives the same size and colours on a flat picture.
    for (const auto scaling : {RgbScaling::smooth, RgbScaling::area, RgbScaling::twoTap}) {
        SCOPED_TRACE(static_cast<int>(scaling));
        auto image = convertToRgb(frames.front().picture.get(), 32, scaling);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 32);
        EXPECT_EQ(image->height, 32);
        const auto* px = image->at(16, 16);
        // The colour went through 8-bit video-range YUV and back, so rounding may move a channel
        // by a few levels.
        EXPECT_NEAR(px[0], 0x33, 3);
        EXPECT_NEAR(px[1], 0x66, 3);
        EXPECT_NEAR(px[2], 0xCC, 3);
    }

    // The limit of 1280 exceeds the 64-pixel source, which must then keep its size.
    auto full = convertToRgb(frames.front().picture.get(), 1280);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 64);  // never upscaled
    EXPECT_EQ(convertToRgb(nullptr, 100), nullptr);
}

TEST(RgbConversion, ResamplingModesKeepTheirOwnScalers) {
    // Conversions of the same shape in every mode on one thread: each mode must give its
    // own result every time (a scaler kept for one mode must not serve another), and
    // area averaging must stay close to the reference filter.
    const auto frames = decodeAll(h264_420());
    ASSERT_FALSE(frames.empty());
    const AVFrame* picture = frames.front().picture.get();
    // The modes take turns, so each second call follows calls in the other two modes. A scaler
    // shared between modes would make the repeated result differ from the first.
    const auto smooth1 = convertToRgb(picture, 48, RgbScaling::smooth);
    const auto area1 = convertToRgb(picture, 48, RgbScaling::area);
    const auto twoTap1 = convertToRgb(picture, 48, RgbScaling::twoTap);
    const auto smooth2 = convertToRgb(picture, 48, RgbScaling::smooth);
    const auto area2 = convertToRgb(picture, 48, RgbScaling::area);
    const auto twoTap2 = convertToRgb(picture, 48, RgbScaling::twoTap);
    ASSERT_TRUE(smooth1 && area1 && twoTap1 && smooth2 && area2 && twoTap2);
    EXPECT_EQ(smooth1->pixels, smooth2->pixels);
    EXPECT_EQ(area1->pixels, area2->pixels);
    EXPECT_EQ(twoTap1->pixels, twoTap2->pixels);
    // The test picture has detail finer than the output grid, so the modes differ.
    EXPECT_NE(smooth1->pixels, area1->pixels);
    EXPECT_NE(area1->pixels, twoTap1->pixels);
    double difference = 0;
    for (std::size_t i = 0; i < smooth1->pixels.size(); ++i) {
        difference += std::abs(int(smooth1->pixels[i]) - int(area1->pixels[i]));
    }
    // The mean difference per channel value must stay below 6 of 255 levels. Comparing by index
    // works because both images come from the same picture with the same size limit.
    EXPECT_LT(difference / static_cast<double>(smooth1->pixels.size()), 6.0);
}

}  // namespace
}  // namespace lumivane
