// The loudness fix on small movies generated at test time: picture bit-exact, audio at
// the preset, source untouched, failures leave nothing behind.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/model/Errors.h"
#include "RemuxTestSupport.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::ffmpegFixture;

// Three seconds at 24 frames per second, so 72 frames, small enough to encode quickly.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=24:d=3"};

// Builds one generated audio input. The expression holds one formula per channel separated by "|",
// and their number has to fit the layout. Commas inside a formula need a backslash, or ffmpeg
// would take them as the end of the filter.
std::vector<std::string> tone(const std::string& expression, const std::string& layout, int rate = 48000,
                              double seconds = 3.0) {
    return {"-f", "lavfi", "-i",
            "aevalsrc=" + expression + ":s=" + std::to_string(rate) + ":c=" + layout + ":d=" + std::to_string(seconds)};
}

// Joins the parts in the order given. ffmpeg applies options to the next file on the command line,
// so inputs have to come before the mapping and codec options of the output.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A quiet two-tone programme with short loud bursts every half second (the limiter's work).
// The bursts are 5 ms, 1 kHz, Hann-shaped, five times the tones' level.
const std::string kStereoProgramme =
    "0.03*sin(2*PI*440*t)+0.015*sin(2*PI*1250*t)+"
    "0.15*lt(mod(t\\,1)\\,0.005)*(0.5-0.5*cos(2*PI*mod(t\\,1)/0.005))*sin(2*PI*1000*t)|"
    "0.03*sin(2*PI*550*t)+0.015*sin(2*PI*1250*t)";

// Carries the properties a careless remux loses: B-frame reordering, a 4:3 pixel aspect, colour
// tags, a 90-degree rotation and an audio language. The fix test compares each of them with the
// source.
fs::path h264StereoMov() {
    return ffmpegFixture("remux_h264_stereo_v2.mov",
                         join({kPicture, tone(kStereoProgramme, "stereo"),
                               {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g",
                                "24", "-pix_fmt", "yuv420p", "-vf", "setsar=4/3", "-color_primaries", "bt709",
                                "-color_trc", "bt709", "-colorspace", "bt709", "-metadata:s:v:0", "rotate=90",
                                "-c:a", "pcm_s16le", "-metadata:s:a:0", "language=fra", "-movflags", "+write_colr"}}));
}

// Every channel has a frequency of its own. The fourth in the 5.1 order is the low-frequency
// channel, hence its 60 Hz.
fs::path h264SurroundMp4() {
    return ffmpegFixture(
        "remux_h264_51.mp4",
        join({kPicture,
              tone("0.05*sin(2*PI*300*t)|0.05*sin(2*PI*400*t)|0.05*sin(2*PI*500*t)|0.02*sin(2*PI*60*t)|"
                   "0.03*sin(2*PI*700*t)|0.03*sin(2*PI*800*t)",
                   "5.1"),
              {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-pix_fmt", "yuv420p",
               "-c:a", "aac", "-b:a", "384k"}}));
}

// Mono at 44100 Hz, so a copy that assumed stereo or 48000 Hz would show up. The container is
// named outright with -f and not left to the .m4v extension.
fs::path hevcMonoM4v() {
    return ffmpegFixture("remux_hevc_mono.m4v",
                         join({kPicture, tone("0.06*sin(2*PI*440*t)+0.03*sin(2*PI*900*t)", "mono", 44100),
                               {"-map", "0:v", "-map", "1:a", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                "log-level=error:bframes=3", "-tag:v", "hvc1", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                "-f", "mp4"}}));
}

// Two audio tracks with different tones and languages, which makes a dropped or mislabelled track
// visible. This is the fixture whose gamma atom is written on purpose, for the case that expects
// one in the copy.
fs::path prores10TwoTracksMov() {
    return ffmpegFixture(
        "remux_prores10_two.mov",
        join({{"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=2"},
              tone("0.05*sin(2*PI*440*t)|0.05*sin(2*PI*660*t)", "stereo", 48000, 2.0),
              tone("0.05*sin(2*PI*500*t)|0.05*sin(2*PI*750*t)", "stereo", 48000, 2.0),
              {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt",
               "yuv422p10le", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-c:a",
               "pcm_s24le", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=deu", "-movflags",
               "+write_colr+write_gama", "-gamma", "2.4"}}));
}

