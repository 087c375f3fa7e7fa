#include "LumivaneKit/video/LipSyncDriftDetector.h"

namespace lumivane::VisionAIEngine {

std::optional<QCIssue> detectLipSyncDrift(const std::vector<LipSyncSampleFrame>& /*lipFrames*/,
                                          const std::vector<AudioOnsetPoint>& /*speechEnvelope*/, double /*fps*/) {
    return std::nullopt;
}

}  // namespace lumivane::VisionAIEngine
