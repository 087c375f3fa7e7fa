/*
 * Decides whether speech sits early or late against the picture. Lip frames become mouth
 * apertures, differences between neighbouring apertures become movement, and that movement is
 * correlated with the speech envelope at shifts of up to ten frames either way. A finding is made
 * when a shifted position matches clearly better than the unshifted one. Too few samples or a
 * nearly motionless mouth end the work before the search.
 */
#include "LumivaneKit/video/LipSyncDriftDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane::VisionAIEngine {
namespace {

constexpr std::size_t kMinMouthSamples = 14;
constexpr double kMinApertureDeviation = 0.045;
constexpr double kMinLipWidth = 0.01;
constexpr int kMaxLag = 10;
// Seconds between envelope elements. The search finds elements by position alone, so this must
// equal the spacing the envelope was built with.
constexpr double kEnvelopeStep = 0.05;
constexpr double kMinCorrelation = 0.48;
constexpr double kMinImprovement = 0.14;

// Frame rates below 1, zero included, count as 1, which avoids a division by zero.
double frameDuration(double fps) { return 1.0 / std::max(fps, 1.0); }

}  // namespace

std::optional<double> mouthAperture(const std::vector<platform::FaceObservation>& faces) {
    if (faces.empty() || !faces.front().landmarks) return std::nullopt;
    const platform::FaceLandmarks& landmarks = *faces.front().landmarks;
    const std::optional<platform::FaceLandmarkRegion>& region =
        landmarks.innerLips ? landmarks.innerLips : landmarks.outerLips;
    if (!region || region->pointCount() < 4) return std::nullopt;
    // The extent of all the points is used, so their order in the region does not matter.
    double minX = region->normalizedPoints.front().x, maxX = minX;
    double minY = region->normalizedPoints.front().y, maxY = minY;
    for (const auto& p : region->normalizedPoints) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    double width = maxX - minX;
    // Keeps a degenerate region from dividing by zero or giving a huge ratio. A region 0.3 wide
    // and 0.06 high gives 0.2; one 0.004 wide is treated as 0.01.
    if (width < kMinLipWidth) width = kMinLipWidth;
    return (maxY - minY) / width;
}

std::vector<MouthSample> measureMouthSamples(const std::vector<LipSyncSampleFrame>& lipFrames, std::stop_token stop) {
    return faceQueue().sync([&] {
        std::vector<MouthSample> samples;
        for (const LipSyncSampleFrame& frame : lipFrames) {
            // Checked before each frame and outside the inner try, so the cancellation reaches the
            // caller instead of being taken for a failed request.
            if (stop.stop_requested()) throw CancellationError();
            const ImageRef image = frame.cgImage.rgb();
            if (!image) continue;
            std::vector<platform::FaceObservation> faces;
            try {
                faces = platform::detectFaceLandmarks(*image);
            } catch (const std::exception&) {
                continue;  // a failed request contributes no sample
            }
            if (auto aperture = mouthAperture(faces)) samples.push_back({frame.timeSeconds, *aperture});
        }
        return samples;
    });
}

// Sums are left undivided because the count cancels out of the ratio.
double pearsonCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 4) return 0.0;
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= static_cast<double>(n);
    meanB /= static_cast<double>(n);
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double da = a[i] - meanA;
        const double db = b[i] - meanB;
        sxy += da * db;
        sxx += da * da;
        syy += db * db;
    }
    const double denominator = std::sqrt(sxx * syy);
    // A list without variation has no defined correlation; {0, 1, 0, 1} against {1, 1, 1, 1} makes
    // syy zero and returns 0.
    return denominator > 1e-9 ? sxy / denominator : 0.0;
}

LipSyncLagSearch searchLipSyncLag(const std::vector<std::pair<double, double>>& movement,
                                  const std::vector<AudioOnsetPoint>& speechEnvelope, double fps) {
    const double fd = frameDuration(fps);
    const auto envelopeSize = static_cast<std::int64_t>(speechEnvelope.size());
    LipSyncLagSearch search;
    std::vector<double> mouth, audio;
    mouth.reserve(movement.size());
    audio.reserve(movement.size());
    for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        mouth.clear();
        audio.clear();
        for (const auto& [t, change] : movement) {
            mouth.push_back(change);
            // A positive lag reads the envelope later than the mouth moved. At 25 fps, movement at
            // 2.0 s reads element 40 at lag 0 and element 44 (2.2 s) at lag 5.
            const std::int64_t index = Timecode::roundToInt64((t + lag * fd) / kEnvelopeStep);
            // Positions outside the envelope count as silence, so every lag compares the same
            // number of values.
            audio.push_back(index >= 0 && index < envelopeSize
                                ? static_cast<double>(speechEnvelope[static_cast<std::size_t>(index)].energy)
                                : 0.0);
        }
        const double r = pearsonCorrelation(mouth, audio);
        // On a tie the lag tried first stays, which is the more negative one.
        if (r > search.bestCorrelation) {
            search.bestCorrelation = r;
            search.bestLag = lag;
        }
        if (lag == 0) search.zeroLagCorrelation = r;
    }
    return search;
}

