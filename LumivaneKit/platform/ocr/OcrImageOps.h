#pragma once
// Pixel work around text recognition, all in our own code: grey conversion,
// scaling, the polarity normalisation that turns bright text on video into dark text
// on a light page, and the contrast enhancement used to dig out faint overlays.

#include <cstdint>
#include <vector>

#include "LumivaneKit/model/Image.h"

namespace lumivane::ocr {

/// An 8-bit single-channel image, rows top to bottom without padding.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    GreyImage() = default;
    GreyImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    bool empty() const { return width <= 0 || height <= 0; }
};

/// Rec. 709 luma of every pixel (0.2126 R + 0.7152 G + 0.0722 B), rounded.
GreyImage toLuma(const RgbImage& image);

/// Bilinear resampling to the given size (both at least 1).
GreyImage resize(const GreyImage& image, int width, int height);

/// Text-polarity normalisation. Every pixel is compared with the mean of a square
/// window around it (side `window`, clipped at the borders); whether text in a
/// neighbourhood is brighter or darker than its surroundings is read from the sign
/// of the local skew (text strokes are the minority tail of the local histogram).
/// Pixels that stand out on the text side become dark, everything else light, so
/// white titles over pictures, dark text on light boxes and light text on dark boxes
/// all come out as dark strokes on a light page.
GreyImage normalizeTextPolarity(const GreyImage& luma, int window);

/// Core Image style colour controls on an RGB image: saturation (0 = grey),
/// contrast around mid grey, brightness offset (fractions of full scale).
RgbImage colorControls(const RgbImage& image, double saturation, double contrast, double brightness);

/// Unsharp mask: original + intensity x (original - gaussian blur of `radius`).
RgbImage unsharpMask(const RgbImage& image, double radius, double intensity);

}  // namespace lumivane::ocr
