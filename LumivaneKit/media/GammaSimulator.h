#pragma once
// Shows on a still frame how a badly tagged master looks on a Mac: every colour component
// raised to the power 1.961 / 2.4, which lifts shadows and mid-tones (the "milky" look).

#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/Image.h"

namespace lumivane::GammaSimulator {

/// The power applied to each component (1.961 / 2.4).
inline constexpr double washoutPower = 0.8170833333333334;

/// The washed-out frame for tags at risk or missing (or always, with forceSimulate); the
/// very same image otherwise, and for an empty image. Never fails.
ImageRef simulateQuickTimeWashout(const ImageRef& image, const ColorMetadata& metadata, bool forceSimulate = false);

}  // namespace lumivane::GammaSimulator