// With a lag of 3 and a best correlation of 0.62, a zero-lag value of 0.40 passes (0.62 > 0.54)
// and 0.50 does not (0.62 < 0.64). A lag of one frame is never reported.
bool isLipSyncDrift(const LipSyncLagSearch& search) {
    return std::abs(search.bestLag) >= 2 && search.bestCorrelation > kMinCorrelation &&
           search.bestCorrelation > search.zeroLagCorrelation + kMinImprovement;
}

// The sign of the lag drives the wording, and the suggested nudge has the opposite sign: lag 3 at
// 25 fps reads +3 frames / 120ms and advises -3 frames (-120 ms). Two or three frames are a
// warning, four or more critical.
QCIssue makeLipSyncFinding(const LipSyncLagSearch& search, double startSeconds, double fps) {
    const double fd = frameDuration(fps);
    const std::int64_t lag = search.bestLag;
    const std::int64_t ms = Timecode::roundToInt64(fd * static_cast<double>(lag) * 1000.0);
    const std::string direction = lag > 0 ? "lags behind" : "leads ahead of";
    const std::string timecode = Timecode::formatSeconds(startSeconds, fps, false);
    const std::int64_t frame = Timecode::frameIndex(startSeconds, fps);
    return QCIssue(Uuid::random(), QCCategory::lipSync, std::llabs(lag) < 4 ? QCSeverity::warning : QCSeverity::critical,
                   "Lip-Sync Drift Detected (" + std::string(lag > 0 ? "+" : "") + std::to_string(lag) + " frames / " +
                       std::to_string(ms) + "ms)",
                   "Audio speech onsets " + direction + " speaker mouth movement by ~" + std::to_string(std::llabs(lag)) +
                       " frames (" + std::to_string(std::llabs(ms)) + " ms) starting near " + timecode +
                       ". Commonly caused by VFR conform drift or Bluetooth monitoring delay.",
                   timecode, startSeconds, startSeconds, frame, frame, std::min(search.bestCorrelation, 0.95),
                   std::nullopt,
                   "Nudge dialogue track by " + std::to_string(-lag) + " frames (" + std::to_string(-ms) +
                       " ms) and check timeline sample rate (48 kHz vs 44.1 kHz).",
                   {});
}

std::optional<QCIssue> lipSyncDriftFromMouthSamples(const std::vector<MouthSample>& samples,
                                                    const std::vector<AudioOnsetPoint>& speechEnvelope, double fps) {
    if (samples.size() < kMinMouthSamples) return std::nullopt;

    // The mouth has to move at all.
    double mean = 0;
    for (const auto& s : samples) mean += s.aperture;
    mean /= static_cast<double>(samples.size());
    double squares = 0;
    for (const auto& s : samples) squares += (s.aperture - mean) * (s.aperture - mean);
    // Standard deviation of the aperture: samples split evenly between 0.1 and 0.2 give 0.05 and
    // pass. Written as a negated comparison so that a NaN is rejected as well.
    if (!(std::sqrt(squares / static_cast<double>(samples.size())) > kMinApertureDeviation)) return std::nullopt;

    std::vector<std::pair<double, double>> movement;
    movement.reserve(samples.size() - 1);
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        // Opening and closing both count as movement, hence the absolute value. Each change
        // carries the time of the later sample, and 14 samples give 13 changes.
        movement.emplace_back(samples[i + 1].t, std::fabs(samples[i + 1].aperture - samples[i].aperture));
    }
    const LipSyncLagSearch search = searchLipSyncLag(movement, speechEnvelope, fps);
    if (!isLipSyncDrift(search)) return std::nullopt;
    // The finding is placed at the first measured mouth, since the search yields one lag for the
    // whole set and no point where the drift begins.
    return makeLipSyncFinding(search, samples.front().t, fps);
}

std::optional<QCIssue> detectLipSyncDrift(const std::vector<LipSyncSampleFrame>& lipFrames,
                                          const std::vector<AudioOnsetPoint>& speechEnvelope, double fps,
                                          std::stop_token stop) {
    return lipSyncDriftFromMouthSamples(measureMouthSamples(lipFrames, std::move(stop)), speechEnvelope, fps);
}

}  // namespace lumivane::VisionAIEngine
