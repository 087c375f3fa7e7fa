#pragma once
// The frame image every engine passes around: 8-bit RGB, interleaved, rows top to
// bottom with no padding. Images are shared and never change once made.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumivane {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3 bytes

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}

    std::size_t stride() const { return static_cast<std::size_t>(width) * 3; }
    const std::uint8_t* row(int y) const { return pixels.data() + stride() * static_cast<std::size_t>(y); }
    std::uint8_t* row(int y) { return pixels.data() + stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* at(int x, int y) const { return row(y) + static_cast<std::size_t>(x) * 3; }
    std::uint8_t* at(int x, int y) { return row(y) + static_cast<std::size_t>(x) * 3; }
    bool empty() const { return width <= 0 || height <= 0; }
};

using ImageRef = std::shared_ptr<const RgbImage>;

inline ImageRef makeImage(RgbImage image) { return std::make_shared<const RgbImage>(std::move(image)); }

}  // namespace lumivane
