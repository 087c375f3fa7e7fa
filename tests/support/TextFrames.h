#pragma once
// Frames with text drawn at test time (Cairo + Pango) for the text-recognition and
// vision tests, and a round trip through an H.264 movie with the ffmpeg command line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/model/Image.h"
#include "support/TestSupport.h"

namespace lumivane::test {

struct Rgba {
    double r = 1, g = 1, b = 1, a = 1;
};

enum class Backdrop {
    flat,      // one colour (`backdropColour`)
    gradient,  // diagonal blue to orange
    busy,      // many random coloured discs and stripes (seeded, repeatable)
    colourBars,  // seven vertical bars: white, yellow, cyan, green, magenta, red, blue
    picture,   // a picture of the frame's size (see the renderTextFrame overload)
};

struct DrawnText {
    DrawnText() = default;
    DrawnText(std::string text, double x, double y, double sizePx, std::string font = "DejaVu Sans",
              Rgba colour = {1, 1, 1, 1}, bool bold = false, std::optional<Rgba> box = std::nullopt)
        : text(std::move(text)), x(x), y(y), sizePx(sizePx), font(std::move(font)), colour(colour), bold(bold), box(box) {}

    std::string text;
    double x = 0;           // left edge of the text, pixels
    double y = 0;           // top edge of the text, pixels
    double sizePx = 24;     // font size in pixels
    std::string font = "DejaVu Sans";
    Rgba colour{1, 1, 1, 1};
    bool bold = false;
    std::optional<Rgba> box;  // a filled box behind the text (lower third)
    double boxPadding = 16;
};

struct FrameSpec {
    int width = 640;
    int height = 360;
    Backdrop backdrop = Backdrop::gradient;
    Rgba backdropColour{0.2, 0.3, 0.5, 1};
    unsigned seed = 1;
    std::vector<DrawnText> texts;
};

/// Renders the frame into an RGB image.
RgbImage renderTextFrame(const FrameSpec& spec);

/// Renders the frame over `picture` (Backdrop::picture; the picture has the frame's size).
RgbImage renderTextFrame(const FrameSpec& spec, const RgbImage& picture);

/// The box (left, top, width, height in pixels) that Pango gives the text's ink.
struct PixelBox {
    double x = 0, y = 0, width = 0, height = 0;
};
PixelBox measureText(const DrawnText& text);

/// Encodes the images as an H.264 movie (yuv420p, `fps`, `crf`, `threads` encoder
/// threads) with the ffmpeg command line and returns the path. All images must share
/// one size.
std::filesystem::path writeH264Movie(const std::vector<RgbImage>& frames, double fps, const std::filesystem::path& path,
                                     int crf = 23, int threads = kFixtureEncoderThreads);

/// Decodes every frame of a movie back to RGB with the ffmpeg command line, scaled to
/// width x height when the movie has another size: by ffmpeg's usual scaler, or by the
/// one named.
std::vector<RgbImage> decodeMovieFrames(const std::filesystem::path& movie, int width, int height,
                                        const std::string& scaler = {});

}  // namespace lumivane::test
