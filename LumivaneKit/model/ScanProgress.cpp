/*
 * Builds a progress snapshot whose fraction a progress bar can use directly.
 */
#include "LumivaneKit/model/ScanProgress.h"

#include <cmath>
#include <utility>

namespace lumivane {

// NaN is tested first because it compares false with both bounds and would otherwise be stored
// unchanged. A fraction of -0.2 becomes 0 and 1.3 becomes 1.
ScanProgress::ScanProgress(std::string phase, double fractionCompleted, std::int64_t framesProcessed,
                           std::int64_t totalFrames, double currentFPS)
    : phase(std::move(phase)),
      fractionCompleted(std::isnan(fractionCompleted) ? 0.0
                        : fractionCompleted < 0.0     ? 0.0
                        : fractionCompleted > 1.0     ? 1.0
                                                      : fractionCompleted),
      framesProcessed(framesProcessed),
      totalFrames(totalFrames),
      currentFPS(currentFPS) {}

}  // namespace lumivane
