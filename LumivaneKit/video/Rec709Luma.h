#pragma once
// Luma of an RGB value with the HD (BT.709) weights, on the scale of its inputs: bytes
// give 0-255, fractions give 0-1. The frame scanner, the edge-blanking check and the
// feature print all weigh RGB pictures this way.

namespace lumivane {

inline float rec709Luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

}  // namespace lumivane
