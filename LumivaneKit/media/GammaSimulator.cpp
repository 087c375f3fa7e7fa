/*
 * Brightens a frame by looking up each colour byte in a precomputed power table, once the tag
 * status and the buffer size have been checked.
 */
#include "LumivaneKit/media/GammaSimulator.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace lumivane::GammaSimulator {
namespace {

// One table for every call: component value → value after the power, made once.
const std::array<std::uint8_t, 256>& washoutTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v) {
            // Black and white stay put while mid-tones rise: 128 gives 255 * (128 / 255)^0.817,
            // about 145.2, stored as 145.
            t[static_cast<std::size_t>(v)] =
                static_cast<std::uint8_t>(std::lround(255.0 * std::pow(v / 255.0, washoutPower)));
        }
        return t;
    }();
    return table;
}

}  // namespace

ImageRef simulateQuickTimeWashout(const ImageRef& image, const ColorMetadata& metadata, bool forceSimulate) {
    if (!forceSimulate) {
        const GammaHealthStatus status = metadata.gammaStatus();
        if (status == GammaHealthStatus::matchedQuickTime || status == GammaHealthStatus::hdrWorkflow) return image;
    }
    // The loop below reads the source at every output index, so a null, empty or too short image
    // has to leave here first.
    if (!image || image->empty() || image->pixels.size() < image->stride() * static_cast<std::size_t>(image->height)) {
        return image;
    }
    const auto& table = washoutTable();
    RgbImage out(image->width, image->height);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = table[image->pixels[i]];
    return makeImage(std::move(out));
}

}  // namespace lumivane::GammaSimulator
