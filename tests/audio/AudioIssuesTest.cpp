// The audio findings as a pure function of the per-block series: thresholds (all
// strict), run rules, resume gaps, texts and placement.

#include <gtest/gtest.h>

#include <cmath>

#include "LumivaneKit/audio/AudioHealthEngine.h"

namespace lumivane {
namespace {

using AudioHealthEngine::evaluateAudioIssues;

// Per-block series with neutral defaults: quiet true peak, correlated, equal levels.
struct Series {
    // One entry stands for one 100 ms block. Mean squares of 1e-3 are -30 dB on both sides: loud
    // enough for the phase check to run, too quiet to count as an active side in the dead-channel
    // check. A test therefore changes just the blocks it wants to provoke a finding with.
    explicit Series(std::size_t n)
        : truePeak(n, 0.1), phase(n, 1.0), leftMS(n, 1e-3), rightMS(n, 1e-3), shortTerm(n, -23.0) {}
    std::vector<double> truePeak, phase, leftMS, rightMS, shortTerm;
    // -70 LUFS reads as silence and yields no loudness finding, so tests of the other categories
    // can leave it alone.
    double integrated = -70.0;

    // The summary is rebuilt on each call and the series stay untouched, so a test may alter a few
    // blocks and evaluate the same object again.
    std::vector<QCIssue> evaluate(DeliveryPreset preset = DeliveryPreset::euBroadcast, int channels = 2,
                                  double fps = 24.0) const {
        AudioHealthSummary summary = AudioHealthSummary::empty();
        summary.hasAudio = true;
        summary.integratedLUFS = integrated;
        return evaluateAudioIssues(summary, truePeak, phase, leftMS, rightMS, shortTerm, channels, fps, preset);
    }
};

// Copies keep the order in which the engine reported them, which lets tests check findings by
// position. Returning values also matters because callers pass the temporary vector from
// evaluate(), which is gone once the statement ends.
std::vector<QCIssue> ofCategory(const std::vector<QCIssue>& issues, QCCategory category) {
    std::vector<QCIssue> out;
    for (const auto& i : issues)
        if (i.category == category) out.push_back(i);
    return out;
}

// Steps the integrated loudness across the edges of the grades. The limits belong to the preset:
// at -19.0 the EU target of -23 is missed by 4.0 LU and still gives a warning, while Netflix with
// its target of -27 allows 5.0 LU before it turns critical.
TEST(AudioFindings, LoudnessGradesAndTexts) {
    struct Case {
        DeliveryPreset preset;
        double integrated;
        int expected;  // -1 none, else severity
    } cases[] = {
        {DeliveryPreset::euBroadcast, -70.0, -1},                      // silence
        {DeliveryPreset::usBroadcast, -64.9, QCSeverity::critical},   // just above the -65 floor
        {DeliveryPreset::usBroadcast, -65.0, -1},
        {DeliveryPreset::euBroadcast, -22.0, -1},                      // exactly the tolerance
        {DeliveryPreset::euBroadcast, -21.99, QCSeverity::warning},
        {DeliveryPreset::euBroadcast, -19.0, QCSeverity::warning},     // exactly the critical limit
        {DeliveryPreset::euBroadcast, -18.99, QCSeverity::critical},
        {DeliveryPreset::netflix, -22.0, QCSeverity::warning},         // 5.0 LU: limit not exceeded
        {DeliveryPreset::netflix, -21.9, QCSeverity::critical},
        {DeliveryPreset::podcast, -17.5, -1},
        {DeliveryPreset::podcast, -20.6, QCSeverity::critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preset.rawValue() << " at " << c.integrated);
        Series s(50);
        s.integrated = c.integrated;
        const auto found = ofCategory(s.evaluate(c.preset), QCCategory::audioLoudness);
        if (c.expected < 0) {
            EXPECT_TRUE(found.empty());
        } else {
            // Must be an ASSERT: with an empty result the next line would index past the end.
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].severity.value(), c.expected);
        }
    }
}

