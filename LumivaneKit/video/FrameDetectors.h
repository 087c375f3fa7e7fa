#pragma once
// The frame-level detectors of the frame scanner: black and white flashes, dead black
// segments, frozen runs, edge-blanking slivers and the variable-frame-rate finding.
// Pure functions of their inputs (each finding gets a fresh identifier).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/video/VideoScanResult.h"

namespace lumivane {
class PixelSampler;
}

namespace lumivane::VideoFrameScanner {

/// Black flashes (critical), white flashes (critical) and dead black segments (warning),
/// in list order. fps is the scanner's max(frame rate, 1).
std::vector<QCIssue> detectFlashAndDeadFrames(const std::vector<FrameMetrics>& metrics, double fps);

/// Frozen runs of at least minRun repeated frames next to motion (info, or warning from
/// three quarters of a second on), in list order.
std::vector<QCIssue> detectFrozenFrames(const std::vector<FrameMetrics>& metrics, double fps, std::int64_t minRun);

/// A thin black border on one side of an otherwise active picture.
struct EdgeSliverHit {
    std::string side;  // "Left", "Right", "Top" or "Bottom"
    int thickness = 0;  // 2 to 11 pixels
    NormalizedBox box;
};

/// The edge test on an 8-bit video-range luma plane.
std::optional<EdgeSliverHit> detectEdgeBlankingSliverNV12(const std::uint8_t* ptrY, int width, int height,
                                                          std::ptrdiff_t bpr);
/// The same test on a single plane of 4-byte pixels in the order B, G, R, A.
std::optional<EdgeSliverHit> detectEdgeBlankingSliverBGRA(const std::uint8_t* ptr, int width, int height,
                                                          std::ptrdiff_t bpr);
/// The same test on a decoded picture of any format: YUV pictures as the luma plane,
/// RGB pictures as the 4-byte path.
std::optional<EdgeSliverHit> detectEdgeBlankingSliver(const PixelSampler& picture);

/// The finding of an edge hit at a frame; nominalFPS is the whole frame rate for the timecode.
QCIssue makeEdgeBlankingIssue(const EdgeSliverHit& hit, std::int64_t frameIndex, double timeSeconds,
                              std::int64_t nominalFPS);

/// The variable-frame-rate finding, at time zero.
QCIssue makeVariableFrameRateIssue(double fps);

}  // namespace lumivane::VideoFrameScanner
