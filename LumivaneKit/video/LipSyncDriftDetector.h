#pragma once
// Lip-sync drift: mouth movement against the speech envelope.

#include <optional>
#include <stop_token>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/platform/face/FaceLandmarks.h"
#include "LumivaneKit/video/VideoScanResult.h"

namespace lumivane::VisionAIEngine {

/// One lip frame in which a mouth was measured.
struct MouthSample {
    double t = 0;         // the lip frame's time, seconds
    double aperture = 0;  // lip-region height over width (face-box units)
};

/// The outcome of the lag search over -10..+10 frames.
struct LipSyncLagSearch {
    int bestLag = 0;                  // frames; positive: the audio is late
    double bestCorrelation = -1.0;
    double zeroLagCorrelation = 0.0;
};

/// One finding when the dialogue clearly sits early or late against the picture.
/// Throws CancellationError when `stop` is asked for while the mouths are measured.
std::optional<QCIssue> detectLipSyncDrift(const std::vector<LipSyncSampleFrame>& lipFrames,
                                          const std::vector<AudioOnsetPoint>& speechEnvelope, double fps,
                                          std::stop_token stop = {});

// ---- The steps, each usable on its own ------------------------------------------------

/// The aperture of the first face's inner lips (its outer lips only when it has no
/// inner-lip region at all); nothing without a face, landmarks or a region of 4 points.
std::optional<double> mouthAperture(const std::vector<platform::FaceObservation>& faces);

/// The mouth samples of the lip frames, measured one after another on the face queue.
/// Frames whose face request fails or that show no usable mouth give none.
std::vector<MouthSample> measureMouthSamples(const std::vector<LipSyncSampleFrame>& lipFrames,
                                             std::stop_token stop = {});

/// The decision from measured mouths: enough of them, enough movement, then the lag
/// search and its thresholds. `fps` is raised to at least 1.
std::optional<QCIssue> lipSyncDriftFromMouthSamples(const std::vector<MouthSample>& samples,
                                                    const std::vector<AudioOnsetPoint>& speechEnvelope, double fps);

/// Correlation of mouth movement (time, change) with the envelope read by position
/// (element k at 0.05 x k s), at every lag from -10 to +10 frames.
LipSyncLagSearch searchLipSyncLag(const std::vector<std::pair<double, double>>& movement,
                                  const std::vector<AudioOnsetPoint>& speechEnvelope, double fps);

/// |lag| >= 2, correlation > 0.48 and more than 0.14 above the zero-lag correlation.
bool isLipSyncDrift(const LipSyncLagSearch& search);

/// The finding for a drift found at `startSeconds` (the first measured mouth).
QCIssue makeLipSyncFinding(const LipSyncLagSearch& search, double startSeconds, double fps);

/// Pearson correlation of the first min(|a|, |b|) values; 0 below 4 values or for a flat list.
double pearsonCorrelation(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace lumivane::VisionAIEngine
