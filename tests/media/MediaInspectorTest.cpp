/*
 * Checks what is reported about a movie, both from real files and from hand-made track readings.
 * The fixture tests go through inspect from end to end, while the others call makeMediaInfo, the
 * codec name helpers and the fingerprint directly, so that values no normal encoder writes can be
 * fed in. Expected fingerprints come from the sha256sum tool, which keeps them independent of the
 * code being tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "AtomTestSupport.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/model/Errors.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(MediaInspector, ProbesRealMovies) {
    struct Case {
        FixtureSpec spec;
        std::string codec, codecName;
        bool audio;
        std::string triplet;
    };
    const Case cases[] = {
        {{"1-2-1", "mov", false, true, true}, "avc1", "H.264 / AVC", true, "1-2-1"},
        {{"9-16-9", "mov", false, false, false, true}, "apch", "Apple ProRes 422 HQ", false, "9-16-9"},
        {{"", "mp4", true, true}, "avc1", "H.264 / AVC", true, "Untagged"},
    };
    for (const auto& c : cases) {
        const fs::path movie = movieFixture(c.spec);
        SCOPED_TRACE(movie.filename().string());
        const VideoMediaInfo info = MediaInspector::inspect(movie);
        EXPECT_EQ(info.url, movie);
        EXPECT_EQ(info.fileName, movie.filename().string());
        EXPECT_EQ(info.fileSizeBytes, static_cast<std::int64_t>(fs::file_size(movie)));
        EXPECT_NEAR(info.durationSeconds, 1.0, 0.05);
        EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
        EXPECT_EQ(info.totalFrames, 25);
        EXPECT_EQ(info.width, 160);
        EXPECT_EQ(info.height, 90);
        EXPECT_EQ(info.codecFourCC, c.codec);
        EXPECT_EQ(info.codecDisplayName, c.codecName);
        EXPECT_FALSE(info.isVariableFrameRate);
        // The video track's own bytes over its duration.
        EXPECT_GT(info.videoBitrateMbps, 0.0);
        // The whole file's bits spread over 0.9 s, which is shorter than the shortest duration
        // accepted above (0.95 s). A rate taken from the video track's bytes alone has to stay
        // below that.
        EXPECT_LT(info.videoBitrateMbps, static_cast<double>(info.fileSizeBytes) * 8 / 1e6 / 0.9);
        EXPECT_EQ(info.hasAudioTrack, c.audio);
        EXPECT_EQ(info.audioChannels, c.audio ? 1 : 0);
        EXPECT_EQ(info.audioSampleRate, c.audio ? 44100.0 : 0.0);
        EXPECT_EQ(info.containerExtension, c.spec.ext);
        EXPECT_EQ(info.colorMetadata.nclcTripletString(), c.triplet);
        // 16 lowercase hex digits, that is the first 8 bytes of the digest.
        EXPECT_EQ(info.sha256Short.size(), 16u);
        EXPECT_EQ(info.sha256Short.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(MediaInspector, RotatedTracksReportTheDisplayedSize) {
    const fs::path source = movieFixture({"1-1-1", "mov"});
    // Copying the streams leaves the encoded 160x90 frames as they are, so only the rotation tag
    // can account for the swapped sides.
    const fs::path rotated = commandFixture(
        "container_rotated.mov", {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source.string(), "-c", "copy",
                                  "-metadata:s:v:0", "rotate=90", "-f", "mov"});
    const VideoMediaInfo info = MediaInspector::inspect(rotated);
    EXPECT_EQ(info.width, 90);
    EXPECT_EQ(info.height, 160);
}

TEST(MediaInspector, VariableTimingIsFlagged) {
    // Ten frames 1/30 s apart, then frames 1/10 s apart.
    const fs::path movie = ffmpegFixture(
        "container_vfr.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=1", "-vf",
                              "setpts='if(lt(N,10),N/30,(N-10)/10+10/30)/TB'", "-fps_mode", "vfr", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-video_track_timescale", "3000"});
    // Frame 10 lands at 10/30 = 0.333 s and frame 29 at 1.9 + 0.333 = 2.233 s. Thirty frames over
    // roughly 2.3 s average about 13 per second, under the limit of 20 below, while the shortest
    // frame still lasts 1/30 s. The time scale of 3000 holds both steps exactly, as 100 and 300
    // ticks.
    const VideoMediaInfo info = MediaInspector::inspect(movie);
    EXPECT_TRUE(info.isVariableFrameRate) << info.frameRate;
    EXPECT_LT(info.frameRate, 20.0);
}

TEST(MediaInspector, FilesWithoutVideoFail) {
    TempDir dir;
    const fs::path audioOnly = ffmpegFixture("container_audio_only.mov",
                                             {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "pcm_s16le"});
    // Caught by hand because domain, code and text all matter here. This file is a sound container
    // that merely lacks a picture track; for the two unreadable paths further down only the error
    // type is fixed.
    try {
        MediaInspector::inspect(audioOnly);
        FAIL() << "no error";
    } catch (const LumivaneError& e) {
        EXPECT_EQ(e.domain(), "Lumivane.MediaInspector");
        EXPECT_EQ(e.code(), 1);
        EXPECT_STREQ(e.what(), "No video track found in container_audio_only.mov.");
    }
    writeFile(dir / "notes.mov", text("not a movie"));
    EXPECT_THROW(MediaInspector::inspect(dir / "notes.mov"), LumivaneError);
    EXPECT_THROW(MediaInspector::inspect(dir / "missing.mov"), LumivaneError);
}

TEST(MediaInspector, BuildsFactsFromTrackReadings) {
    using platform::ProbedMovie;
    using platform::ProbedVideoTrack;
    // A 10 s movie with one 1920x1080 video track. The cases below start from it and change only
    // the readings they are about.
    auto movieWith = [](float fps, std::optional<double> minDuration) {
        ProbedMovie m;
        m.durationSeconds = 10;
        ProbedVideoTrack v;
        v.naturalWidth = 1920;
        v.naturalHeight = 1080;
        v.nominalFrameRate = fps;
        v.minFrameDurationSeconds = minDuration;
        m.videoTracks.push_back(v);
        return m;
    };
    // The rate implied by the shortest frame is compared with the nominal one, and the margin is
    // relative. 33 against 30 is 10 % more and is flagged, 32 against 30 is 6.7 % and is not. 13.6
    // against 12 is flagged at 13 %, although its gap of 1.6 is smaller than the gap of 2 that
    // passed. A missing or zero shortest duration never flags.
    const struct {
        float fps;
        std::optional<double> minDuration;
        bool vfr;
    } rates[] = {
        {29.97f, 1.0 / 30, false}, {30, 1.0 / 33, true},      {30, 1.0 / 32, false}, {12, 1.0 / 13.6, true},
        {24, std::nullopt, false}, {24, 0.0, false},          {25, 1.0 / 25, false},
    };
    for (const auto& r : rates) {
        SCOPED_TRACE(r.fps);
        const auto info = MediaInspector::makeMediaInfo("a.mov", movieWith(r.fps, r.minDuration), 0, {}, "x");
        EXPECT_EQ(info.isVariableFrameRate, r.vfr);
    }

    // A nominal rate of 0 falls back to 24, so 10 s give 240 frames. The extension is lowercased
    // while the file name keeps its case, and a track without a codec code reads as "unkn".
    auto info = MediaInspector::makeMediaInfo("/x/Clip.MOV", movieWith(0, std::nullopt), 5, {}, "f");
    EXPECT_DOUBLE_EQ(info.frameRate, 24.0);
    EXPECT_EQ(info.totalFrames, 240);
    EXPECT_EQ(info.containerExtension, "mov");
    EXPECT_EQ(info.codecFourCC, "unkn");
    EXPECT_EQ(info.codecDisplayName, "UNKN");
    EXPECT_EQ(info.fileName, "Clip.MOV");

    ProbedMovie odd = movieWith(25, std::nullopt);
    // A zero size is raised to 1x1 and a duration that is not a number becomes 0. That would make
    // 0 * 25 = 0 frames, but the count is kept at 1 or more.
    odd.videoTracks[0].naturalWidth = 0;
    odd.videoTracks[0].naturalHeight = 0;
    odd.durationSeconds = std::nan("");
    info = MediaInspector::makeMediaInfo("noext", odd, 0, {}, "f");
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.height, 1);
    EXPECT_EQ(info.durationSeconds, 0.0);
    EXPECT_EQ(info.totalFrames, 1);
    EXPECT_EQ(info.containerExtension, "");

    // A quarter turn swaps the sides; absurd values are clamped, not trusted.
    ProbedMovie turned = movieWith(25, std::nullopt);
    // With the matrix (0, 1, -1, 0) the width becomes |-1 * 1080| = 1080 and the height |1 * 1920|
    // = 1920.
    turned.videoTracks[0].transform = {0, 1, -1, 0};
    info = MediaInspector::makeMediaInfo("t.mov", turned, 0, {}, "f");
    EXPECT_EQ(info.width, 1080);
    EXPECT_EQ(info.height, 1920);
    // Only a lower bound is checked for the width, since 1e300 * 1920 fits no integer and the
    // upper clamp is not what this test fixes. The NaN side falls to 1 and the endless duration to
    // 0.
    turned.videoTracks[0].transform = {1e300, 0, 0, std::nan("")};
    turned.durationSeconds = std::numeric_limits<double>::infinity();
    info = MediaInspector::makeMediaInfo("t.mov", turned, 0, {}, "f");
    EXPECT_GE(info.width, 1);
    EXPECT_EQ(info.height, 1);
    EXPECT_EQ(info.durationSeconds, 0.0);

    // The first audio track decides; an undescribable one counts as present with no format.
    ProbedMovie withAudio = movieWith(25, std::nullopt);
    withAudio.audioTracks.push_back({false, 0, 0});
    // This second track has a full format, so a fallback to it would show up as 2 channels at
    // 48000 Hz.
    withAudio.audioTracks.push_back({true, 48000, 2});
    info = MediaInspector::makeMediaInfo("a.mov", withAudio, 0, {}, "f");
    EXPECT_TRUE(info.hasAudioTrack);
    EXPECT_EQ(info.audioChannels, 0);
    EXPECT_EQ(info.audioSampleRate, 0.0);

    // Without any video track there is nothing to describe, so this throws instead of filling in
    // defaults.
    EXPECT_THROW(MediaInspector::makeMediaInfo("a.mov", ProbedMovie{}, 0, {}, "f"), LumivaneError);
}

TEST(MediaInspector, CodecNames) {
    // Matching is case-sensitive: "AVC1" is not taken for "avc1". An unknown code comes back as
    // its own text in upper case, just as "unkn" became "UNKN" above.
    const std::pair<std::string, std::string> cases[] = {
        {"ap4x", "Apple ProRes 4444 XQ"}, {"ap4h", "Apple ProRes 4444"}, {"apch", "Apple ProRes 422 HQ"},
        {"apcn", "Apple ProRes 422"},     {"apcs", "Apple ProRes 422 LT"}, {"apco", "Apple ProRes 422 Proxy"},
        {"aprn", "Apple ProRes RAW"},     {"aprh", "Apple ProRes RAW"},   {"hvc1", "HEVC / H.265"},
        {"hev1", "HEVC / H.265"},         {"avc1", "H.264 / AVC"},        {"avc3", "H.264 / AVC"},
        {"av01", "AV1"},                  {"dvh1", "Dolby Vision HEVC"},  {"dvhe", "Dolby Vision HEVC"},
        {"mp4v", "MPEG-4 Video"},         {"jpeg", "JPEG"},               {"AVC1", "AVC1"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(MediaInspector::friendlyCodecName(code), name) << code;
    // The highest byte is the first character: 61 76 63 31 spells "avc1". One byte outside ASCII,
    // such as A9, turns the whole code into "unkn", not just that character.
    EXPECT_EQ(MediaInspector::fourCCString(0x61766331u), "avc1");
    EXPECT_EQ(MediaInspector::fourCCString(0xA9617663u), "unkn");
}

// sha256sum prints the hex digest before the file name, so the first 16 characters are the same
// shortened form that the fingerprint uses.
std::string sha256Prefix(const fs::path& stream) {
    const CommandResult r = runCommand({"sha256sum", stream.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output.substr(0, 16);
}

TEST(MediaInspector, FingerprintHashesSizeHeadAndTail) {
    TempDir dir;
    // An empty file, one smaller than the head, and both sides of the 2 MiB limit. One byte over
    // the limit, the tail starts at 2,097,153 - 1,048,576 = 1,048,577, so the byte at 1,048,576
    // belongs to neither part.
    for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{2'097'152}, std::uint64_t{2'097'153}}) {
        SCOPED_TRACE(size);
        Bytes data(size);
        // i * 7 alone repeats every 256 bytes. The i / 4096 term shifts the pattern from block to
        // block, so a read that starts some blocks off gives different bytes.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
        writeFile(dir / "movie.bin", data);
        // What must be hashed: the size (little-endian), the first MiB, and the last MiB
        // only when the file is larger than 2 MiB.
        Bytes expected;
        // Lowest byte first: 1000 is 0x3E8 and gives E8 03, then six zero bytes.
        for (int i = 0; i < 8; ++i) expected.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        const std::size_t head = std::min<std::size_t>(data.size(), 1'048'576);
        expected.insert(expected.end(), data.begin(), data.begin() + static_cast<long>(head));
        if (size > 2'097'152) expected.insert(expected.end(), data.end() - 1'048'576, data.end());
        writeFile(dir / "expected.bin", expected);
        EXPECT_EQ(MediaInspector::fastFileFingerprint(dir / "movie.bin", static_cast<std::int64_t>(size)),
                  sha256Prefix(dir / "expected.bin"));
    }
    // An unreadable file gives this fixed text of 8 digits, not an exception.
    EXPECT_EQ(MediaInspector::fastFileFingerprint(dir / "missing.bin", 10), "00000000");
}

}  // namespace
}  // namespace lumivane
