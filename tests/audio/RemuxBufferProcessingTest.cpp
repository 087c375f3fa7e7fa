// The sample-level stage of the loudness fix: polarity repair, gain, limiter, clamp and
// restamping on the track's own clock.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "LumivaneKit/audio/AudioBufferProcessing.h"

namespace lumivane {
namespace {

/// Interleaved stereo: a 440 Hz tone on the left, the right = rightSign × left.
std::vector<float> stereoTone(std::size_t frames, float amplitude, float rightSign, std::size_t startFrame = 0) {
    // Frame i sits at indices 2i (left) and 2i + 1 (right), so n frames need 2n floats.
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase counts from startFrame, so a block made with startFrame 1024 carries on where
        // frame 1023 of the block before it stopped, without a jump in the tone.
        const float v = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f *
                                             static_cast<float>(i + startFrame) / 48000.0f);
        samples[2 * i] = v;
        samples[2 * i + 1] = rightSign * v;
    }
    return samples;
}

// Normalised correlation at zero lag: +1 when the right follows the left, -1 when it is its
// inverse, near 0 when they are unrelated. A silent channel makes the result 0/0, a NaN, which
// fails every EXPECT_GT. fromFrame skips frames still inside a polarity ramp.
double correlation(const std::vector<float>& interleaved, std::size_t fromFrame = 0) {
    double l2 = 0, r2 = 0, lr = 0;
    for (std::size_t i = fromFrame; i < interleaved.size() / 2; ++i) {
        const double l = interleaved[2 * i], r = interleaved[2 * i + 1];
        l2 += l * l;
        r2 += r * r;
        lr += l * r;
    }
    return lr / std::sqrt(l2 * r2);
}

TEST(RemuxBufferProcessing, LaneStartsWithItsInitialValues) {
    const AudioLane lane = AudioLane::make(2, 48000);
    // The coefficient is the per-frame decay of an 80 ms release: exp(-1 / (0.08 × 48000)) =
    // exp(-1/3840) ≈ 0.99974, and exp(-1/3528) ≈ 0.99972 at 44100 Hz. The tolerance of 1e-5 is
    // smaller than the gap between the two, so a coefficient that ignored the sample rate would
    // fail.
    EXPECT_NEAR(lane.releaseCoeff, 0.99974, 1e-5);
    EXPECT_NEAR(AudioLane::make(1, 44100).releaseCoeff, 0.99972, 1e-5);
    // A request for zero channels yields a lane with one.
    EXPECT_EQ(AudioLane::make(0, 48000).channels, 1);
    EXPECT_FALSE(lane.done);
    EXPECT_EQ(lane.sampleOffset, 0);
    EXPECT_EQ(lane.lastPTS, -1.0);
    EXPECT_EQ(lane.limiterGain, 1.0f);
    EXPECT_EQ(lane.phasePolarityR, 1.0f);
}

TEST(RemuxBufferProcessing, InvertedRightChannelIsTurnedBackAndCounted) {
    AudioLane lane = AudioLane::make(2, 48000);
    int fixed = 0;
    std::vector<std::vector<float>> outputs;
    // The four blocks share one lane and form one unbroken tone, so what changes between them is
    // only the polarity the lane carries forward.
    for (int block = 0; block < 4; ++block) {
        auto input = stereoTone(1024, 0.3f, -1.0f, static_cast<std::size_t>(block) * 1024);
        auto out = processAudioSampleBuffer(input, lane, 1.0f, 1.0f, true, fixed);
        ASSERT_TRUE(out);
        lane.sampleOffset += out->frameCount;
        outputs.push_back(out->samples);
    }
    EXPECT_EQ(fixed, 4);  // every inverted buffer counts, not only the first
    EXPECT_EQ(lane.phasePolarityR, -1.0f);
    // The first buffer ramps over 256 frames: frame 0 keeps the old polarity, frame 128
    // is silent on the right, from frame 256 on the right follows the left.
    EXPECT_FLOAT_EQ(outputs[0][1], -outputs[0][0]);
    // The right channel's factor runs from +1 to -1 over the ramp, so halfway it is 1 - 2 ×
    // 128/256 = 0.
    EXPECT_NEAR(outputs[0][2 * 128 + 1], 0.0f, 1e-6f);
    EXPECT_GT(correlation(outputs[0], 256), 0.999);
    // Later blocks start with the polarity already at -1, so no ramp is left and the whole block
    // can be compared, from frame 0.
    for (std::size_t b = 1; b < outputs.size(); ++b) EXPECT_GT(correlation(outputs[b]), 0.999);
}