TEST(AudioFindings, LoudnessWording) {
    Series s(50);
    s.integrated = -10.0;
    auto issues = s.evaluate(DeliveryPreset::youtube);
    // Checks the unfiltered list, so it also proves that the neutral series raise nothing in the
    // other categories.
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::warning);
    EXPECT_EQ(issues[0].title, "Audio Loudness -10.0 LUFS (Target -14 LUFS)");
    EXPECT_EQ(issues[0].detail, "YouTube will automatically turn down your video by 4.0 dB.");
    // The gain is target minus measured: -14 - (-10) = -4.0 dB. A programme that is too quiet gets
    // a plus sign, as in the -28.5 case below: -23 - (-28.5) = +5.5 dB.
    EXPECT_EQ(issues[0].suggestedFix, "Adjust Master Bus gain by -4.0 dB with a True-Peak limiter ceiling at -1.0 dBTP.");
    // Loudness describes the whole programme, so the finding has no position of its own and sits
    // at zero.
    EXPECT_EQ(issues[0].timecode, "00:00:00:00");
    EXPECT_EQ(issues[0].startSeconds, 0.0);
    EXPECT_EQ(issues[0].endFrameIndex, 0);
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.99);
    EXPECT_FALSE(issues[0].boundingBox.has_value());
    EXPECT_TRUE(issues[0].metadata.empty());

    s.integrated = -28.5;
    issues = s.evaluate(DeliveryPreset::euBroadcast);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::critical);
    EXPECT_EQ(issues[0].detail,
              "Quieter than EU Broadcast (EBU R128) target (-23.0 LUFS) by 5.5 LU \u2014 viewers will need to crank "
              "volume.");
    EXPECT_EQ(issues[0].suggestedFix, "Adjust Master Bus gain by +5.5 dB with a True-Peak limiter ceiling at -1.0 dBTP.");

    s.integrated = -24.0;
    issues = s.evaluate(DeliveryPreset::netflix);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].detail,
              "Exceeds Netflix / Streaming target (-27.0 LUFS) by +3.0 LU \u2014 risks broadcast rejection or limiter "
              "pumping.");
    // The limiter ceiling follows the preset too: -2.0 dBTP here against -1.0 for the EU and
    // YouTube cases above.
    EXPECT_EQ(issues[0].suggestedFix, "Adjust Master Bus gain by -3.0 dB with a True-Peak limiter ceiling at -2.0 dBTP.");
}

TEST(AudioFindings, TruePeakRuns) {
    // 10^(-1/20), the linear form of the limit, since the series holds linear peaks.
    const double ceiling = 0.8912509381337456;  // -1 dBTP
    Series s(100);
    // If equality counted, a run here would end at 6 and rest until 16, swallowing the peak at
    // block 10.
    s.truePeak[5] = ceiling;          // exactly the ceiling: no run
    s.truePeak[10] = 0.95;            // one-block run
    s.truePeak[15] = 1.2;             // within the rest after the first run (ends at 11 + 10 = 21)
    s.truePeak[20] = 1.1;             // still inside the rest
    s.truePeak[21] = 1.05;            // lasts to the resume point: reported from there on
    s.truePeak[22] = 1.02;
    s.truePeak[60] = 0.999;
    s.truePeak[61] = 0.999;
    auto issues = ofCategory(s.evaluate(DeliveryPreset::euBroadcast, 2, 25.0), QCCategory::audioTruePeak);
    // The three are block 10, blocks 21 to 22 and blocks 60 to 61.
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_DOUBLE_EQ(issues[0].startSeconds, 1.0);
    // The end is the start time of the last block in the run, so a one-block run starts and ends
    // at the same second.
    EXPECT_DOUBLE_EQ(issues[0].endSeconds, 1.0);
    EXPECT_EQ(issues[0].severity, QCSeverity::warning);
    // 20 * log10(0.95) = -0.45.
    EXPECT_EQ(issues[0].title, "True-Peak Clipping (-0.45 dBTP)");
    EXPECT_EQ(issues[0].detail,
              "Inter-sample peak hit -0.45 dBTP at 00:00:01:00, exceeding EU Broadcast (EBU R128) ceiling (-1.0 "
              "dBTP). Will distort after AAC/Opus encoding.");
    EXPECT_EQ(issues[0].suggestedFix, "Insert a True-Peak limiter on your master bus capped at -1.0 dBTP.");
    EXPECT_DOUBLE_EQ(issues[1].startSeconds, 0.1 * 21);
    EXPECT_DOUBLE_EQ(issues[1].endSeconds, 0.1 * 22);
    EXPECT_EQ(issues[1].severity, QCSeverity::critical);
    // 20 * log10(1.05) = 0.42. The louder 1.2 and 1.1 at blocks 15 and 20 lie in the rest and must
    // not leak into the reported peak.
    EXPECT_EQ(issues[1].title, "True-Peak Clipping (0.42 dBTP)");
    // 2.1 * 25 = 52.5 is rounded up; truncation would give 52.
    EXPECT_EQ(issues[1].frameIndex, 53);  // 2.1 s at 25 fps
    EXPECT_EQ(issues[1].endFrameIndex, 55);
    // -0.0087 dBTP is above -0.1: critical.
    EXPECT_EQ(issues[2].severity, QCSeverity::critical);
}

