/*
 * Compares the library's OCR image operations pixel for pixel with slow, direct versions written
 * here. ReferencePolarity is the model for normalizeTextPolarity and runs on random pictures of
 * flat areas, strokes and noise; referenceEnhancement is the model for colorControls followed by
 * unsharpMask and runs on random pixels. Equality is exact, so rounding, float or double
 * arithmetic and the order of steps are part of what is checked: a change to the formula on one
 * side needs the same change on the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "LumivaneKit/platform/ocr/OcrImageOps.h"

namespace lumivane::ocr {
namespace {

// The polarity normalisation written the plain way: every extreme, median and sum taken
// directly over its clipped square. The fast version must give exactly these pixels.
class ReferencePolarity {
public:
    // Turns strokes that differ from their ground, brighter or darker, into dark strokes on white.
    // It estimates the ground, takes each pixel's difference from it, picks the sign that makes
    // the local lettering positive, and stretches the result to 0..255.
    static GreyImage normalize(const GreyImage& luma, int window) {
        GreyImage out(luma.width, luma.height);
        if (luma.empty()) return out;
        // The window is made odd and at least 3, so 48 becomes 49; the later divisions use this
        // adjusted value.
        window = std::max(window, 3) | 1;
        const int half = window;
        // The side must be odd so that its square has a centre pixel: a window of 21 gives 10,
        // then 11.
        const int side = std::max(3, window / 2) | 1;
        // Minimum then maximum removes bright strokes narrower than `side`; the reverse order
        // below removes dark ones. The picture lies between the two results, and they are far
        // apart where there are strokes or rough texture.
        const GreyImage opened = extreme(extreme(luma, side, false), side, true);
        const GreyImage closed = extreme(extreme(luma, side, true), side, false);
        // Windows below 32 keep full size. Larger ones work on blocks so that the median covers
        // fewer values: 65 gives blocks of 4 and a radius of 16 blocks, about the same reach in
        // pixels.
        const int factor = std::max(1, window / 16);
        const int radius = std::max(1, half / factor);

        // Blocks of factor x factor: the mean of the flat pixels when at least half are flat.
        const int bw = (luma.width + factor - 1) / factor, bh = (luma.height + factor - 1) / factor;
        // The block counts round up, so the last row or column may be partial: a height of 131 in
        // blocks of 3 gives 44 rows, the last 2 pixels high.
        GreyImage blocks(bw, bh);
        std::vector<bool> valid(static_cast<std::size_t>(bw * bh));
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx) {
                int sum = 0, n = 0, flatSum = 0, flat = 0;
                for (int y = by * factor; y < std::min(luma.height, (by + 1) * factor); ++y)
                    for (int x = bx * factor; x < std::min(luma.width, (bx + 1) * factor); ++x) {
                        sum += luma.at(x, y);
                        ++n;
                        if (closed.at(x, y) - opened.at(x, y) <= 12) {
                            flatSum += luma.at(x, y);
                            ++flat;
                        }
                    }
                const bool ok = 2 * flat >= n;
                // Adding half the divisor rounds to nearest. `n` is at least 1, so `ok` implies at
                // least one flat pixel and neither division can be by zero.
                blocks.at(bx, by) = static_cast<std::uint8_t>(ok ? (flatSum + flat / 2) / flat : (sum + n / 2) / n);
                valid[static_cast<std::size_t>(by * bw + bx)] = ok;
            }
        // Lower median of the valid blocks in the square, of all blocks where none is valid.
        GreyImage median(bw, bh);
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                std::vector<int> flatValues, allValues;
                for (int yy = std::max(0, y - radius); yy <= std::min(bh - 1, y + radius); ++yy)
                    for (int xx = std::max(0, x - radius); xx <= std::min(bw - 1, x + radius); ++xx) {
                        allValues.push_back(blocks.at(xx, yy));
                        if (valid[static_cast<std::size_t>(yy * bw + xx)]) flatValues.push_back(blocks.at(xx, yy));
                    }
                // The square contains its own block, so allValues is not empty and the index below
                // is valid. With four values the lower median is index 1.
                auto& values = flatValues.empty() ? allValues : flatValues;
                std::sort(values.begin(), values.end());
                median.at(x, y) = static_cast<std::uint8_t>(values[(values.size() - 1) / 2]);
            }
        if (factor > 1) median = resize(median, luma.width, luma.height);

        GreyImage ground(luma.width, luma.height);
        // Limiting the median to the opened and closed values keeps the ground near the local
        // picture where the brightness steps within the window. std::clamp needs its low bound not
        // above the high one, which holds because opened <= luma <= closed.
        for (int y = 0; y < luma.height; ++y)
            for (int x = 0; x < luma.width; ++x)
                ground.at(x, y) = std::clamp(median.at(x, y), opened.at(x, y), closed.at(x, y));
        for (int y = 0; y < luma.height; ++y)
            for (int x = 0; x < luma.width; ++x) {
                // Cubing keeps the sign and lets a few strong strokes outweigh many faint pixels:
                // 10 pixels at +100 add 10,000,000, while 200 at -10 take away 200,000. The sum is
                // 64-bit because 130 full differences of 255 already exceed an int.
                std::int64_t third = 0;
                for (int yy = std::max(0, y - half); yy <= std::min(luma.height - 1, y + half); ++yy)
                    for (int xx = std::max(0, x - half); xx <= std::min(luma.width - 1, x + half); ++xx) {
                        const std::int64_t d = luma.at(xx, yy) - ground.at(xx, yy);
                        third += d * d * d;
                    }
                const int d = luma.at(x, y) - ground.at(x, y);
                // A negative sum means darker lettering, so the difference is flipped: -80 becomes
                // 80, and a +20 speck beside it becomes -20 and is cut to 0. A sum of zero counts
                // as bright lettering.
                out.at(x, y) = static_cast<std::uint8_t>(std::clamp(third >= 0 ? d : -d, 0, 255));
            }
        // Has to be taken before the loop below overwrites `out` in place.
        const GreyImage strongest = extreme(out, side, true);
        for (std::size_t i = 0; i < out.pixels.size(); ++i) {
            // Differences inside the dead zone become white, and the zone widens near strong
            // strokes to suppress their faint surroundings. With a strongest value of 190 it is
            // 21, so a difference of 30 gives 255 - 3 * 9 = 228; at 90 or less it is 6, and a
            // difference of 91 is already black.
            const double deadZone = 6.0 + 0.15 * std::max(0.0, strongest.pixels[i] - 90.0);
            const double v = 255.0 - 3.0 * (out.pixels[i] - deadZone);
            out.pixels[i] = !(v > 0.0) ? 0 : v >= 255.0 ? 255 : static_cast<std::uint8_t>(v + 0.5);
        }
        return out;
    }

private:
    // Largest or smallest value in the square around each pixel, clipped at the borders instead of
    // padded. The start value is the one that any pixel can replace or equal.
    static GreyImage extreme(const GreyImage& image, int side, bool max) {
        GreyImage out(image.width, image.height);
        const int r = side / 2;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                std::uint8_t v = max ? 0 : 255;
                for (int yy = std::max(0, y - r); yy <= std::min(image.height - 1, y + r); ++yy)
                    for (int xx = std::max(0, x - r); xx <= std::min(image.width - 1, x + r); ++xx)
                        v = max ? std::max(v, image.at(xx, yy)) : std::min(v, image.at(xx, yy));
                out.at(x, y) = v;
            }
        return out;
    }
};

// A picture with what the normalisation has to tell apart: flat areas and boxes at
// random levels, soft gradients, bright and dark strokes of a few pixels, and noise;
// `noisy` makes most of it too rough to count as flat ground.
GreyImage randomPicture(int width, int height, std::mt19937& random, bool noisy) {
    GreyImage g(width, height);
    std::uniform_int_distribution<int> level(0, 255), coin(0, 1);
    // The slope is in quarter levels per pixel, so the base brightness changes by at most 3 levels
    // over 4 pixels.
    const int base = level(random), slope = std::uniform_int_distribution<int>(-3, 3)(random);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) g.at(x, y) = static_cast<std::uint8_t>(std::clamp(base + slope * x / 4, 0, 255));
    // Clips to the picture, so shapes may start at negative positions or lie wholly outside.
    auto fill = [&](int x0, int y0, int w, int h, int v) {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) g.at(x, y) = static_cast<std::uint8_t>(v);
    };
    // Starting at -4 lets shapes cross the left and top borders. The inner maximum of 2 keeps the
    // size range valid for a 1x1 picture, where half the side is 0.
    std::uniform_int_distribution<int> px(-4, width), py(-4, height), size(1, std::max(2, std::max(width, height) / 2));
    for (int i = 0; i < 4; ++i) fill(px(random), py(random), size(random), size(random), level(random));
    std::uniform_int_distribution<int> thin(1, 4);
    for (int i = 0; i < 12; ++i) {
        if (coin(random)) {
            fill(px(random), py(random), size(random), thin(random), level(random));
        } else {
            fill(px(random), py(random), thin(random), size(random), level(random));
        }
    }
    std::uniform_int_distribution<int> grain(noisy ? -40 : -3, noisy ? 40 : 3);
    // The grain goes on last so that the boxes and strokes are roughened too.
    for (auto& p : g.pixels) p = static_cast<std::uint8_t>(std::clamp(p + grain(random), 0, 255));
    return g;
}

TEST(OcrImageOps, PolarityNormalisationGivesExactlyThePixelsOfThePlainComputation) {
    // Sizes and windows chosen so that the windows are wider than the picture, odd and
    // even, the ground is taken at full size and on reduced copies (windows of 32 and
    // more) whose blocks do not divide the picture, pictures are one pixel thin, and a
    // reduced copy is many squares wide, so that the median slides far along its rows.
    struct Case {
        int width, height, window;
    };
    // For example, 101x67 with window 33 uses blocks of 2, giving 51x34 blocks with partial ones
    // at the edges, and 400x90 gives a row of 200 blocks under a square 33 wide.
    const Case cases[] = {{1, 1, 15}, {1, 37, 15}, {53, 1, 21}, {5, 3, 15}, {17, 16, 21},  {64, 48, 15},
                          {97, 61, 21}, {101, 67, 33}, {90, 131, 48}, {133, 75, 65}, {40, 30, 65}, {211, 37, 100},
                          {400, 90, 33}};
    // The fixed seed repeats the same pictures from run to run on one build. The standard leaves
    // distribution results and the order of argument evaluation open, so another toolchain may
    // draw different ones.
    std::mt19937 random(20261216);
    for (const auto& c : cases) {
        for (bool noisy : {false, true}) {
            const GreyImage picture = randomPicture(c.width, c.height, random, noisy);
            const GreyImage expected = ReferencePolarity::normalize(picture, c.window);
            const GreyImage actual = normalizeTextPolarity(picture, c.window);
            ASSERT_EQ(actual.width, c.width);
            ASSERT_EQ(actual.height, c.height);
            std::size_t differing = 0, first = 0;
            for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
                // The count goes up only on a mismatch, and `first` is set while it is still 0;
                // the message turns that index into x and y.
                if (actual.pixels[i] != expected.pixels[i] && differing++ == 0) first = i;
            }
            EXPECT_EQ(differing, 0u) << c.width << "x" << c.height << " window " << c.window << (noisy ? " noisy" : "")
                                     << ", first at x=" << first % static_cast<std::size_t>(c.width)
                                     << " y=" << first / static_cast<std::size_t>(c.width);
        }
    }
}

// The contrast enhancement written the plain way: colour controls channel by channel,
// then the gaussian blur of the unsharp mask with every tap clamped at the borders.
RgbImage referenceEnhancement(const RgbImage& image, double saturation, double radius) {
    RgbImage controlled(image.width, image.height);
    // The negated comparison also sends NaN to 0; in between, values round to nearest.
    auto toByte = [](double v) -> std::uint8_t { return !(v > 0.0) ? 0 : v >= 255.0 ? 255 : static_cast<std::uint8_t>(v + 0.5); };
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        const double c[3] = {image.pixels[i] / 255.0, image.pixels[i + 1] / 255.0, image.pixels[i + 2] / 255.0};
        // Rec. 709 luma weights, applied to the stored values as they are. They add up to 1, so
        // grey stays grey, and a saturation of 0 replaces all three channels with this luma.
        const double l = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        for (std::size_t k = 0; k < 3; ++k) {
            double v = l + saturation * (c[k] - l);
            // Brightness comes before contrast, so the offset is scaled as well: grey 128 is
            // 0.502, then 0.552, then 0.625, and ends as 159. The result is rounded to a byte
            // before the blur reads it.
            v += 0.05;
            v = (v - 0.5) * 2.4 + 0.5;
            controlled.pixels[i + k] = toByte(v * 255.0);
        }
    }
    // Three radii on each side: 0.7 gives 3, or 7 taps, and 2.5 gives 8, or 17 taps.
    const int r = std::max(1, static_cast<int>(std::ceil(radius * 3.0)));
    std::vector<double> weights;
    double sum = 0;
    // The weights are summed and divided in double and only then narrowed to float; narrowing
    // earlier could change the last bits and with them a rounded pixel.
    for (int i = -r; i <= r; ++i) sum += weights.emplace_back(std::exp(-(i * i) / (2.0 * radius * radius)));
    std::vector<float> k;
    for (double v : weights) k.push_back(static_cast<float>(v / sum));
    const int w = image.width, h = image.height;
    RgbImage out(w, h);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        auto at = [&](int x, int y) { return static_cast<float>(controlled.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3 + ch]); };
        // The blur runs across first and then down, with the values between the passes kept as
        // unrounded floats. Swapping the passes or adding the taps in another order could round
        // differently.
        std::vector<float> across(static_cast<std::size_t>(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float acc = 0;
                for (int i = -r; i <= r; ++i) acc += k[static_cast<std::size_t>(i + r)] * at(std::clamp(x + i, 0, w - 1), y);
                across[static_cast<std::size_t>(y * w + x)] = acc;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float acc = 0;
                for (int i = -r; i <= r; ++i) acc += k[static_cast<std::size_t>(i + r)] * across[static_cast<std::size_t>(std::clamp(y + i, 0, h - 1) * w + x)];
                const double v = at(x, y);
                // Pushes each pixel away from its blurred surroundings: 100 over a blur of 80
                // becomes 100 + 1.5 * 20 = 130.
                out.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3 + ch] = toByte(v + 1.5 * (v - acc));
            }
    }
    return out;
}

TEST(OcrImageOps, ContrastEnhancementGivesExactlyThePixelsOfThePlainComputation) {
    // Grey and coloured results, pictures narrower than the blur and one pixel thin.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {7, 5}, {16, 3}, {17, 17}, {18, 33}, {61, 23}};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 255);
    for (const auto& [width, height] : sizes) {
        RgbImage picture(width, height);
        for (auto& p : picture.pixels) p = static_cast<std::uint8_t>(level(random));
        for (double saturation : {0.0, 0.6}) {
            // The larger radius has 17 taps, so the widths 16, 17 and 18 lie just below, at and
            // above the kernel's length.
            for (double radius : {0.7, 2.5}) {
                const RgbImage expected = referenceEnhancement(picture, saturation, radius);
                // Contrast 2.4, brightness 0.05 and amount 1.5 are written into
                // referenceEnhancement as constants, so they must be changed in both places.
                const RgbImage actual = unsharpMask(colorControls(picture, saturation, 2.4, 0.05), radius, 1.5);
                EXPECT_EQ(actual.pixels, expected.pixels)
                    << width << "x" << height << " saturation " << saturation << " radius " << radius;
            }
        }
    }
}

}  // namespace
}  // namespace lumivane::ocr
