#pragma once
// A compact feature print of a picture for telling "same shot" from "different shot":
// the low spatial frequencies of the grey picture together with a coarse colour
// histogram, as one unit-length vector. The distance of two prints is the Euclidean
// distance of their vectors (0 for identical pictures, at most 2).
//
// Scale of the distance (see the calibration figures in FeaturePrint.cpp): frames of
// one moving shot stay below 0.45, a re-used clip compared with its first use stays at
// or below 0.38, unrelated shots lie above both.

#include <optional>
#include <vector>

#include "LumivaneKit/model/Image.h"

namespace lumivane {

struct FeaturePrint {
    std::vector<float> values;  // unit length
};

namespace FeaturePrints {

/// The print of an image; nothing for an empty image.
std::optional<FeaturePrint> generate(const RgbImage& image);

/// Euclidean distance of two prints; nothing when they are empty or of different kinds.
std::optional<float> distance(const FeaturePrint& a, const FeaturePrint& b);

}  // namespace FeaturePrints
}  // namespace lumivane