TEST(AudioFindings, PhaseRuns) {
    Series s(60);
    for (int k = 2; k < 5; ++k) s.phase[k] = -0.9;    // 3 blocks: nothing
    for (int k = 10; k < 14; ++k) s.phase[k] = -0.3;  // 4 blocks, mild: warning
    // Without the looser limit for continuing, this block would split the run into pieces of two
    // and one, both too short to report.
    s.phase[12] = -0.22;                              // continues above -0.25 while below -0.2
    for (int k = 20; k < 30; ++k) s.phase[k] = -0.8;  // critical
    // Leaves blocks 20 to 24 and 26 to 29. Both are reported, so a phase run has no ten-block rest
    // after it as a true-peak run does.
    s.leftMS[25] = s.rightMS[25] = 1e-6;              // too quiet: breaks the run at 25
    for (int k = 40; k < 46; ++k) s.phase[k] = -0.21; // never below -0.25: no start
    auto issues = ofCategory(s.evaluate(), QCCategory::audioPhase);
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0].severity, QCSeverity::warning);
    // The worst value of the run, not its mean, which would be -0.28.
    EXPECT_EQ(issues[0].title, "Mono Phase Cancellation (r = -0.30)");
    EXPECT_EQ(issues[0].detail,
              "Left and Right channels are inverted/out-of-phase for 0.4s at 00:00:01:00. Dialogue or music will "
              "partially or completely vanish on iPhone/mono speakers.");
    EXPECT_EQ(issues[0].suggestedFix, "Invert phase on one channel or collapse dual-mono mic recording to centered Mono.");
    EXPECT_DOUBLE_EQ(issues[0].endSeconds, 1.3);
    EXPECT_EQ(issues[1].severity, QCSeverity::critical);
    EXPECT_DOUBLE_EQ(issues[1].startSeconds, 2.0);
    EXPECT_DOUBLE_EQ(issues[1].endSeconds, 2.4);
    EXPECT_DOUBLE_EQ(issues[2].startSeconds, 2.6);
    // The duration counts blocks, 4 * 0.1 s, and so is one block longer than the end minus the
    // start.
    EXPECT_NE(issues[2].detail.find("for 0.4s"), std::string::npos);
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.96);

    // One analysed channel: no phase and no dead-channel findings whatever the series hold.
    s.rightMS.assign(60, 0.0);
    EXPECT_TRUE(ofCategory(s.evaluate(DeliveryPreset::euBroadcast, 1), QCCategory::audioPhase).empty());
    EXPECT_TRUE(ofCategory(s.evaluate(DeliveryPreset::euBroadcast, 1), QCCategory::audioChannel).empty());
}

TEST(AudioFindings, DeadChannelRuns) {
    // Mean squares convert with 10 * log10, so 1e-6 is -60 dB, under the -58 limit for silence,
    // and 1e-2 is -20 dB.
    const double minus60 = 1e-6, minus20 = 1e-2;
    Series s(60);
    for (int k = 0; k < 7; ++k) s.rightMS[k] = minus60, s.leftMS[k] = minus20;  // 0.7 s: nothing
    for (int k = 20; k < 28; ++k) s.rightMS[k] = minus60, s.leftMS[k] = minus20;  // 0.8 s: Right
    // A mean square of zero has no finite logarithm and must still count as silent.
    for (int k = 40; k < 50; ++k) s.leftMS[k] = 0.0, s.rightMS[k] = minus20;     // digital silence: Left
    // Splits the ten blocks into five and four, both short of the eight that are needed.
    s.rightMS[45] = 1.5e-3;  // -28.2 dB: the live side is no longer active, breaks the run
    auto issues = ofCategory(s.evaluate(), QCCategory::audioChannel);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, QCSeverity::critical);
    EXPECT_EQ(issues[0].title, "Dead Right Audio Channel");
    EXPECT_EQ(issues[0].detail,
              "Right channel is silent (< -58 dBFS) while the opposite channel is active at 00:00:02:00. Classic "
              "un-panned mono lavalier mic mistake.");
    EXPECT_EQ(issues[0].suggestedFix, "Use Fill Right with Left / Fill Left with Right or map the clip track to Mono.");
    EXPECT_DOUBLE_EQ(issues[0].endSeconds, 2.7);

    // With the live side restored, blocks 40 to 49 form one run again and the left channel is
    // reported.
    s.rightMS[45] = minus20;
    issues = ofCategory(s.evaluate(), QCCategory::audioChannel);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[1].title, "Dead Left Audio Channel");
}

