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

/// Text-polarity normalisation. The ground under text is estimated per pixel from a
/// grey opening and closing with a square of half the window's side (which remove
/// strokes and keep the straight edges of boxes and overlays exactly) and the median
/// of the flat ground within `window` pixels. Whether text in a neighbourhood is
/// brighter or darker than its ground is read from the sign of the third moment of the
/// differences from it within `window` pixels (text strokes are the minority tail).
/// Pixels that stand out on the text side become dark, everything else light, so white
/// titles over pictures, semi-transparent overlays over changing pictures, dark text on
/// light boxes and light text on dark boxes all come out as dark strokes on a light page.
GreyImage normalizeTextPolarity(const GreyImage& luma, int window);

/// Marks (1) the pixels of a page (dark text on white) within `reach` of the centre of
/// a square of the given side that ink (grey below 128) covers more than 60 % of: denser
/// than any text, as where the inside of a box was taken for ink.
std::vector<std::uint8_t> denseInkNear(const GreyImage& page, int side, int reach);

/// Where the page of `window` (`widePage`, from normalizeTextPolarity) holds ink denser
/// than any text, it may have taken a box for its text: the polarity there was read from
/// the picture round the box. Each run of rows holding pixels marked in `dense` (as from
/// denseInkNear with a reach) whose densely inked squares run on for more than two
/// windows gets the polarity the box itself shows: the sign of the third moment of the
/// greys of those squares about their median (the box is the majority, its text the
/// tail). Where that is the side the wide page inked, the density is that of heavy
/// letters and the run is left alone; otherwise its strokes are measured from the grey
/// opening (bright text) or closing (dark text) alone, and the pixels of `page` marked in
/// `dense` take the result.
void remakeDenseBoxes(GreyImage& page, const GreyImage& widePage, const GreyImage& luma, int window,
                      const std::vector<std::uint8_t>& dense);
/// Core Image style colour controls on an RGB image: saturation (0 = grey),
/// contrast around mid grey, brightness offset (fractions of full scale).
RgbImage colorControls(const RgbImage& image, double saturation, double contrast, double brightness);

/// Unsharp mask: original + intensity x (original - gaussian blur of `radius`).
RgbImage unsharpMask(const RgbImage& image, double radius, double intensity);

}  // namespace lumivane::ocr
