#pragma once
// A progress snapshot handed to the caller's progress callback.

#include <cstdint>
#include <functional>
#include <string>

namespace lumivane {

struct ScanProgress {
    std::string phase;
    double fractionCompleted;
    std::int64_t framesProcessed;
    std::int64_t totalFrames;
    double currentFPS;

    /// Clamps the fraction into 0...1 (a NaN becomes 0); stores the rest unchanged.
    ScanProgress(std::string phase, double fractionCompleted, std::int64_t framesProcessed, std::int64_t totalFrames,
                 double currentFPS);
};

/// Receives progress snapshots; may be called from any thread.
using ProgressCallback = std::function<void(const ScanProgress&)>;

}  // namespace lumivane
