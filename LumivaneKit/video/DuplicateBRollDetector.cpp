#include "LumivaneKit/video/DuplicateBRollDetector.h"

namespace lumivane::VisionAIEngine {

std::vector<QCIssue> detectDuplicateBRoll(const std::vector<SampledVideoFrame>& /*frames*/, float /*maxDistance*/,
                                          double /*minSeparationSeconds*/, std::int64_t /*nominalFPS*/) {
    return {};
}

}  // namespace lumivane::VisionAIEngine
