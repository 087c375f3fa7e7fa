// An outside check: ffmpeg's own EBU R128 meter (the ebur128 filter) and our analysis
// read the same generated programme of stepped stereo pink noise.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

// The last value printed after `label` in the filter's summary.
double summaryValue(const std::string& text, const std::string& label) {
    const std::size_t at = text.rfind(label);
    if (at == std::string::npos) return NAN;
    const char* start = text.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? NAN : value;
}

TEST(EbuR128CrossCheck, IntegratedRangeAndPeakAgreeWithFfmpeg) {
    const auto path = test::ffmpegFixture(
        "pinksteps.mov",
        {"-f", "lavfi", "-i", "anoisesrc=c=pink:a=0.3:d=20:seed=7:r=48000", "-f", "lavfi", "-i",
         "anoisesrc=c=pink:a=0.3:d=20:seed=8:r=48000", "-f", "lavfi", "-i", "color=c=black:s=160x90:r=24:d=20",
         "-filter_complex",
         "[0:a][1:a]amerge=inputs=2,volume='if(lt(t,8),1,if(lt(t,14),0.2,0.6))':eval=frame[a]", "-map", "2:v",
         "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_f32le"});
    const auto reference = test::runCommand({"ffmpeg", "-hide_banner", "-nostats", "-i", path.string(), "-map", "0:a",
                                             "-af", "ebur128=peak=true", "-f", "null", "-"});
    ASSERT_EQ(reference.exitCode, 0) << reference.output;
    const double integrated = summaryValue(reference.output, "I:");
    const double range = summaryValue(reference.output, "LRA:");
    const double peak = summaryValue(reference.output, "Peak:");
    ASSERT_FALSE(std::isnan(integrated) || std::isnan(range) || std::isnan(peak)) << reference.output;

    VideoMediaInfo info;
    info.url = path;
    info.durationSeconds = 20;
    info.frameRate = 24;
    info.audioSampleRate = 48000;
    info.audioChannels = 2;
    info.hasAudioTrack = true;
    const auto ours = AudioHealthEngine::analyze(info, ScanConfiguration(), nullptr);
    // The filter prints one decimal; the partial windows at the start, which we count
    // and it does not, move a 20 s programme by far less than that.
    EXPECT_NEAR(ours.summary.integratedLUFS, integrated, 0.15);
    // Its range gate hangs off the short-term mean, ours off the integrated loudness,
    // and it bins values at 0.1 LU: within the range tolerance of 1 LU.
    EXPECT_NEAR(ours.summary.loudnessRangeLU, range, 1.0);
    // Both interpolate 4x, with different filters.
    EXPECT_NEAR(ours.summary.truePeakdBTP, peak, 0.4);
}

}  // namespace
}  // namespace lumivane