TEST(RemuxBufferProcessing, NormalStereoIsLeftAlone) {
    AudioLane lane = AudioLane::make(2, 48000);
    int fixed = 0;
    const auto input = stereoTone(2048, 0.3f, 1.0f);
    auto out = processAudioSampleBuffer(input, lane, 1.0f, 1.0f, true, fixed);
    ASSERT_TRUE(out);
    EXPECT_EQ(fixed, 0);
    EXPECT_EQ(out->samples, input);  // gain 1 and every sample below the ceiling: unchanged
}

TEST(RemuxBufferProcessing, PolarityIsHeldThroughUntestedBuffersAndRestoredByNormalOnes) {
    AudioLane lane = AudioLane::make(2, 48000);
    int fixed = 0;
    // This inverted block sets the lane to -1 and raises the count to 1, the starting state that
    // the cases below rely on.
    ASSERT_TRUE(processAudioSampleBuffer(stereoTone(512, 0.3f, -1.0f), lane, 1.0f, 1.0f, true, fixed));
    ASSERT_EQ(lane.phasePolarityR, -1.0f);

    struct Case {
        const char* what;
        std::vector<float> input;
        float polarityAfter;
    };
    const std::vector<Case> cases = {
        {"255 frames are not tested", stereoTone(255, 0.3f, 1.0f), -1.0f},
        {"silence keeps the polarity", std::vector<float>(2 * 1024, 0.0f), -1.0f},
        {"uncorrelated channels keep it", [] {
             auto s = stereoTone(1024, 0.3f, 1.0f);
             // A cosine against the left's sine is a quarter period away. Their product averages
             // out to almost nothing over the block's nine or so periods, so the correlation gives
             // no reason to decide either way.
             for (std::size_t i = 0; i < 1024; ++i) s[2 * i + 1] = 0.3f * std::cos(2.0f * std::numbers::pi_v<float> * 440.0f * static_cast<float>(i) / 48000.0f);
             return s;
         }(), -1.0f},
        {"a correlated buffer turns it back", stereoTone(1024, 0.3f, 1.0f), 1.0f},
    };
    // The cases run in order on the same lane. The first three must leave the polarity at -1 for
    // the last one to have something to turn back, so their order matters.
    for (const auto& c : cases) {
        auto out = processAudioSampleBuffer(c.input, lane, 1.0f, 1.0f, true, fixed);
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(lane.phasePolarityR, c.polarityAfter) << c.what;
    }
    // Only the inverted block before the loop was counted. Holding the polarity and returning to
    // normal add nothing.
    EXPECT_EQ(fixed, 1);

    // The 255-frame buffer, decided nothing, still had the held polarity applied.
    AudioLane held = AudioLane::make(2, 48000);
    held.phasePolarityR = -1.0f;
    const auto shortBuffer = stereoTone(255, 0.3f, 1.0f);
    auto out = processAudioSampleBuffer(shortBuffer, held, 1.0f, 1.0f, true, fixed);
    ASSERT_TRUE(out);
    // The lane started at -1 and stays there, so there is no ramp and any frame, here frame 100,
    // is simply negated on the right.
    EXPECT_FLOAT_EQ(out->samples[2 * 100 + 1], -shortBuffer[2 * 100 + 1]);
}

TEST(RemuxBufferProcessing, MonoMultichannelAndSwitchedOffAreNeverPolarityChanged) {
    int fixed = 0;
    {
        AudioLane lane = AudioLane::make(2, 48000);
        const auto input = stereoTone(1024, 0.3f, -1.0f);
        // The fifth argument switches the polarity repair off, so even a fully inverted right
        // channel passes through unchanged.
        auto out = processAudioSampleBuffer(input, lane, 1.0f, 1.0f, false, fixed);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->samples, input);
    }
    for (int channels : {1, 3, 6}) {
        AudioLane lane = AudioLane::make(channels, 48000);
        std::vector<float> input(static_cast<std::size_t>(channels) * 1024);
        // Neighbouring samples have opposite signs, so with 3 or 6 channels the second channel is
        // the exact inverse of the first. A repair that looked at the first two channels without
        // checking for stereo would act here.
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = (i % 2 ? -0.25f : 0.25f);
        auto out = processAudioSampleBuffer(input, lane, 1.0f, 1.0f, true, fixed);
        ASSERT_TRUE(out) << channels;
        EXPECT_EQ(out->samples, input) << channels;
        EXPECT_EQ(lane.phasePolarityR, 1.0f);
    }
    EXPECT_EQ(fixed, 0);
}

