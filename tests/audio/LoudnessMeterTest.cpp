// The measuring core against synthesised signals: EBU loudness conformance signals
// (sines stepped in level), true-peak signals between samples, block cutting, gating,
// range, phase and the speech envelope.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "LumivaneKit/audio/LoudnessMeter.h"
#include "audio/SignalSynth.h"

namespace lumivane {
namespace {

using namespace AudioHealthEngine;
using test::meter;
using test::SineSegment;
using test::steppedSine;

LoudnessFigures figuresOf(double fs, int channels, const std::vector<SineSegment>& segments, double freq = 1000.0) {
    return computeLoudness(meter(fs, channels, steppedSine(fs, channels, freq, segments)).energy);
}

TEST(LoudnessConformance, SteadySinesReadTheirLevelAtEveryRate) {
    // A stereo 1 kHz sine at -23 dBFS per channel reads -23 LUFS (the K-weighting gain at
    // 1 kHz cancels the -0.691 offset; two channels add 3 dB to a sine's -3 dB mean square).
    struct Case {
        double fs;
        int channels;
        double dbfs;
        double expected;
    } cases[] = {
        {48000, 2, -23.0, -23.0},   // EBU case 1
        {48000, 2, -33.0, -33.0},   // EBU case 2
        {44100, 2, -23.0, -23.0},   // derived coefficients
        {96000, 2, -23.0, -23.0},   // derived coefficients
        {48000, 1, -20.0, -23.0},   // one channel: 3 dB less than the same sine on two
        {32000, 2, -23.0, -23.0},   // the meter itself works at any rate it is given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, " << c.channels << " ch, " << c.dbfs << " dBFS");
        const auto f = figuresOf(c.fs, c.channels, {{c.dbfs, 20.0}});
        EXPECT_NEAR(f.integratedLUFS, c.expected, 0.1);
        EXPECT_NEAR(f.momentaryMaxLUFS, c.expected, 0.1);
        EXPECT_NEAR(f.shortTermMaxLUFS, c.expected, 0.1);
        EXPECT_NEAR(f.momentaryLUFS.back(), c.expected, 0.1);
        EXPECT_NEAR(f.shortTermLUFS.back(), c.expected, 0.1);
    }
}

TEST(KWeighting, DerivedCoefficientsMeetThePublishedTable) {
    // At 48 kHz the table is used; one hertz away the bilinear derivation takes over and
    // must land next to it (a wrong term in the derivation would miss by far more).
    const BiquadPair table = kWeightingBiquadCoeffs(48000);
    EXPECT_DOUBLE_EQ(table[0].b0, 1.53512485958697);
    EXPECT_DOUBLE_EQ(table[1].a2, 0.99007225036621);
    for (double fs : {47999.0, 48001.0}) {
        const BiquadPair derived = kWeightingBiquadCoeffs(fs);
        for (int s = 0; s < 2; ++s) {
            EXPECT_NEAR(derived[s].b0, table[s].b0, 1e-4) << fs << " section " << s;
            EXPECT_NEAR(derived[s].b1, table[s].b1, 1e-4) << fs << " section " << s;
            EXPECT_NEAR(derived[s].b2, table[s].b2, 1e-4) << fs << " section " << s;
            EXPECT_NEAR(derived[s].a1, table[s].a1, 1e-4) << fs << " section " << s;
            EXPECT_NEAR(derived[s].a2, table[s].a2, 1e-4) << fs << " section " << s;
        }
    }
}

TEST(LoudnessConformance, GatingOfSteppedSines) {
    struct Case {
        const char* name;
        std::vector<SineSegment> segments;
    } cases[] = {
        {"EBU case 3: quiet parts fall under the relative gate", {{-36, 10}, {-23, 60}, {-36, 10}}},
        {"EBU case 4: -72 dBFS parts fall under the absolute gate",
         {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}},
        {"EBU case 5: all parts count", {{-26, 20}, {-20, 20.1}, {-26, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(figuresOf(48000, 2, c.segments).integratedLUFS, -23.0, 0.1);
    }
}

TEST(LoudnessConformance, ShortTermAndMomentaryOfAlternatingLevels) {
    // EBU case 9: -20 dBFS for 1.34 s and -30 dBFS for 1.66 s, five times. Every 3 s
    // window holds one whole period, so the short-term loudness stays at -23 once full.
    std::vector<SineSegment> nine;
    for (int i = 0; i < 5; ++i) nine.insert(nine.end(), {{-20, 1.34}, {-30, 1.66}});
    const auto f9 = figuresOf(48000, 2, nine);
    for (std::size_t k = 29; k < f9.shortTermLUFS.size(); ++k) EXPECT_NEAR(f9.shortTermLUFS[k], -23.0, 0.1) << k;

    // EBU case 12: -20 dBFS for 0.18 s and -30 dBFS for 0.22 s, 25 times. Each 400 ms
    // window holds one period wherever the 100 ms blocks cut it.
    std::vector<SineSegment> twelve;
    for (int i = 0; i < 25; ++i) twelve.insert(twelve.end(), {{-20, 0.18}, {-30, 0.22}});
    const auto f12 = figuresOf(48000, 2, twelve);
    for (std::size_t k = 3; k < f12.momentaryLUFS.size(); ++k) EXPECT_NEAR(f12.momentaryLUFS[k], -23.0, 0.1) << k;
}

TEST(LoudnessConformance, LoudnessRangeOfSteppedSines) {
    struct Case {
        const char* name;
        std::vector<SineSegment> segments;
        double expected;
    } cases[] = {
        {"EBU range case 1", {{-20, 20}, {-30, 20}}, 10.0},
        {"EBU range case 2", {{-20, 20}, {-15, 20}}, 5.0},
        // The range gate sits 20 LU below the integrated loudness (not below the mean of
        // the short-term values): here -20.03 LUFS puts it at -40.03, so the -40 dBFS half
        // still counts, by a few hundredths of a LU.
        {"EBU range case 3", {{-40, 20}, {-20, 20}}, 20.0},
        {"EBU range case 4", {{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}}, 15.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(figuresOf(48000, 2, c.segments).loudnessRangeLU, c.expected, 1.0);
    }
}

TEST(LoudnessGating, IntegratedLoudnessGates) {
    // Absolute gate: mean squares at or below -70 LUFS never count.
    const double atGate = 1.1724653045822981e-7;
    EXPECT_DOUBLE_EQ(integratedLoudness({}), -70.0);
    EXPECT_DOUBLE_EQ(integratedLoudness({atGate, atGate}), -70.0);
    // Relative gate: a block ten times below the mean of the others is dropped.
    const double loud = 1e-2;
    EXPECT_NEAR(integratedLoudness({loud, loud, loud * 1e-3}), loudnessOfMeanSquare(loud), 1e-9);
    EXPECT_NEAR(integratedLoudness({loud, loud * 0.5}), loudnessOfMeanSquare(0.75 * loud), 1e-9);
}

TEST(LoudnessGating, RangeNeedsFourValues) {
    EXPECT_DOUBLE_EQ(loudnessRange({-20, -25, -30}, -20), 0.0);
    // n = 4: v[floor(0.95 * 3)] - v[floor(0.1 * 3)] = v[2] - v[0].
    EXPECT_DOUBLE_EQ(loudnessRange({-20, -25, -30, -22}, -20), -22.0 - -30.0);
    // Values at -70 or at integrated - 20 are not taken: the gate hangs off the
    // integrated loudness given, whatever the values themselves average.
    EXPECT_DOUBLE_EQ(loudnessRange({-10, -11, -12, -30, -30}, -10), 0.0);
    EXPECT_DOUBLE_EQ(loudnessRange({-10, -11, -12, -30, -30}, -10.1), 19.0);
    EXPECT_DOUBLE_EQ(loudnessRange({-60, -65, -69, -69.5, -70, -70}, -60), 4.5);
}

TEST(LoudnessWindows, PartialWindowsAtTheStart) {
    // A loud first block counts at once, averaged over the blocks there are so far.
    std::vector<double> energy(40, 1e-4);
    energy[0] = 1e-1;
    const auto f = computeLoudness(energy);
    EXPECT_NEAR(f.momentaryLUFS[0], loudnessOfMeanSquare(1e-1), 1e-9);
    EXPECT_NEAR(f.momentaryLUFS[1], loudnessOfMeanSquare((1e-1 + 1e-4) / 2), 1e-9);
    EXPECT_NEAR(f.momentaryLUFS[2], loudnessOfMeanSquare((1e-1 + 2e-4) / 3), 1e-9);
    EXPECT_NEAR(f.momentaryLUFS[4], loudnessOfMeanSquare(1e-4), 1e-9);
    EXPECT_NEAR(f.shortTermLUFS[28], loudnessOfMeanSquare((1e-1 + 28e-4) / 29), 1e-9);
    EXPECT_NEAR(f.shortTermLUFS[30], loudnessOfMeanSquare(1e-4), 1e-9);
    EXPECT_DOUBLE_EQ(f.momentaryMaxLUFS, f.momentaryLUFS[0]);
    EXPECT_DOUBLE_EQ(f.shortTermMaxLUFS, f.shortTermLUFS[0]);
    // Mean squares down to 1e-12 keep their computed loudness below -70.
    EXPECT_NEAR(loudnessOfMeanSquare(1e-11), -110.691, 1e-9);
    EXPECT_DOUBLE_EQ(loudnessOfMeanSquare(1e-12), -70.0);
}

TEST(TruePeak, InterSamplePeaksOfQuarterRateSines) {
    // Sines at a quarter of the sample rate whose samples sit at the given phase off the
    // crest (EBU true-peak cases 15 to 19), checked to +0.2 / -0.4 dB.
    const TruePeakTaps taps = make4xSincPolyphaseTaps();
    struct Case {
        const char* name;
        double phaseDegrees;
        double truePeakDb;
    } cases[] = {
        {"case 15: samples on the crests", 0.0, -6.0},  {"case 16: 45 degrees", 45.0, -6.0},
        {"case 17: 60 degrees", 60.0, -6.0},           {"case 18: 67.5 degrees", 67.5, -6.0},
        {"case 19: 45 degrees, above full scale", 45.0, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double fs = 48000;
        const auto frames = steppedSine(fs, 2, fs / 4, {{c.truePeakDb, 1.0}}, 1.0, 1.0,
                                        (90.0 - c.phaseDegrees) * std::numbers::pi / 180.0);
        const auto series = meter(fs, 2, frames);
        const double measured = peakToDecibels(series.maxTruePeak);
        EXPECT_LE(measured, c.truePeakDb + 0.2);
        EXPECT_GE(measured, c.truePeakDb - 0.4);
    }
    // Full scale, 45 degrees off the crests: sample peak 0.707, true peak about 0.998.
    std::vector<float> block(4800);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(std::sin(std::numbers::pi / 2 * static_cast<double>(i) + std::numbers::pi / 4));
    EXPECT_NEAR(blockTruePeak(block.data(), block.size(), taps), 0.998, 0.003);
}

TEST(TruePeak, QuietBlocksReportTheirSamplePeakAndTapsHaveUnitGain) {
    const TruePeakTaps taps = make4xSincPolyphaseTaps();
    for (const auto& phase : taps) {
        double sum = 0;
        for (float t : phase) sum += t;
        EXPECT_NEAR(sum, 1.0, 1e-6);
        EXPECT_FLOAT_EQ(phase[0], 0.0f);  // Hann window ends
        EXPECT_FLOAT_EQ(phase[11], 0.0f);
    }
    // The half-way phase is symmetric, the quarter phases mirror each other.
    for (int j = 0; j < 12; ++j) {
        EXPECT_NEAR(taps[1][j], taps[1][11 - j], 1e-6) << j;
        EXPECT_NEAR(taps[0][j], taps[2][11 - j], 1e-6) << j;
    }
    // At or below 0.25 the block is not oversampled, whatever lies between its samples.
    std::vector<float> block(4800);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = 0.25f * static_cast<float>(std::sin(std::numbers::pi / 2 * static_cast<double>(i) + std::numbers::pi / 4));
    EXPECT_FLOAT_EQ(blockTruePeak(block.data(), block.size(), taps), 0.25f * static_cast<float>(std::sqrt(0.5)));
}

TEST(BlockCutting, BlocksEnvelopeAndChunking) {
    EXPECT_EQ(blockLength(48000), 4800);
    EXPECT_EQ(blockLength(44100), 4410);
    EXPECT_EQ(blockLength(96000), 9600);

    // 250 ms gives two blocks; the last 50 ms are not measured.
    auto frames = steppedSine(48000, 2, 1000, {{-20, 0.25}});
    auto s = meter(48000, 2, frames);
    EXPECT_EQ(s.blockCount(), 2u);
    EXPECT_EQ(s.envelope.size(), 4u);
    EXPECT_EQ(s.measuredSamples, 9600);

    // Less than one block measures nothing.
    EXPECT_EQ(meter(48000, 2, steppedSine(48000, 2, 1000, {{-20, 0.099}})).blockCount(), 0u);

    // The figures do not depend on how the stream is chunked.
    frames = steppedSine(44100, 2, 440, {{-12, 2.0}, {-30, 1.3}});
    const auto a = meter(44100, 2, frames, 64);
    const auto b = meter(44100, 2, frames, 100000);
    ASSERT_EQ(a.blockCount(), b.blockCount());
    EXPECT_EQ(a.energy, b.energy);
    EXPECT_EQ(a.truePeak, b.truePeak);
    EXPECT_EQ(a.envelope, b.envelope);
}

TEST(BlockCutting, SilenceMeasuresAsTheFloor) {
    std::vector<float> silence(2 * 48000 * 3, 0.0f);
    const auto s = meter(48000, 2, silence);
    ASSERT_EQ(s.blockCount(), 30u);
    const auto f = computeLoudness(s.energy);
    EXPECT_DOUBLE_EQ(f.integratedLUFS, -70.0);
    EXPECT_DOUBLE_EQ(f.loudnessRangeLU, 0.0);
    for (double m : f.momentaryLUFS) EXPECT_DOUBLE_EQ(m, -70.0);
    for (double v : s.phase) EXPECT_DOUBLE_EQ(v, 1.0);
    EXPECT_DOUBLE_EQ(peakToDecibels(s.maxTruePeak), -96.0);
}

TEST(PhaseAndLevels, CorrelationOfInvertedIdenticalAndMonoSignals) {
    struct Case {
        const char* name;
        int channels;
        double rightSign;
        double expected;
    } cases[] = {
        {"identical channels", 2, 1.0, 1.0},
        {"right channel inverted", 2, -1.0, -1.0},
        {"one channel", 1, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = meter(48000, c.channels, steppedSine(48000, c.channels, 500, {{-10, 1.0}}, c.rightSign));
        ASSERT_EQ(s.blockCount(), 10u);
        for (double r : s.phase) EXPECT_NEAR(r, c.expected, 1e-6);
        // Mean square of a -10 dBFS sine: 0.1 / 2.
        for (std::size_t k = 0; k < 10; ++k) {
            EXPECT_NEAR(s.leftMS[k], 0.05, 1e-4);
            EXPECT_NEAR(s.rightMS[k], 0.05, 1e-4);
        }
    }
    // Quadrature channels are uncorrelated; a silent right channel gives 1.
    std::vector<float> quad, oneSided;
    for (int i = 0; i < 48000; ++i) {
        const double t = 2 * std::numbers::pi * 500 * i / 48000.0;
        quad.push_back(static_cast<float>(0.5 * std::sin(t)));
        quad.push_back(static_cast<float>(0.5 * std::cos(t)));
        oneSided.push_back(static_cast<float>(0.5 * std::sin(t)));
        oneSided.push_back(0.0f);
    }
    for (double r : meter(48000, 2, quad).phase) EXPECT_NEAR(r, 0.0, 1e-3);
    const auto dead = meter(48000, 2, oneSided);
    for (double r : dead.phase) EXPECT_DOUBLE_EQ(r, 1.0);
    EXPECT_DOUBLE_EQ(dead.rightMS[3], 0.0);
}

TEST(SpeechEnvelope, PassesTheVoiceBandOnly) {
    // Sine of amplitude 0.5 (RMS 0.354): the band keeps 1 kHz and strongly cuts 40 Hz and 12 kHz.
    auto settledEnergy = [](double freq) {
        const auto s = meter(48000, 2, steppedSine(48000, 2, freq, {{-6.0206, 1.0}}));
        return static_cast<double>(s.envelope.back());
    };
    EXPECT_NEAR(settledEnergy(1000), 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_LT(settledEnergy(40), 0.02);
    EXPECT_LT(settledEnergy(12000), 0.03);
    // The mid signal of inverted channels is empty.
    const auto inverted = meter(48000, 2, steppedSine(48000, 2, 1000, {{-6, 0.5}}, -1.0));
    for (float e : inverted.envelope) EXPECT_FLOAT_EQ(e, 0.0f);
}

TEST(Timeline, StrideKeepsBetween180And359Points) {
    struct Case {
        std::size_t blocks, points;
    } cases[] = {{1, 1}, {179, 179}, {359, 359}, {360, 180}, {1000, 200}};
    for (const auto& c : cases) {
        const std::size_t stride = timelineStride(c.blocks);
        EXPECT_EQ((c.blocks + stride - 1) / stride, c.points) << c.blocks;
    }
}

}  // namespace
}  // namespace lumivane
