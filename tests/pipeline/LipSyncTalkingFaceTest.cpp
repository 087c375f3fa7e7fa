// Lip-sync end to end on a talking face: a real frontal photograph whose mouth opens and
// closes while tone bursts play, encoded to a movie, scanned, measured and handed to the
// vision stage. In sync nothing is found; with the sound four frames late the critical
// finding comes out with a positive lag.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/video/VideoFrameScanner.h"
#include "LumivaneKit/video/VisionAIEngine.h"
#include "support/PngImage.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

constexpr int kFPS = 25;
constexpr int kFrames = 110;
constexpr int kSize = 200;
constexpr int kSampleRate = 48000;
// Speech in frames [start, end): the mouth moves (open, closed, ... every two frames).
constexpr int kSpeech[][2] = {{10, 20}, {30, 38}, {48, 62}, {70, 78}, {88, 96}, {100, 108}};

void bilinear(const RgbImage& s, double x, double y, std::uint8_t* out) {
    x = std::clamp(x, 0.0, s.width - 1.001);
    y = std::clamp(y, 0.0, s.height - 1.001);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const double fx = x - x0, fy = y - y0;
    for (int c = 0; c < 3; ++c) {
        const double v = (1 - fx) * (1 - fy) * s.at(x0, y0)[c] + fx * (1 - fy) * s.at(x0 + 1, y0)[c] +
                         (1 - fx) * fy * s.at(x0, y0 + 1)[c] + fx * fy * s.at(x0 + 1, y0 + 1)[c];
        out[c] = static_cast<std::uint8_t>(std::lround(v));
    }
}

/// The photograph's face cropped and enlarged, the jaw below the lips pulled down by
/// `open` pixels (in photograph pixels) in a lens shape with a dark mouth in the gap.
RgbImage talkingFace(const RgbImage& photo, double open) {
    // Mouth of the photograph: centre x 223, half width 21, lip line y 147, chin y 200.
    constexpr double xc = 223, halfWidth = 21, lipLine = 147, chin = 200;
    RgbImage warped = photo;
    for (int y = static_cast<int>(lipLine); y < static_cast<int>(chin); ++y) {
        for (int x = static_cast<int>(xc - halfWidth); x <= static_cast<int>(xc + halfWidth); ++x) {
            const double u = (x - xc) / halfWidth;
            const double shift = open * std::sqrt(std::max(0.0, 1 - u * u)) * (1 - (y - lipLine) / (chin - lipLine));
            const double from = y - shift;
            std::uint8_t* o = warped.at(x, y);
            if (from < lipLine) {
                const std::uint8_t mouth[3] = {60, 22, 24};
                std::uint8_t edge[3];
                bilinear(photo, x, lipLine, edge);
                const double t = std::min(1.0, (lipLine - from) / 1.5);
                for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::lround(mouth[c] * t + edge[c] * (1 - t)));
            } else {
                bilinear(photo, x, from, o);
            }
        }
    }
    // The 160 x 160 square around the face, enlarged to the movie size.
    RgbImage frame(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            bilinear(warped, 143 + (x + 0.5) * 160.0 / kSize - 0.5, 47 + (y + 0.5) * 160.0 / kSize - 0.5, frame.at(x, y));
        }
    }
    return frame;
}

bool speaking(double frame) {
    for (const auto& s : kSpeech) {
        if (frame >= s[0] && frame < s[1]) return true;
    }
    return false;
}

/// The talking-face movie with its sound `audioLateFrames` frames late.
std::filesystem::path makeMovie(const test::TempDir& dir, const std::string& name, int audioLateFrames) {
    const RgbImage photo = test::loadPng(test::facePhotoPath());
    const RgbImage closed = talkingFace(photo, 0);
    const RgbImage open = talkingFace(photo, 12);
    const auto video = dir / (name + ".rgb");
    {
        std::ofstream out(video, std::ios::binary);
        for (int f = 0; f < kFrames; ++f) {
            bool mouthOpen = false;
            for (const auto& s : kSpeech) {
                if (f >= s[0] && f < s[1]) mouthOpen = ((f - s[0]) / 2) % 2 == 0;
            }
            const RgbImage& image = mouthOpen ? open : closed;
            out.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
        }
    }
    const auto audio = dir / (name + ".pcm");
    {
        std::ofstream out(audio, std::ios::binary);
        const int samples = kFrames * kSampleRate / kFPS;
        for (int i = 0; i < samples; ++i) {
            const double t = static_cast<double>(i) / kSampleRate;
            const double frame = t * kFPS - audioLateFrames;
            double v = 0;
            if (speaking(frame)) {
                v = 0.18 * std::sin(2 * std::numbers::pi * 700 * t) + 0.12 * std::sin(2 * std::numbers::pi * 1500 * t);
            }
            const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
            out.write(reinterpret_cast<const char*>(&s), sizeof s);
        }
    }
    const auto movie = dir / (name + ".mov");
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                     "rgb24", "-s", "200x200", "-r", "25", "-i", video.string(), "-f", "s16le", "-ar",
                                     "48000", "-ac", "1", "-i", audio.string(), "-c:v", "libx264", "-threads", std::to_string(test::kFixtureEncoderThreads),
                                     "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", movie.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return movie;
}

std::vector<QCIssue> lipSyncFindings(const std::filesystem::path& movie) {
    const VideoMediaInfo info = MediaInspector::inspect(movie);
    ScanConfiguration config;
    config.enableFlashAndOffline = false;
    config.enableWatermarkScan = false;
    config.enableTitleSpellcheck = false;
    config.enableSafeZoneCheck = false;
    config.enablePrivacyRadar = false;
    config.enableDuplicateBRoll = false;
    const VideoScanResult video = VideoFrameScanner::scan(info, config, {});
    const AudioScanResult audio = AudioHealthEngine::analyze(info, config, {});
    EXPECT_GE(video.lipSyncFrames.size(), 16u);
    EXPECT_FALSE(audio.speechEnvelope.empty());
    return VisionAIEngine::analyze(info, video, audio, config, {}).issues;
}

TEST(LipSyncTalkingFace, InSyncGivesNothingAndLateSoundIsCritical) {
    test::TempDir dir;
    EXPECT_TRUE(lipSyncFindings(makeMovie(dir, "in_sync", 0)).empty());

    const auto late = lipSyncFindings(makeMovie(dir, "late", 4));
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].category, QCCategory::lipSync);
    EXPECT_EQ(late[0].severity, QCSeverity::critical);
    EXPECT_EQ(late[0].title, "Lip-Sync Drift Detected (+4 frames / 160ms)");
    EXPECT_NE(late[0].detail.find("lags behind"), std::string::npos);
}

}  // namespace
}  // namespace lumivane