fs::path hevcLateAudioMov() {
    return ffmpegFixture("remux_hevc_late_audio.mov",
                         join({kPicture, {"-itsoffset", "0.5"},
                               tone("0.05*sin(2*PI*440*t)|0.05*sin(2*PI*660*t)", "stereo", 48000, 2.0),
                               {"-map", "0:v", "-map", "1:a", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                "log-level=error", "-tag:v", "hvc1", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}}));
}

// The right channel is the exact negative of the left, a correlation of -1, so every audible
// buffer long enough to be tested counts as inverted.
fs::path invertedPhaseMov() {
    return ffmpegFixture("remux_inverted.mov",
                         join({kPicture, tone("0.05*sin(2*PI*440*t)|-0.05*sin(2*PI*440*t)", "stereo"),
                               {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                                "yuv420p", "-c:a", "pcm_s16le"}}));
}

/// A private copy of a fixture, so the fixed copy lands in a scratch folder.
fs::path stage(const test::TempDir& dir, const fs::path& fixture, const std::string& name) {
    // copy_file throws when the target already exists, so a name can be staged only once in a
    // folder.
    const fs::path copy = dir / name;
    fs::copy_file(fixture, copy);
    return copy;
}

// Returns the names and not just a count, so callers can tell an empty folder listing from
// leftovers of the fix, which works under a name with a leading dot.
std::vector<std::string> hiddenFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] == '.') names.push_back(name);
    }
    return names;
}

struct FixCase {
    const char* what;
    // A function and not a path: the table is built before any test runs, and the movie should be
    // generated only when its case does.
    std::function<fs::path()> fixture;
    std::string stagedName;
    DeliveryPreset preset;
    std::string expectedOutput;
    // The audio codec of the copy as ffprobe names it. It follows the container in the cases
    // below, 24-bit PCM for .mov and AAC for .mp4, and not the codec of the source.
    std::string expectedCodec;
    std::vector<std::string> colorKeysEqual;  // ffprobe video fields that must match the source
    // The check works both ways: a gamma atom must be in the copy when this is true and must be
    // absent when it is false.
    bool expectGama;
};

class RemuxFixTest : public ::testing::TestWithParam<FixCase> {};