TEST(RemuxBufferProcessing, LimiterKeepsEverySampleWithinTheCeilingAndRecovers) {
    AudioLane lane = AudioLane::make(2, 48000);
    int fixed = 0;
    // 0.87096 is 10^(-1.2/20), a ceiling of -1.2 dB.
    const float ceiling = 0.87096f;
    // +12 dB on a 0.5 tone drives it to 2.0: the limiter must hold the ceiling.
    auto out = processAudioSampleBuffer(stereoTone(4800, 0.5f, 1.0f), lane, 3.98107f, ceiling, false, fixed);
    ASSERT_TRUE(out);
    float peak = 0;
    for (float v : out->samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, ceiling);
    // A lower bound as well, since output that was muted or turned down too far would also stay
    // under the ceiling.
    EXPECT_GT(peak, 0.8f);
    // Bringing peaks of about 1.99 down to 0.87096 takes a gain of about 0.44, and the release
    // recovers little between two peaks of a 440 Hz tone.
    EXPECT_LT(lane.limiterGain, 0.5f);

    // Quiet material afterwards: the gain recovers toward 1 with the 80 ms release.
    const float before = lane.limiterGain;
    auto quiet = processAudioSampleBuffer(stereoTone(4800, 0.01f, 1.0f), lane, 1.0f, ceiling, false, fixed);
    ASSERT_TRUE(quiet);
    // Each frame shrinks the distance to 1 by releaseCoeff. 4800 frames are 100 ms, a factor of
    // exp(-100/80) ≈ 0.29, so a gain of 0.44 climbs to about 0.84. The exponent counts frames, not
    // the 9600 samples, and the 0.01 tone is too quiet to pull the gain down again.
    const float expected = 1.0f - (1.0f - before) * std::pow(lane.releaseCoeff, 4800.0f);
    EXPECT_NEAR(lane.limiterGain, expected, 1e-3f);
}

TEST(RemuxBufferProcessing, NonNumericSamplesBecomeSilence) {
    AudioLane lane = AudioLane::make(1, 48000);
    int fixed = 0;
    const std::vector<float> input = {0.1f, std::nanf(""), INFINITY, -0.2f};
    auto out = processAudioSampleBuffer(input, lane, 1.0f, 0.9f, false, fixed);
    ASSERT_TRUE(out);
    // The check accepts any numeric value within the ceiling. The separate NaN test makes a
    // failure say what went wrong, as a NaN would fail the comparison too.
    for (float v : out->samples) {
        EXPECT_FALSE(std::isnan(v));
        EXPECT_LE(std::fabs(v), 0.9f);
    }
}

TEST(RemuxBufferProcessing, StampsOnTheLaneClockAndDropsPartialFrames) {
    int fixed = 0;
    AudioLane lane = AudioLane::make(2, 44100);
    // 88200 frames at 44100 Hz put this buffer two seconds into the track. The stamp is that frame
    // count itself, with the rate as its timescale, so no rounding to seconds takes place.
    lane.sampleOffset = 88200;
    std::vector<float> input(2 * 100 + 1, 0.1f);  // 100 frames and one stray sample
    auto out = processAudioSampleBuffer(input, lane, 1.0f, 1.0f, false, fixed);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->frameCount, 100);
    EXPECT_EQ(out->samples.size(), 200u);
    EXPECT_EQ(out->presentationFrame, 88200);
    EXPECT_EQ(out->timescale, 44100);
    EXPECT_EQ(lane.sampleOffset, 88200);  // the caller advances it

    AudioLane fractional = AudioLane::make(1, 22050.5);
    out = processAudioSampleBuffer(std::vector<float>(4, 0.0f), fractional, 1.0f, 1.0f, false, fixed);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->timescale, 22051);  // halves away from zero

    // One sample is less than a frame on this stereo lane, so nothing whole remains and there is
    // no output, just as for an empty buffer.
    EXPECT_FALSE(processAudioSampleBuffer(std::vector<float>(1, 0.0f), lane, 1.0f, 1.0f, false, fixed));
    EXPECT_FALSE(processAudioSampleBuffer({}, lane, 1.0f, 1.0f, false, fixed));
}

}  // namespace
}  // namespace lumivane
