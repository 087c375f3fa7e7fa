#pragma once
// The frame scanner: decodes every frame of a movie's first video track once, measures
// each on a 32 x 32 luma grid, runs the frame-level detectors and keeps downscaled
// images of chosen frames for the vision stage. The kept images wait in a scratch file
// of the scan (a PictureStore), not in memory, wherever the system has one on a disk.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

#include "LumivaneKit/model/Image.h"
#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanProgress.h"
#include "LumivaneKit/video/FrameDetectors.h"
#include "LumivaneKit/video/VideoScanResult.h"

namespace lumivane {
class PixelSampler;
struct VideoFrame;
enum class RgbScaling : int;
}

namespace lumivane::VideoFrameScanner {

/// Error domain of the scanner's failures.
inline constexpr const char* kErrorDomain = "Lumivane.VideoFrameScanner";

/// Decodes every frame of the movie once and returns the scanner's findings and frame
/// images. Progress goes to onProgress every 24 frames, from the scanning thread.
/// Throws CancellationError when stopToken asks to stop (after the frame in progress and
/// once every image capture in flight has ended), LumivaneError with code 2 or 3 when
/// the track cannot be read, and code 4 when decoding stops before the end of the movie
/// or the stream is damaged (a packet the decoder cannot decode, a picture it had to
/// patch up, fewer pictures than the track holds), naming the first frame concerned.
/// A movie without a video track gives an empty result.
VideoScanResult scan(const VideoMediaInfo& mediaInfo, const ScanConfiguration& config,
                     const ProgressCallback& onProgress, std::stop_token stopToken = {});

/// Called with each frame the scan keeps for the vision stage as soon as its image is
/// made: from a capture thread, in no particular order, never after `scan` returned.
/// It must return quickly and must not throw.
using KeptFrameCallback = std::function<void(const SampledVideoFrame&)>;

/// The scan above, handing every kept frame to `onKeptFrame` while it decodes.
VideoScanResult scan(const VideoMediaInfo& mediaInfo, const ScanConfiguration& config,
                     const ProgressCallback& onProgress, std::stop_token stopToken,
                     const KeptFrameCallback& onKeptFrame);

/// The luma and colour statistics of one frame.
struct FrameStatistics {
    float meanLuma = 0;
    float lumaStdDev = 0;
    float redFraction = 0;
    float magentaFraction = 0;
};

/// Measures a picture on the 32 x 32 grid, writing the 1024 normalised luma samples
/// into grid. Nothing (and grid untouched) when the picture cannot be read.
std::optional<FrameStatistics> measureFrame(const PixelSampler& picture, float* grid);

/// Mean and largest absolute difference of two 1024-sample grids.
void gridDifference(const float* current, const float* previous, float& sadFromPrev, float& maxTileDiff);

/// The image of a decoded frame in RGB, scaled uniformly to maxWidth when wider. The
/// images the scan keeps are made while the decoder runs, so they take the cheaper area
/// averaging rather than the reference filter unless told otherwise.
ImageRef makeDownscaledCGImage(const VideoFrame& frame, double maxWidth);
ImageRef makeDownscaledCGImage(const VideoFrame& frame, double maxWidth, RgbScaling scaling);

/// Which images the scanner keeps of a measured frame.
struct SamplingDecision {
    bool aiFrame = false;
    bool aiSceneCut = false;  // the AI frame was due two frames after a scene cut
    bool redSlateCandidate = false;
    bool redSlateSceneCut = false;  // the candidate is itself a scene cut
    bool lipSyncFrame = false;
    bool any() const { return aiFrame || redSlateCandidate || lipSyncFrame; }
};

/// The sampling policy over the measured frames of one scan, in decode order.
class FrameSamplingPolicy {
public:
    /// durationSeconds picks the AI-frame interval; lipSync is whether lip-sync frames
    /// are wanted at all (switch on and the movie has audio).
    FrameSamplingPolicy(double fps, double durationSeconds, bool lipSync);

    SamplingDecision decide(std::int64_t frameIndex, double timeSeconds, const FrameMetrics& metrics);

    static constexpr int kMaxAIFrames = 360;
    static constexpr int kMaxLipSyncFrames = 72;
    std::int64_t lipSyncStride() const { return lipSyncStride_; }
    double aiInterval() const { return aiInterval_; }

private:
    std::int64_t lipSyncStride_;
    double aiInterval_;
    bool lipSync_;
    double lastClockAI_ = -10.0;
    int aiCount_ = 0;
    double lastRedSlate_ = -10.0;
    int sceneCutCountdown_ = -1;
    int lipSyncCount_ = 0;
};

}  // namespace lumivane::VideoFrameScanner