TEST_P(RemuxFixTest, VideoIsBitExactAudioMeetsThePresetSourceUntouched) {
    const FixCase& c = GetParam();
    test::TempDir dir;
    const fs::path source = stage(dir, c.fixture(), c.stagedName);
    // Read before the fix starts, so that even a change of a single byte to the source shows up
    // afterwards.
    const std::string sourceBytes = test::readFileBytes(source);
    const LoudnessFigures before = test::ebur128(source, 0);
    const ScanReport report = test::reportFor(source, c.preset, before);

    const AudioFixResult result =
        AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, false, {}, test::ebur128Measurer());

    EXPECT_EQ(result.outputURL, dir / c.expectedOutput);
    ASSERT_TRUE(fs::exists(result.outputURL));
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
    EXPECT_EQ(test::readFileBytes(source), sourceBytes) << "the source changed";

    // Picture: the same packets with the same timestamps.
    EXPECT_EQ(test::videoPacketHashes(result.outputURL), test::videoPacketHashes(source));

    // What describes the picture comes along.
    const auto inProbe = test::probeStreams(source);
    const auto outProbe = test::probeStreams(result.outputURL);
    const auto inVideo = test::streamsOfType(inProbe, "video").at(0);
    const auto outVideo = test::streamsOfType(outProbe, "video").at(0);
    for (const char* key : {"codec_tag_string", "sample_aspect_ratio", "time_base", "width", "height", "pix_fmt"}) {
        // A key that ffprobe does not report becomes null. Missing on both sides counts as equal,
        // missing on one side does not.
        EXPECT_EQ(outVideo.value(key, nlohmann::json()), inVideo.value(key, nlohmann::json())) << key;
    }
    // The rotation is reported here, as a display matrix.
    EXPECT_EQ(outVideo.value("side_data_list", nlohmann::json()), inVideo.value("side_data_list", nlohmann::json()));
    for (const auto& key : c.colorKeysEqual) {
        EXPECT_EQ(outVideo.value(key, nlohmann::json()), inVideo.value(key, nlohmann::json())) << key;
    }
    EXPECT_EQ(!test::atomPayload(result.outputURL, "gama").empty(), c.expectGama);

    // Audio: every track, its format, language and start, at the target.
    const auto inAudio = test::streamsOfType(inProbe, "audio");
    const auto outAudio = test::streamsOfType(outProbe, "audio");
    // Has to be fatal, because the loop below uses one index for both lists and would read past
    // the end of a shorter output.
    ASSERT_EQ(outAudio.size(), inAudio.size());
    for (std::size_t i = 0; i < inAudio.size(); ++i) {
        SCOPED_TRACE("audio track " + std::to_string(i + 1));
        EXPECT_EQ(outAudio[i].at("codec_name"), c.expectedCodec);
        EXPECT_EQ(outAudio[i].at("channels"), inAudio[i].at("channels"));
        EXPECT_EQ(outAudio[i].at("sample_rate"), inAudio[i].at("sample_rate"));
        // The defaults let an absent layout equal an empty one, and on the next line an absent
        // language equal "und", the code for undetermined.
        EXPECT_EQ(outAudio[i].value("channel_layout", ""), inAudio[i].value("channel_layout", ""));
        EXPECT_EQ(outAudio[i]["tags"].value("language", "und"), inAudio[i]["tags"].value("language", "und"));
        // ffprobe writes times as strings, so they are converted before comparing. The tolerance
        // of 2 ms is far below the half second by which the late track starts.
        EXPECT_NEAR(std::stod(outAudio[i].at("start_time").get<std::string>()),
                    std::stod(inAudio[i].at("start_time").get<std::string>()), 0.002);
        // Each track is measured by itself, so one that was passed over cannot hide behind another
        // that meets the preset.
        const LoudnessFigures after = test::ebur128(result.outputURL, static_cast<int>(i));
        // Loudness may miss the target by half a unit either way, but the true peak has an upper
        // limit with no tolerance.
        EXPECT_NEAR(after.integratedLUFS, c.preset.targetLUFS(), 0.5);
        EXPECT_LE(after.truePeakdBTP, c.preset.maxTruePeakdBTP());
    }

    // The figures are handed through from the report unchanged, so they must be equal exactly.
    EXPECT_EQ(result.previousLUFS, before.integratedLUFS);
    EXPECT_EQ(result.previousTruePeakdBTP, before.truePeakdBTP);
    // The gain is the plain difference of two loudness values: a source at -30 with a target of
    // -14 would give +16 dB.
    EXPECT_NEAR(result.appliedGainDB, c.preset.targetLUFS() - before.integratedLUFS, 1e-9);
    EXPECT_NEAR(result.updatedLUFS, c.preset.targetLUFS(), 0.5);
    // With the repair switched off no buffer may be counted.
    EXPECT_EQ(result.fixedPhaseBlocks, 0);
    EXPECT_GE(result.elapsedSeconds, 0.05);
}

