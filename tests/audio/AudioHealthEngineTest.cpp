// The whole analysis on small movies made with the ffmpeg command line: rates, channel
// layouts, several tracks, silence, short audio, damaged files, cancellation, and each
// finding on both sides of its threshold.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <stop_token>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/model/Errors.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::ffmpegFixture;

// An aevalsrc expression with its commas escaped for the filter graph.
std::string escaped(std::string expr) {
    std::string out;
    for (char c : expr) {
        if (c == ',') out += '\\';
        out += c;
    }
    return out;
}

std::string amp(double dbfs) { return std::to_string(std::pow(10.0, dbfs / 20.0)); }

// A movie of `seconds` with a tiny picture and the given audio: one aevalsrc source
// per track, written as 32-bit float PCM unless another codec is asked for.
fs::path movie(const std::string& name, double seconds, const std::vector<std::string>& trackExprs,
               int rate = 48000, const std::string& layout = "stereo", const std::string& codec = "pcm_f32le") {
    const std::string d = std::to_string(seconds);
    std::vector<std::string> args{"-f", "lavfi", "-i", "color=c=black:s=160x90:r=24:d=" + d};
    for (const auto& e : trackExprs) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "aevalsrc=exprs=" + escaped(e) + ":s=" + std::to_string(rate) + ":c=" + layout +
                                     ":d=" + d});
    }
    args.insert(args.end(), {"-map", "0:v"});
    for (std::size_t i = 0; i < trackExprs.size(); ++i) args.insert(args.end(), {"-map", std::to_string(i + 1) + ":a"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", codec});
    return ffmpegFixture(name, args);
}

VideoMediaInfo infoFor(const fs::path& path, double rate, int channels, double seconds, double fps = 24.0) {
    VideoMediaInfo info;
    info.url = path;
    info.fileName = path.filename().string();
    info.durationSeconds = seconds;
    info.frameRate = fps;
    info.audioSampleRate = rate;
    info.audioChannels = channels;
    info.hasAudioTrack = true;
    return info;
}

AudioScanResult analyze(const VideoMediaInfo& info, DeliveryPreset preset = DeliveryPreset::euBroadcast) {
    ScanConfiguration config;
    config.preset = preset;
    return AudioHealthEngine::analyze(info, config, nullptr);
}

std::vector<QCIssue> ofCategory(const AudioScanResult& r, QCCategory category) {
    std::vector<QCIssue> out;
    for (const auto& i : r.issues)
        if (i.category == category) out.push_back(i);
    return out;
}

const std::string kSine1k = "sin(2*PI*1000*t)";

TEST(AudioAnalysis, SteadyToneAtEveryRate) {
    // A -23 dBFS stereo 1 kHz tone reads -23 LUFS whatever the file's rate; 32 kHz is
    // measured at 48 kHz.
    for (int rate : {32000, 44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const auto path = movie("tone23_" + std::to_string(rate) + ".mov", 3.0, {amp(-23) + "*" + kSine1k}, rate);
        int progressCalls = 0;
        ScanConfiguration config;
        config.preset = DeliveryPreset::euBroadcast;
        const auto r = AudioHealthEngine::analyze(infoFor(path, rate, 2, 3.0), config, [&](const ScanProgress& p) {
            ++progressCalls;
            EXPECT_EQ(p.phase, AudioHealthEngine::kProgressPhase);
            EXPECT_DOUBLE_EQ(p.fractionCompleted, 0.58);
        });
        EXPECT_EQ(progressCalls, 1);
        EXPECT_TRUE(r.summary.hasAudio);
        EXPECT_NEAR(r.summary.integratedLUFS, -23.0, 0.1);
        EXPECT_NEAR(r.summary.loudnessRangeLU, 0.0, 0.1);
        EXPECT_NEAR(r.summary.leftRMSdBFS, -26.01, 0.05);
        EXPECT_NEAR(r.summary.rightRMSdBFS, -26.01, 0.05);
        EXPECT_NEAR(r.summary.truePeakdBTP, -23.0, 0.1);
        EXPECT_NEAR(r.summary.minPhaseCorrelation, 1.0, 1e-3);
        EXPECT_EQ(r.summary.timeline.size(), 30u);
        EXPECT_EQ(r.speechEnvelope.size(), 60u);
        EXPECT_TRUE(r.issues.empty());
    }
}

TEST(AudioAnalysis, ChannelLayoutsAndTracks) {
    // One channel: measured as one, right level equals left, correlation 1 throughout.
    auto mono = analyze(infoFor(movie("mono20.mov", 2.0, {amp(-20) + "*" + kSine1k}, 48000, "mono"), 48000, 1, 2));
    EXPECT_NEAR(mono.summary.integratedLUFS, -23.0, 0.1);
    EXPECT_DOUBLE_EQ(mono.summary.rightRMSdBFS, mono.summary.leftRMSdBFS);
    for (const auto& p : mono.summary.timeline) EXPECT_DOUBLE_EQ(p.phaseCorrelation, 1.0);

    // 5.1 (the EBU five-channel case 6 plus a loud LFE): L, R, C at -28 dBFS, Ls, Rs at
    // -30 dBFS. The standard weights the surrounds and reads -23 LUFS; here the six
    // channels reach the meter only as the two-channel down-mix L + 0.707 C + 0.707 Ls,
    // and the coherent tones add in amplitude, so the reading is the down-mix's level.
    const std::string l = amp(-28) + "*" + kSine1k, s = amp(-30) + "*" + kSine1k;
    const auto surround = analyze(infoFor(
        movie("surround51.mov", 2.0, {l + "|" + l + "|" + l + "|0.3*sin(2*PI*50*t)|" + s + "|" + s}, 48000, "5.1"),
        48000, 6, 2));
    const double downMix = std::pow(10, -28 / 20.0) * (1 + std::sqrt(0.5)) + std::sqrt(0.5) * std::pow(10, -30 / 20.0);
    EXPECT_NEAR(surround.summary.integratedLUFS, 20 * std::log10(downMix), 0.1);  // about -20.9; LFE left out

    // Two stereo tracks are summed: two in-phase -29 dBFS tones make one at -23 dBFS.
    const std::string t = amp(-29) + "*" + kSine1k;
    const auto two = analyze(infoFor(movie("twotracks.mov", 2.0, {t, t}), 48000, 2, 2));
    EXPECT_NEAR(two.summary.integratedLUFS, -29.0 + 20 * std::log10(2.0), 0.1);

    // AAC audio decodes through the same path.
    const auto aac =
        analyze(infoFor(movie("tone23_aac.mp4", 3.0, {amp(-23) + "*" + kSine1k}, 48000, "stereo", "aac"), 48000, 2, 3));
    EXPECT_NEAR(aac.summary.integratedLUFS, -23.0, 0.2);
}

TEST(AudioAnalysis, SilenceShortAudioAndMissingAudio) {
    const auto silent = analyze(infoFor(movie("silence.mov", 2.0, {"0"}), 48000, 2, 2));
    EXPECT_TRUE(silent.summary.hasAudio);
    EXPECT_DOUBLE_EQ(silent.summary.integratedLUFS, -70.0);
    EXPECT_DOUBLE_EQ(silent.summary.momentaryMaxLUFS, -70.0);
    EXPECT_DOUBLE_EQ(silent.summary.loudnessRangeLU, 0.0);
    EXPECT_DOUBLE_EQ(silent.summary.truePeakdBTP, -96.0);
    EXPECT_DOUBLE_EQ(silent.summary.leftRMSdBFS, -96.0);
    EXPECT_DOUBLE_EQ(silent.summary.rightRMSdBFS, -96.0);
    EXPECT_DOUBLE_EQ(silent.summary.minPhaseCorrelation, 1.0);
    EXPECT_DOUBLE_EQ(silent.summary.avgPhaseCorrelation, 1.0);
    ASSERT_EQ(silent.summary.timeline.size(), 20u);
    for (const auto& p : silent.summary.timeline) {
        EXPECT_DOUBLE_EQ(p.momentaryLUFS, -65.0);
        EXPECT_DOUBLE_EQ(p.shortTermLUFS, -65.0);
        EXPECT_DOUBLE_EQ(p.truePeakdBTP, -65.0);
        EXPECT_DOUBLE_EQ(p.phaseCorrelation, 1.0);
    }
    EXPECT_TRUE(silent.issues.empty());

    // 250 ms: two blocks, four envelope points at 25 ms steps of 50 ms.
    const auto quarter = analyze(infoFor(movie("quarter.mov", 0.25, {amp(-20) + "*" + kSine1k}), 48000, 2, 0.25));
    ASSERT_EQ(quarter.summary.timeline.size(), 2u);
    ASSERT_EQ(quarter.speechEnvelope.size(), 4u);
    const double times[] = {0.025, 0.075, 0.125, 0.175};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(quarter.speechEnvelope[i].timeSeconds, times[i], 1e-12);
    EXPECT_GT(quarter.speechEnvelope[3].energy, 0.05f);

    // Less than one block: the empty result.
    const auto tiny = analyze(infoFor(movie("tiny.mov", 0.05, {amp(-20) + "*" + kSine1k}), 48000, 2, 0.05));
    EXPECT_EQ(tiny.summary, AudioHealthSummary::empty());
    EXPECT_TRUE(tiny.speechEnvelope.empty());

    // No audio track in the file, and no audio in the media facts (the file is not opened).
    const auto videoOnly = ffmpegFixture("videoonly.mov", {"-f", "lavfi", "-i", "color=c=black:s=160x90:r=24:d=1",
                                                           "-c:v", "libx264", "-preset", "ultrafast"});
    EXPECT_EQ(analyze(infoFor(videoOnly, 48000, 2, 1)).summary, AudioHealthSummary::empty());
    auto none = infoFor("/nonexistent/file.mov", 48000, 2, 1);
    none.hasAudioTrack = false;
    EXPECT_FALSE(analyze(none).summary.hasAudio);
}

TEST(AudioAnalysis, UnreadableAndDamagedFilesRaise) {
    EXPECT_THROW(analyze(infoFor("/nonexistent/file.mov", 48000, 2, 1)), LumivaneError);

    // A file cut off in the middle of its audio must not be measured as if complete.
    const auto whole = ffmpegFixture(
        "faststart.mov", {"-f", "lavfi", "-i", "color=c=black:s=160x90:r=24:d=4", "-f", "lavfi", "-i",
                          "aevalsrc=exprs=0.1*sin(2*PI*1000*t):s=48000:c=stereo:d=4", "-c:v", "libx264", "-preset",
                          "ultrafast", "-c:a", "pcm_f32le", "-movflags", "+faststart"});
    test::TempDir dir;
    const std::string bytes = test::readFileBytes(whole);
    std::ofstream(dir / "cut.mov", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    try {
        analyze(infoFor(dir / "cut.mov", 48000, 2, 4));
        FAIL() << "a truncated file was measured";
    } catch (const LumivaneError& e) {
        EXPECT_EQ(e.domain(), "Lumivane.AudioReader");
        EXPECT_EQ(e.code(), 3);
    }
}

TEST(AudioAnalysis, CancellationStopsTheRead) {
    const auto path = movie("tone23_48000.mov", 3.0, {amp(-23) + "*" + kSine1k});
    std::stop_source stop;
    stop.request_stop();
    ScanConfiguration config;
    EXPECT_THROW(AudioHealthEngine::analyze(infoFor(path, 48000, 2, 3), config, nullptr, stop.get_token()),
                 CancellationError);
    // Stop asked for from the progress report, i.e. once reading has begun.
    std::stop_source later;
    EXPECT_THROW(AudioHealthEngine::analyze(infoFor(path, 48000, 2, 3), config,
                                            [&](const ScanProgress&) { later.request_stop(); }, later.get_token()),
                 CancellationError);
}

// Each finding raised by a generated movie and absent just on the other side of its threshold.
TEST(AudioAnalysis, FindingsOnBothSidesOfTheirThresholds) {
    struct Case {
        const char* name;
        std::vector<std::string> exprs;
        double seconds;
        QCCategory category;
        bool expected;
    } cases[] = {
        // EU Broadcast: -23 LUFS +- 1.0.
        {"tone_m21_8", {amp(-21.8) + "*" + kSine1k}, 3.0, QCCategory::audioLoudness, true},
        {"tone_m22_2", {amp(-22.2) + "*" + kSine1k}, 3.0, QCCategory::audioLoudness, false},
        {"tone_m24_2", {amp(-24.2) + "*" + kSine1k}, 3.0, QCCategory::audioLoudness, true},
        // Quarter-rate tone with samples 45 degrees off its crests; ceiling -1 dBTP.
        {"tp_m0_8", {amp(-0.8) + "*sin(2*PI*12000*t+PI/4)"}, 1.0, QCCategory::audioTruePeak, true},
        {"tp_m1_2", {amp(-1.2) + "*sin(2*PI*12000*t+PI/4)"}, 1.0, QCCategory::audioTruePeak, false},
        // Right channel shifted so the correlation is -cos(shift): -0.28 starts a run, -0.22 does not.
        {"phase_m028", {amp(-20) + "*" + kSine1k + "|" + amp(-20) + "*-sin(2*PI*1000*t+" + std::to_string(std::acos(0.28)) + ")"},
         1.0, QCCategory::audioPhase, true},
        {"phase_m022", {amp(-20) + "*" + kSine1k + "|" + amp(-20) + "*-sin(2*PI*1000*t+" + std::to_string(std::acos(0.22)) + ")"},
         1.0, QCCategory::audioPhase, false},
        // Right channel at -56 dBFS peak (-59 dB mean square) is dead; at -54 (-57 dB) it is not.
        {"dead_m56", {amp(-20) + "*" + kSine1k + "|" + amp(-56) + "*" + kSine1k}, 1.0, QCCategory::audioChannel, true},
        {"dead_m54", {amp(-20) + "*" + kSine1k + "|" + amp(-54) + "*" + kSine1k}, 1.0, QCCategory::audioChannel, false},
        // A 15 dB step after 4 s at -35 dBFS rises 11.2 LU in 1.2 s; a 14 dB step only 10.3.
        {"jump_15", {"if(lt(t,4)," + amp(-35) + "," + amp(-20) + ")*" + kSine1k}, 8.0, QCCategory::audioJump, true},
        {"jump_14", {"if(lt(t,4)," + amp(-35) + "," + amp(-21) + ")*" + kSine1k}, 8.0, QCCategory::audioJump, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = analyze(infoFor(movie(std::string(c.name) + ".mov", c.seconds, c.exprs), 48000, 2, c.seconds));
        EXPECT_EQ(ofCategory(r, c.category).size(), c.expected ? 1u : 0u);
    }
}

TEST(AudioAnalysis, InvertedPhaseAndDeadChannelFindingsInDetail) {
    const auto inverted =
        analyze(infoFor(movie("inverted.mov", 2.0, {amp(-20) + "*" + kSine1k + "|" + amp(-20) + "*-" + kSine1k}),
                        48000, 2, 2));
    EXPECT_NEAR(inverted.summary.minPhaseCorrelation, -1.0, 1e-3);
    EXPECT_NEAR(inverted.summary.avgPhaseCorrelation, -1.0, 1e-3);
    const auto phase = ofCategory(inverted, QCCategory::audioPhase);
    ASSERT_EQ(phase.size(), 1u);
    EXPECT_EQ(phase[0].severity, QCSeverity::critical);
    EXPECT_EQ(phase[0].title, "Mono Phase Cancellation (r = -1.00)");
    EXPECT_NE(phase[0].detail.find("for 2.0s at 00:00:00:00"), std::string::npos);
    // The mid signal of inverted channels is empty: nothing for the lip-sync check.
    for (const auto& p : inverted.speechEnvelope) EXPECT_LT(p.energy, 1e-6f);

    const auto dead = analyze(
        infoFor(movie("deadleft.mov", 3.0, {"if(gte(t,1)," + amp(-80) + ",0.1)*" + kSine1k + "|0.1*" + kSine1k}),
                48000, 2, 3));
    const auto channel = ofCategory(dead, QCCategory::audioChannel);
    ASSERT_EQ(channel.size(), 1u);
    EXPECT_EQ(channel[0].title, "Dead Left Audio Channel");
    EXPECT_EQ(channel[0].timecode, "00:00:01:00");
    EXPECT_EQ(channel[0].frameIndex, 24);
    EXPECT_EQ(channel[0].endFrameIndex, 70);  // block 29 starts at 2.9 s
}

}  // namespace
}  // namespace lumivane
