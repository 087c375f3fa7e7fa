#pragma once
// Lip-sync drift: mouth movement against the speech envelope.

#include <optional>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/video/VideoScanResult.h"

namespace lumivane::VisionAIEngine {

/// One finding when the dialogue clearly sits early or late against the picture.
std::optional<QCIssue> detectLipSyncDrift(const std::vector<LipSyncSampleFrame>& lipFrames,
                                          const std::vector<AudioOnsetPoint>& speechEnvelope, double fps);

}  // namespace lumivane::VisionAIEngine