// The staged names also cover how the output is named: "Spot.MOV" gives a lower-case extension,
// .m4v becomes .mp4, and a name that already ends in the suffix twice comes out with it once.
INSTANTIATE_TEST_SUITE_P(
    Movies, RemuxFixTest,
    ::testing::Values(
        FixCase{"h264 b-frames stereo mov", h264StereoMov, "Spot.MOV", DeliveryPreset::youtube, "Spot_AudioFixed.mov",
                "pcm_s24le", {"color_primaries", "color_transfer", "color_space"}, false},
        FixCase{"h264 b-frames 5.1 mp4", h264SurroundMp4, "Spot.mp4", DeliveryPreset::euBroadcast,
                "Spot_AudioFixed.mp4", "aac", {}, false},
        FixCase{"hevc mono m4v", hevcMonoM4v, "Spot_AudioFixed_AudioFixed.m4v", DeliveryPreset::podcast,
                "Spot_AudioFixed.mp4", "aac", {}, false},
        FixCase{"prores 10-bit two tracks mov", prores10TwoTracksMov, "Spot.mov", DeliveryPreset::netflix,
                "Spot_AudioFixed.mov", "pcm_s24le", {"color_primaries", "color_transfer", "color_space"}, true},
        FixCase{"hevc mov, audio starting late", hevcLateAudioMov, "Late.mov", DeliveryPreset::usBroadcast,
                "Late_AudioFixed.mov", "pcm_s24le", {}, false}),
    [](const ::testing::TestParamInfo<FixCase>& info) {
        // Test names may hold only letters, digits and underscores, so "h264 b-frames 5.1 mp4"
        // becomes "h264_b_frames_5_1_mp4". Two descriptions that differ only in punctuation would
        // collide.
        std::string name = info.param.what;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(RemuxFix, OwnAnalysisBeforeAndAfterMeetsThePreset) {
    struct Case {
        std::function<fs::path()> fixture;
        std::string name;
        DeliveryPreset preset;
    };
    // One case for each container, so the full path is run with PCM as well as with AAC output.
    for (const Case& c : {Case{h264StereoMov, "Spot.mov", DeliveryPreset::youtube},
                          Case{h264SurroundMp4, "Spot.mp4", DeliveryPreset::usBroadcast}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path source = stage(dir, c.fixture(), c.name);
        const VideoMediaInfo info = MediaInspector::inspect(source);
        ScanConfiguration config;
        config.preset = c.preset;
        // The scan supplies the starting figures that the other tests take from elsewhere, so a
        // wrong measurement would lead to a wrong gain here.
        const AudioScanResult scan = AudioHealthEngine::analyze(info, config, [](const ScanProgress&) {});
        const ScanReport report(Uuid::random(), std::chrono::system_clock::now(), 1.0, info.totalFrames, info,
                                scan.summary, scan.issues, {}, c.preset);

        // No measurer is passed, so the default one produces the updated figures. Scan, fix and
        // final measurement all run on the library's own code.
        const AudioFixResult result = AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, true);
        // Equal without tolerance, as the value is taken from the report and not measured again.
        EXPECT_EQ(result.previousLUFS, scan.summary.integratedLUFS);
        EXPECT_NEAR(result.updatedLUFS, c.preset.targetLUFS(), 0.5);
        EXPECT_LE(result.updatedTruePeakdBTP, c.preset.maxTruePeakdBTP());
        EXPECT_EQ(test::videoPacketHashes(result.outputURL), test::videoPacketHashes(source));
    }
}

TEST(RemuxFix, InvertedRightChannelIsRepairedInTheCopy) {
    test::TempDir dir;
    const fs::path source = stage(dir, invertedPhaseMov(), "Phase.mov");
    const ScanReport report = test::reportFor(source, DeliveryPreset::youtube, test::ebur128(source, 0));
    const AudioFixResult result =
        AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, true, {}, test::ebur128Measurer());
    // The count goes up for every inverted buffer, not once per track, so three seconds of
    // inverted sound must give well more than a handful.
    EXPECT_GT(result.fixedPhaseBlocks, 10);

    // Decodes the first audio track to raw interleaved 32-bit floats on standard output, so the
    // check sees what a player would hear and not what the fix reports.
    const test::CommandResult pcm = test::runCommand({"ffmpeg", "-v", "error", "-i", result.outputURL.string(), "-map",
                                                      "0:a:0", "-f", "f32le", "-ac", "2", "-"});
    ASSERT_EQ(pcm.exitCode, 0);
    // The division drops any bytes after the last whole float.
    std::vector<float> samples(pcm.output.size() / sizeof(float));
    // Copied and not cast, because the text buffer is not guaranteed to be aligned for floats.
    std::memcpy(samples.data(), pcm.output.data(), samples.size() * sizeof(float));
    double l2 = 0, r2 = 0, lr = 0;
    // The index counts samples of both channels, so 48000 is frame 24000, half a second in. It
    // must be even, or left and right would swap roles. The condition i + 1 keeps the right sample
    // inside the vector.
    for (std::size_t i = 48000; i + 1 < samples.size(); i += 2) {  // past the first ramp
        l2 += double(samples[i]) * samples[i];
        r2 += double(samples[i + 1]) * samples[i + 1];
        lr += double(samples[i]) * samples[i + 1];
    }
    // The source stood at -1, so a value near +1 shows the right channel was turned over and not
    // merely muted or mixed.
    EXPECT_GT(lr / std::sqrt(l2 * r2), 0.99);
}

/// Expects a LumivaneError with this domain, code and message.
template <typename F>
void expectError(F&& run, const std::string& domain, int code, const std::string& message) {
    try {
        run();
        // Not fatal, so the caller still goes on to check the source and the folder.
        ADD_FAILURE() << "no error";
    } catch (const LumivaneError& e) {
        EXPECT_EQ(e.domain(), domain);
        EXPECT_EQ(e.code(), code);
        // An empty message means that the text is left open and only domain and code count.
        if (!message.empty()) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(RemuxFix, RefusalsAndFailuresLeaveTheSourceAndNoOutput) {
    struct Case {
        const char* what;
        std::function<fs::path()> fixture;
        std::string stagedName;
        std::string outputName;
        std::function<void(const fs::path&)> damage;  // applied to the staged copy
        // Tells the refusals apart. Without it, a case could pass because the fix stopped for an
        // unrelated reason.
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no audio track",
         [] {
             // The picture is the only input, so the file has no audio track at all.
             return ffmpegFixture("remux_no_audio.mov",
                                  join({kPicture, {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"}}));
         },
         "Silent.mov", "Silent_AudioFixed.mov", nullptr, 2, "No audio track found to normalize."},
        {"no video track",
         [] { return ffmpegFixture("remux_audio_only.mov", join({tone("0.1*sin(2*PI*440*t)", "mono"), {"-c:a", "pcm_s16le"}})); },
         "Voice.mov", "Voice_AudioFixed.mov", nullptr, 1, "No video track found."},
        {"a rate AAC cannot carry",
         [] {
             // 37800 Hz is not among the sampling rates AAC defines, while ALAC can store it. The
             // source is therefore valid, and it is the .mp4 output that cannot be written.
             return ffmpegFixture("remux_alac_37800.mp4",
                                  join({kPicture, tone("0.1*sin(2*PI*440*t)|0.1*sin(2*PI*440*t)", "stereo", 37800),
                                        {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast",
                                         "-pix_fmt", "yuv420p", "-c:a", "alac"}}));
         },
         "Odd.mp4", "Odd_AudioFixed.mp4", nullptr, 11,
         "Audio track 1 (2 channels) can't be written into a .mp4 file. Nothing was changed \u2014 fix this file's "
         "loudness in your editor instead."},
        {"the source is already the fixed copy's name", h264StereoMov, "Spot_AudioFixed.mov", "Spot_AudioFixed.mov",
         nullptr, 4, ""},
        {"a source cut short part-way",
         [] {
             // With faststart the index comes before the media data. The cut file therefore still
             // opens and lists its tracks, and the failure comes only when samples past the cut
             // are read.
             return ffmpegFixture("remux_faststart.mov",
                                  join({kPicture, tone("0.1*sin(2*PI*440*t)", "stereo"),
                                        {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast",
                                         "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-movflags", "+faststart"}}));
         },
         "Cut.mov", "Cut_AudioFixed.mov",
         [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) * 6 / 10); }, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path source = stage(dir, c.fixture(), c.stagedName);
        // A nullptr in the table makes an empty std::function, which tests as false. Calling it
        // would throw.
        if (c.damage) c.damage(source);
        // Taken after the damage, because the damaged file is the source that the fix has to leave
        // alone.
        const std::string sourceBytes = test::readFileBytes(source);
        ScanReport report = test::reportFor(source, DeliveryPreset::youtube, {-30.0, -20.0});
        expectError([&] { AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, true, {}, test::ebur128Measurer()); },
                    "Lumivane.AudioFix", c.code, c.message);
        EXPECT_EQ(test::readFileBytes(source), sourceBytes);
        // When the source already bears the output's name, that file has to be there, so the check
        // for a missing output does not apply. The comparison above shows it was not overwritten.
        if (c.outputName != c.stagedName) {
            EXPECT_FALSE(fs::exists(dir / c.outputName));
        }
        EXPECT_TRUE(hiddenFiles(dir.path()).empty());
    }
}

TEST(RemuxFix, ColourTagsComeFromTheMovieAsItIsNow) {
    struct Case {
        const char* name;
        const char* scannedAs;
        std::function<void(const fs::path&)> changeAfterScan;
        const char* copyTags;
    };
    // Together these spell 1-2-1: BT.709 primaries and matrix with the transfer function marked as
    // unspecified.
    ColorMetadata broadcast;
    broadcast.colorPrimaries = 1;
    broadcast.transferFunction = 2;
    broadcast.matrixCoefficients = 1;
    const Case cases[] = {
        {"patched to 1-1-1 after the scan", "1-2-1",
         [](const fs::path& m) { QuickTimeAtomPatcher::patchColorTags(m, GammaPatchTarget::rec709QuickTime, true); },
         "1-1-1"},
        {"restored to 1-2-1 after the scan", "1-1-1",
         [&](const fs::path& m) { QuickTimeAtomPatcher::restoreColorTags(m, broadcast); }, "1-2-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The tag for an unspecified transfer is called "unknown" in ffmpeg. scannedAs is turned
        // into a string first, since comparing two character pointers would compare addresses.
        const std::string trc = std::string(c.scannedAs) == "1-2-1" ? "unknown" : "bt709";
        // The triplet is part of the fixture's name, so the two variants do not share one file.
        const fs::path tagged = ffmpegFixture(std::string("remux_tags_") + c.scannedAs + ".mov",
                                              join({kPicture, tone("0.05*sin(2*PI*440*t)", "stereo"),
                                                    {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                                     "-color_primaries", "bt709", "-color_trc", trc, "-colorspace",
                                                     "bt709", "-c:a", "pcm_s16le", "-movflags", "+write_colr"}}));
        const fs::path source = stage(dir, tagged, "Spot.mov");
        const ScanReport report = test::reportFor(source, DeliveryPreset::youtube, {-30.0, -20.0});
        // Pins down the stale value. The report must differ from what the movie holds after the
        // change, or the test could not tell which of them the copy followed.
        ASSERT_EQ(report.mediaInfo.colorMetadata.nclcTripletString(), c.scannedAs);
        // Runs after the report was made, so from here on the report and the file disagree about
        // the colour tags.
        c.changeAfterScan(source);
        const AudioFixResult result =
            AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, false, {}, test::ebur128Measurer());
        EXPECT_EQ(QuickTimeAtomPatcher::inspectColorMetadata(result.outputURL).nclcTripletString(), c.copyTags);
    }
}

TEST(RemuxFix, AnOlderOutputIsReplaced) {
    test::TempDir dir;
    const fs::path source = stage(dir, h264StereoMov(), "Spot.mov");
    {
        std::ofstream old(dir / "Spot_AudioFixed.mov");
        old << "an older fix";
    }
    const ScanReport report = test::reportFor(source, DeliveryPreset::youtube, test::ebur128(source, 0));
    const AudioFixResult result =
        AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, false, {}, test::ebur128Measurer());
    // The old file is 12 bytes long, so anything over 1000 can't be the leftover. The packet
    // comparison then shows that the new content is a full copy.
    EXPECT_GT(fs::file_size(result.outputURL), 1000u);
    EXPECT_EQ(test::videoPacketHashes(result.outputURL), test::videoPacketHashes(source));
}

// A source under a name of the longest length (four-byte characters): the copy, written
// under a hidden name beside it first, takes a shortened name of its own, and nothing
// else is left in the folder.
TEST(RemuxFix, ASourceUnderTheLongestNameGetsItsCopy) {
    test::TempDir dir;
    std::string name;
    // 62 characters of four bytes give 248, and "abc.mov" adds 7, which makes 255 bytes, the usual
    // limit for one file name. Adding a suffix or a leading dot to it would go over.
    for (int i = 0; i < 62; ++i) name += "\U0001F3AC";
    name += "abc.mov";
    ASSERT_EQ(name.size(), 255u);
    const fs::path source = stage(dir, h264StereoMov(), name);
    const ScanReport report = test::reportFor(source, DeliveryPreset::youtube, {-30.0, -20.0});
    // The figures are of no interest here, so the measurement is replaced by one that returns
    // defaults.
    const auto notMeasured = [](const fs::path&, DeliveryPreset, std::stop_token) { return LoudnessFigures{}; };
    const AudioFixResult result = AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, false, {}, notMeasured);
    // The name is shortened by outputLocation, and the fix must report the same place, as callers
    // may ask for it without running the fix.
    EXPECT_EQ(result.outputURL, AudioRemuxNormalizer::outputLocation(source));
    EXPECT_LE(result.outputURL.filename().string().size(), 255u);
    EXPECT_GT(fs::file_size(result.outputURL), 1000u);
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
    // The source and its copy, nothing more.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

TEST(RemuxFix, CancellingLeavesNoOutputBehind) {
    test::TempDir dir;
    const fs::path source = stage(dir, h264StereoMov(), "Spot.mov");
    const ScanReport report = test::reportFor(source, DeliveryPreset::youtube, {-30.0, -20.0});
    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on how fast the fix
    // runs.
    stop.request_stop();
    // Cancelling surfaces as an exception type of its own and not as a LumivaneError, so callers
    // can tell it from a failure.
    EXPECT_THROW(AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, false, stop.get_token(),
                                                                   test::ebur128Measurer()),
                 CancellationError);
    EXPECT_FALSE(fs::exists(dir / "Spot_AudioFixed.mov"));
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

TEST(RemuxFix, AFailingMeasurementKeepsTheFinishedCopy) {
    test::TempDir dir;
    const fs::path source = stage(dir, h264StereoMov(), "Spot.mov");
    const ScanReport report = test::reportFor(source, DeliveryPreset::youtube, {-30.0, -20.0});
    // The measurer runs on the finished copy, so this error comes at a point where the output is
    // already in place.
    auto failing = [](const fs::path&, DeliveryPreset, std::stop_token) -> LoudnessFigures {
        throw LumivaneError("Lumivane.Media", 1, "cannot measure");
    };
    // The measurer's error arrives with its own domain and code, not wrapped in the fix's
    // "Lumivane.AudioFix".
    expectError([&] { AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, false, {}, failing); },
                "Lumivane.Media", 1, "cannot measure");
    // Unlike the failures above, this one keeps its output: the copy is complete and only its
    // figures are missing.
    EXPECT_TRUE(fs::exists(dir / "Spot_AudioFixed.mov"));
}

}  // namespace
}  // namespace lumivane
