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

/// The rows from `firstRow` to the exclusive `endRow` of resize(image, width, height), alone.
GreyImage resizeRows(const GreyImage& image, int width, int height, int firstRow, int endRow);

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
/// Titles that stand out from their ground by colour more than by brightness: a white
/// title over a yellow or cyan bar is barely brighter than the bar, a black one over a
/// blue bar barely darker. Over any ground the least of a pixel's R, G and B separates
/// light neutral text (white, grey, faded white) from it at least as well as luma does,
/// and far better over bright saturated colour, whose least channel is low; the greatest
/// of R, G and B does the same for dark neutral text over deep saturated colour.
enum class NeutralText { light, dark };

/// The least (light text) or greatest (dark text) of each pixel's R, G and B.
GreyImage neutralTextChannel(const RgbImage& image, NeutralText text);

/// Rows of a picture, from `top` to the exclusive `bottom`.
struct RowSpan {
    int top = 0;
    int bottom = 0;
};

/// The rows, top to bottom, where text of that kind may stand out by colour while luma
/// hides it. The picture is cut into square cells about a ninetieth of its height wide;
/// a cell counts when the channel of neutralTextChannel spans at least 48 grey levels
/// across it and luma less than half as many. A row of cells counts when it holds a run
/// of three such cells side by side (one missing cell bridged), as a line of letters
/// does; three rows of cells or more that count (gaps of one row bridged) make a span,
/// with half its height added above and below for what the cells missed of the
/// letters. Fewer rows are the edge of a box or of a band of colour.
std::vector<RowSpan> colourContrastRows(const RgbImage& image, NeutralText text);

/// Core Image style colour controls on an RGB image: saturation (0 = grey),
/// contrast around mid grey, brightness offset (fractions of full scale).
RgbImage colorControls(const RgbImage& image, double saturation, double contrast, double brightness);

/// Unsharp mask: original + intensity x (original - gaussian blur of `radius`).
RgbImage unsharpMask(const RgbImage& image, double radius, double intensity);

}  // namespace lumivane::ocr
