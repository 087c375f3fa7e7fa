#pragma once
// What the frame scanner hands on: per-frame statistics for its detectors, the frame
// images it keeps for the vision stage, and the result of one scan.

#include <cstdint>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/Image.h"

namespace lumivane {

/// Picture statistics of one decoded frame, measured on a 32 x 32 grid of luma samples.
struct FrameMetrics {
    std::int64_t frameIndex = 0;  // position of the sample among all samples read, from 0
    double timeSeconds = 0;       // presentation time
    float meanLuma = 0;           // mean of the 1024 grid samples, 0..1
    float lumaStdDev = 0;         // population standard deviation of the same samples
    float redFraction = 0;        // share of grid samples passing the red test
    float magentaFraction = 0;    // share of grid samples passing the magenta test
    float sadFromPrev = 0;        // mean absolute grid difference to the previous measured frame
    float maxTileDiff = 0;        // largest single grid-sample difference to it
};

/// A frame image kept for the vision stage (AI frames and red-slate candidates).
struct SampledVideoFrame {
    std::int64_t frameIndex = 0;
    double timeSeconds = 0;
    /// AI frame: taken because a scene cut happened two frames earlier. Red-slate
    /// candidate: the frame itself is a scene cut.
    bool isSceneCut = false;
    float meanLuma = 0;
    ImageRef cgImage;
};

/// A smaller frame image kept for the lip-sync check.
struct LipSyncSampleFrame {
    std::int64_t frameIndex = 0;
    double timeSeconds = 0;
    ImageRef cgImage;
};

/// The result of one frame scan.
struct VideoScanResult {
    std::int64_t framesAnalyzed = 0;  // samples read, including those without a picture
    std::vector<QCIssue> issues;
    std::vector<SampledVideoFrame> sampledFrames;       // AI frames, ascending frame index
    std::vector<LipSyncSampleFrame> lipSyncFrames;      // ascending frame index
    std::vector<SampledVideoFrame> redSlateCandidates;  // ascending frame index
};

}  // namespace lumivane
