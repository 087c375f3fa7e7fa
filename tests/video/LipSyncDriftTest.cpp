// The lip-sync decision on injected mouth series and speech envelopes: the lag search,
// its thresholds, the finding's texts, and the mouth measure on face landmarks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/video/LipSyncDriftDetector.h"

namespace lumivane {
namespace {

using VisionAIEngine::LipSyncLagSearch;
using VisionAIEngine::MouthSample;

/// A speech envelope of `points` values (one per 0.05 s): bursts of irregular loudness.
std::vector<AudioOnsetPoint> burstyEnvelope(std::size_t points, std::uint32_t seed = 7) {
    std::vector<AudioOnsetPoint> envelope;
    for (std::size_t k = 0; k < points; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const bool speaking = (k / 5 + (seed >> 28)) % 3 != 0;
        const float energy = speaking ? 0.05f + static_cast<float>((seed >> 8) % 1000) / 4000.0f : 0.002f;
        envelope.push_back({0.05 * static_cast<double>(k) + 0.025 * static_cast<double>(k % 2), energy});
    }
    return envelope;
}

/// Mouth samples every `step` seconds from `start` whose movement follows the envelope
/// `lag` frames later (the audio late by `lag` frames for a positive lag).
std::vector<MouthSample> mouthFollowing(const std::vector<AudioOnsetPoint>& envelope, int lag, double fps,
                                        std::size_t count, double start = 0.5, double step = 0.08) {
    std::vector<MouthSample> samples{{start, 0.3}};
    for (std::size_t i = 1; i < count; ++i) {
        const double t = start + step * static_cast<double>(i);
        const auto index = Timecode::roundToInt64((t + lag / fps) / 0.05);
        const double change = index >= 0 && index < static_cast<std::int64_t>(envelope.size())
                                  ? envelope[static_cast<std::size_t>(index)].energy
                                  : 0.0;
        const double previous = samples.back().aperture;
        samples.push_back({t, previous > 0.3 ? previous - change : previous + change});
    }
    return samples;
}

/// The mouth movement the lag search reads: each sample's time with the size of the
/// aperture change from the sample before.
std::vector<std::pair<double, double>> movementOf(const std::vector<MouthSample>& samples) {
    std::vector<std::pair<double, double>> movement;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        movement.emplace_back(samples[i].t, std::fabs(samples[i].aperture - samples[i - 1].aperture));
    }
    return movement;
}

std::optional<QCIssue> decide(const std::vector<MouthSample>& samples, const std::vector<AudioOnsetPoint>& envelope,
                              double fps) {
    return VisionAIEngine::lipSyncDriftFromMouthSamples(samples, envelope, fps);
}

TEST(LipSyncDrift, LateAudioByThreeFramesIsAWarning) {
    const auto envelope = burstyEnvelope(120);
    const auto issue = decide(mouthFollowing(envelope, 3, 25.0, 60), envelope, 25.0);
    ASSERT_TRUE(issue.has_value());
    EXPECT_EQ(issue->category, QCCategory::lipSync);
    EXPECT_EQ(issue->severity, QCSeverity::warning);
    EXPECT_EQ(issue->title, "Lip-Sync Drift Detected (+3 frames / 120ms)");
    EXPECT_EQ(issue->detail,
              "Audio speech onsets lags behind speaker mouth movement by ~3 frames (120 ms) starting near "
              "00:00:00:13. Commonly caused by VFR conform drift or Bluetooth monitoring delay.");
    EXPECT_EQ(issue->suggestedFix,
              "Nudge dialogue track by -3 frames (-120 ms) and check timeline sample rate (48 kHz vs 44.1 kHz).");
    // The finding sits at the first measured mouth.
    EXPECT_EQ(issue->timecode, "00:00:00:13");  // frame round(0.5 x 25)
    EXPECT_EQ(issue->startSeconds, 0.5);
    EXPECT_EQ(issue->endSeconds, 0.5);
    EXPECT_EQ(issue->frameIndex, 13);
    EXPECT_EQ(issue->endFrameIndex, 13);
    EXPECT_NEAR(issue->confidence, 0.95, 1e-12);  // a perfect correlation is capped
    EXPECT_FALSE(issue->boundingBox.has_value());
    EXPECT_TRUE(issue->metadata.empty());
}

TEST(LipSyncDrift, EarlyAudioByFourFramesIsCritical) {
    const auto envelope = burstyEnvelope(120);
    const auto issue = decide(mouthFollowing(envelope, -4, 25.0, 60), envelope, 25.0);
    ASSERT_TRUE(issue.has_value());
    EXPECT_EQ(issue->severity, QCSeverity::critical);
    EXPECT_EQ(issue->title, "Lip-Sync Drift Detected (-4 frames / -160ms)");
    EXPECT_EQ(issue->detail,
              "Audio speech onsets leads ahead of speaker mouth movement by ~4 frames (160 ms) starting near "
              "00:00:00:13. Commonly caused by VFR conform drift or Bluetooth monitoring delay.");
    EXPECT_EQ(issue->suggestedFix,
              "Nudge dialogue track by 4 frames (160 ms) and check timeline sample rate (48 kHz vs 44.1 kHz).");
}

TEST(LipSyncDrift, OffsetsOfAtMostOneFrameNeverReport) {
    const auto envelope = burstyEnvelope(120);
    for (int lag : {-1, 0, 1}) {
        const auto samples = mouthFollowing(envelope, lag, 25.0, 60);
        const LipSyncLagSearch search = VisionAIEngine::searchLipSyncLag(movementOf(samples), envelope, 25.0);
        EXPECT_EQ(search.bestLag, lag);
        EXPECT_GT(search.bestCorrelation, 0.99);
        EXPECT_FALSE(decide(samples, envelope, 25.0).has_value()) << lag;
    }
}

TEST(LipSyncDrift, DecisionThresholds) {
    struct Case {
        int lag;
        double best, zero;
        bool drift;
    };
    const Case cases[] = {
        {2, 0.9, 0.1, true},           {-2, 0.9, 0.1, true},        {1, 0.99, 0.0, false},
        {-1, 0.99, 0.0, false},        {3, 0.48, 0.0, false},       {3, std::nextafter(0.48, 1.0), 0.0, true},
        {3, 0.7, 0.55, true},    {3, 0.5 + 0.14, 0.5, false},  // exactly 0.14 better is not enough
        {10, 0.6, 0.2, true},          {-10, 0.6, 0.46, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisionAIEngine::isLipSyncDrift({c.lag, c.best, c.zero}), c.drift)
            << c.lag << " " << c.best << " " << c.zero;
    }
}

TEST(LipSyncDrift, FindingTextsAtOtherRates) {
    // 23.976 fps: one frame is 41.7 ms, so two frames read 83 ms.
    const auto issue = VisionAIEngine::makeLipSyncFinding({2, 0.7, 0.1}, 1.0, 24000.0 / 1001.0);
    EXPECT_EQ(issue.title, "Lip-Sync Drift Detected (+2 frames / 83ms)");
    EXPECT_EQ(issue.timecode, "00:00:01:00");
    EXPECT_DOUBLE_EQ(issue.confidence, 0.7);
    // 29.97 fps: the timecode is non-drop.
    const auto ntsc = VisionAIEngine::makeLipSyncFinding({-5, 0.6, 0.1}, 70.0, 30000.0 / 1001.0);
    EXPECT_EQ(ntsc.title, "Lip-Sync Drift Detected (-5 frames / -167ms)");
    EXPECT_EQ(ntsc.timecode.find(';'), std::string::npos);
    EXPECT_EQ(ntsc.severity, QCSeverity::critical);
}

TEST(LipSyncDrift, TiesGoToTheMoreNegativeLag) {
    // At 20 fps one frame is one envelope step. An envelope repeating every 14 steps
    // makes lags -7 and +7 read the same values.
    std::vector<AudioOnsetPoint> envelope;
    const float pattern[14] = {0.1f, 0.5f, 0.2f, 0.9f, 0.0f, 0.3f, 0.7f, 0.05f, 0.6f, 0.15f, 0.8f, 0.0f, 0.4f, 0.25f};
    for (int k = 0; k < 200; ++k) envelope.push_back({0.05 * k, pattern[k % 14]});
    std::vector<std::pair<double, double>> movement;
    for (int i = 20; i < 80; ++i) movement.emplace_back(0.05 * i, pattern[(i + 7) % 14]);
    const LipSyncLagSearch search = VisionAIEngine::searchLipSyncLag(movement, envelope, 20.0);
    EXPECT_EQ(search.bestLag, -7);
    EXPECT_NEAR(search.bestCorrelation, 1.0, 1e-9);
}

TEST(LipSyncDrift, TooFewMouthsOrTooLittleMovementGiveNothing) {
    const auto envelope = burstyEnvelope(120);
    EXPECT_FALSE(decide(mouthFollowing(envelope, -4, 25.0, 13), envelope, 25.0).has_value());
    EXPECT_TRUE(decide(mouthFollowing(envelope, -4, 25.0, 14), envelope, 25.0).has_value());
    // The same clearly offset mouth, scaled about its mean to a population deviation just
    // at 0.045 (hardly moving: nothing) and just above (a finding).
    const auto moving = mouthFollowing(envelope, -4, 25.0, 60);
    double mean = 0, squares = 0;
    for (const auto& m : moving) mean += m.aperture;
    mean /= static_cast<double>(moving.size());
    for (const auto& m : moving) squares += (m.aperture - mean) * (m.aperture - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(moving.size()));
    auto scaledTo = [&](double target) {
        auto scaled = moving;
        for (auto& m : scaled) m.aperture = mean + (m.aperture - mean) * target / deviation;
        return scaled;
    };
    EXPECT_FALSE(decide(scaledTo(0.0449999), envelope, 25.0).has_value());
    EXPECT_TRUE(decide(scaledTo(0.0450001), envelope, 25.0).has_value());
}

TEST(LipSyncDrift, EnvelopeOutsideItsRangeReadsAsSilence) {
    // A short envelope and negative lags near the start read zeros rather than failing.
    const auto envelope = burstyEnvelope(30);
    const auto samples = mouthFollowing(envelope, -4, 25.0, 40, 0.0);
    const LipSyncLagSearch search = VisionAIEngine::searchLipSyncLag(movementOf(samples), envelope, 25.0);
    EXPECT_EQ(search.bestLag, -4);
    EXPECT_FALSE(decide(samples, {}, 25.0).has_value());
}

TEST(LipSyncDrift, PearsonCorrelation) {
    using VisionAIEngine::pearsonCorrelation;
    EXPECT_NEAR(pearsonCorrelation({1, 2, 3, 4}, {2, 4, 6, 8}), 1.0, 1e-12);
    EXPECT_NEAR(pearsonCorrelation({1, 2, 3, 4, 99}, {4, 3, 2, 1}), -1.0, 1e-12);  // first four only
    EXPECT_EQ(pearsonCorrelation({1, 2, 3}, {1, 2, 3}), 0.0);
    EXPECT_EQ(pearsonCorrelation({1, 1, 1, 1}, {1, 2, 3, 4}), 0.0);
}

platform::FaceObservation faceWith(std::optional<std::vector<platform::FaceLandmarkPoint>> inner,
                                   std::optional<std::vector<platform::FaceLandmarkPoint>> outer) {
    platform::FaceObservation face;
    platform::FaceLandmarks landmarks;
    if (inner) landmarks.innerLips = platform::FaceLandmarkRegion{*inner};
    if (outer) landmarks.outerLips = platform::FaceLandmarkRegion{*outer};
    face.landmarks = landmarks;
    return face;
}

TEST(LipSyncDrift, MouthApertureFromTheFirstFace) {
    using VisionAIEngine::mouthAperture;
    const std::vector<platform::FaceLandmarkPoint> open{{0.3, 0.3}, {0.5, 0.35}, {0.7, 0.3}, {0.5, 0.15}};
    const std::vector<platform::FaceLandmarkPoint> wide{{0.2, 0.3}, {0.5, 0.32}, {0.8, 0.3}, {0.5, 0.28}};
    EXPECT_NEAR(*mouthAperture({faceWith(open, wide)}), 0.2 / 0.4, 1e-12);
    // Outer lips only when there is no inner-lip region at all.
    EXPECT_NEAR(*mouthAperture({faceWith(std::nullopt, wide)}), 0.04 / 0.6, 1e-12);
    EXPECT_FALSE(mouthAperture({faceWith(std::vector<platform::FaceLandmarkPoint>(open.begin(), open.begin() + 3), wide)}));
    EXPECT_FALSE(mouthAperture({faceWith(std::nullopt, std::nullopt)}));
    // Only the first face counts; a face without landmarks gives nothing.
    EXPECT_FALSE(mouthAperture({platform::FaceObservation{}, faceWith(open, wide)}));
    EXPECT_FALSE(mouthAperture({}));
    // A region narrower than 0.01 counts as 0.01 wide.
    const std::vector<platform::FaceLandmarkPoint> narrow{{0.5, 0.1}, {0.5, 0.2}, {0.501, 0.3}, {0.5, 0.4}};
    EXPECT_NEAR(*mouthAperture({faceWith(narrow, std::nullopt)}), 0.3 / 0.01, 1e-9);
}

}  // namespace
}  // namespace lumivane
