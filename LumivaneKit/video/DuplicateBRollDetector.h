#pragma once
// Duplicate B-roll: the same shot placed twice in one master.

#include <cstdint>
#include <stop_token>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/video/VideoScanResult.h"

namespace lumivane::VisionAIEngine {

/// Findings of shots that repeat an earlier, non-neighbouring shot at least
/// `minSeparationSeconds` later with a feature distance of at most `maxDistance`.
/// Throws CancellationError when `stop` is asked for while the frames' prints are made.
std::vector<QCIssue> detectDuplicateBRoll(const std::vector<SampledVideoFrame>& frames, float maxDistance,
                                          double minSeparationSeconds, std::int64_t nominalFPS,
                                          std::stop_token stop = {});

}  // namespace lumivane::VisionAIEngine