TEST(AudioFindings, VolumeJumps) {
    Series s(20);
    s.shortTerm.assign(20, -40.0);
    for (int k = 12; k < 20; ++k) s.shortTerm[k] = -20.0;
    EXPECT_TRUE(ofCategory(s.evaluate(), QCCategory::audioJump).empty());  // fewer than 21 values

    s = Series(80);
    s.shortTerm.assign(80, -40.0);
    for (int k = 14; k < 80; ++k) s.shortTerm[k] = -20.0;
    // The rise from -41 to -20 would qualify by its levels, so the count of one below depends on
    // the rest.
    s.shortTerm[20] = -41.0;  // a dip whose recovery (block 32) falls inside the rest after the jump
    auto issues = ofCategory(s.evaluate(DeliveryPreset::euBroadcast, 2, 29.97), QCCategory::audioJump);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_DOUBLE_EQ(issues[0].startSeconds, 1.4);
    EXPECT_DOUBLE_EQ(issues[0].endSeconds, 1.4);
    EXPECT_EQ(issues[0].severity, QCSeverity::warning);
    EXPECT_EQ(issues[0].title, "Sudden Volume Spike (+20.0 LU)");
    // Audio timecodes never use the drop-frame separator.
    EXPECT_EQ(issues[0].timecode, "00:00:01:12");
    // 1.4 * 29.97 = 41.96 rounds to frame 42, which is one second and 12 frames at a nominal 30.
    EXPECT_EQ(issues[0].detail, "Short-term loudness jumped abruptly from -40.0 LUFS to -20.0 LUFS at 00:00:01:12.");
    EXPECT_EQ(issues[0].suggestedFix, "Check clip gain or un-ducked music stem at 00:00:01:12.");
    EXPECT_DOUBLE_EQ(issues[0].confidence, 0.85);

    // The earlier value must exceed -42, the current one -26, and the rise 10.5 LU.
    struct Case {
        double before, after;
        bool jump;
    } cases[] = {{-42.0, -20.0, false}, {-41.9, -20.0, true}, {-36.0, -26.0, false},
                 {-36.5, -25.9, true},  {-30.0, -19.5, false}, {-30.0, -19.4, true}};
    for (const auto& c : cases) {
        Series t(30);
        t.shortTerm.assign(30, c.before);
        for (int k = 15; k < 30; ++k) t.shortTerm[k] = c.after;
        // The level stays up for fifteen blocks after the step, yet one rise must give one
        // finding.
        EXPECT_EQ(ofCategory(t.evaluate(), QCCategory::audioJump).size(), c.jump ? 1u : 0u)
            << c.before << " -> " << c.after;
    }
}

TEST(AudioFindings, OrderAndPlacementWithoutAFrameRate) {
    Series s(60);
    s.integrated = -10;
    s.truePeak[30] = 1.0;
    for (int k = 20; k < 25; ++k) s.phase[k] = -0.9;
    // The dead channel begins at 0 s, before the phase run at 2 s and the peak at 3 s, yet it is
    // expected fourth: findings are ordered by category, not by time.
    for (int k = 0; k < 10; ++k) s.rightMS[k] = 0.0, s.leftMS[k] = 1e-2;
    s.shortTerm.assign(60, -40.0);
    for (int k = 40; k < 60; ++k) s.shortTerm[k] = -10.0;
    // A frame rate of zero cannot turn seconds into frames, so indices and timecodes fall back to
    // zero.
    const auto issues = s.evaluate(DeliveryPreset::euBroadcast, 2, 0.0);
    ASSERT_EQ(issues.size(), 5u);
    const QCCategory order[] = {QCCategory::audioLoudness, QCCategory::audioTruePeak, QCCategory::audioPhase,
                                QCCategory::audioChannel, QCCategory::audioJump};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(issues[i].category, order[i]);
        EXPECT_EQ(issues[i].frameIndex, 0);
        EXPECT_EQ(issues[i].endFrameIndex, 0);
        EXPECT_EQ(issues[i].timecode, "00:00:00:00");
        // Frame and timecode are the same for the five findings here, so the ids have to differ
        // without their help.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(issues[i].id, issues[j].id);
    }
}

}  // namespace
}  // namespace lumivane
