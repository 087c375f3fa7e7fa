#pragma once
// Duplicate B-roll: the same shot placed twice in one master.

#include <cstdint>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/video/VideoScanResult.h"

namespace lumivane::VisionAIEngine {

/// Findings of shots that repeat an earlier, non-neighbouring shot at least
/// `minSeparationSeconds` later with a feature distance of at most `maxDistance`.
std::vector<QCIssue> detectDuplicateBRoll(const std::vector<SampledVideoFrame>& frames, float maxDistance,
                                          double minSeparationSeconds, std::int64_t nominalFPS);

}  // namespace lumivane::VisionAIEngine
