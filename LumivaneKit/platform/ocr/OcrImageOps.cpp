#include "LumivaneKit/platform/ocr/OcrImageOps.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <limits>

#include "LumivaneKit/platform/concurrency/ParallelBands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumivane::ocr {

namespace {

// Grey levels of the page per grey level a pixel stands out from the ground on the
// text side, above a dead zone that swallows banding and compression noise: a
// difference of about 90 above the dead zone gives black. Where the strongest
// difference in the neighbourhood exceeds kFullContrast, the dead zone grows by
// kContrastShare of the excess, so that crisp high-contrast strokes keep their drawn
// width (their soft edges would otherwise all turn dark and thicken the letters).
constexpr double kGain = 3.0;
constexpr double kDeadZone = 6.0;
constexpr double kFullContrast = 90.0;
constexpr double kContrastShare = 0.15;

// Rows (or columns) per band below which splitting the work costs more than it gains.
constexpr int kMinBand = 48;
// Share of a square, in tenths, that ink must cover for the square to count as dense:
// lines of text, bold ones included, leave more than half of their box blank.
constexpr int kDenseInkTenths = 6;

std::uint8_t clampByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v + 0.5);
}

// 1-D gaussian kernel of the given sigma, radius 3 sigma (at least 1).
std::vector<double> gaussianKernel(double sigma) {
    int r = std::max(1, static_cast<int>(std::ceil(sigma * 3.0)));
    std::vector<double> k(static_cast<std::size_t>(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) {
        double v = std::exp(-(i * i) / (2.0 * sigma * sigma));
        k[static_cast<std::size_t>(i + r)] = v;
        sum += v;
    }
    for (double& v : k) v /= sum;
    return k;
}

// A grey image of an RGB one, pixel by pixel: `grey` takes a pixel's three bytes.
template <typename PixelToGrey>
GreyImage greyOf(const RgbImage& image, PixelToGrey grey) {
    GreyImage out(image.width, image.height);
    if (image.empty()) return out;
    const std::size_t w = static_cast<std::size_t>(image.width);
    forEachBand(image.height, kMinBand, [&](int y0, int y1) {
        const std::size_t begin = static_cast<std::size_t>(y0) * w, end = static_cast<std::size_t>(y1) * w;
        const std::uint8_t* p = image.pixels.data() + begin * 3;
        for (std::size_t i = begin; i < end; ++i, p += 3) out.pixels[i] = grey(p);
    });
    return out;
}

}  // namespace

GreyImage toLuma(const RgbImage& image) {
    return greyOf(image, [](const std::uint8_t* p) {
        // Integer weights of 0.2126, 0.7152, 0.0722 in 1/65536.
        const std::uint32_t v = 13933u * p[0] + 46871u * p[1] + 4732u * p[2] + 32768u;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(v >> 16, 255));
    });
}

GreyImage resize(const GreyImage& image, int width, int height) { return resizeRows(image, width, height, 0, std::max(height, 1)); }

GreyImage resizeRows(const GreyImage& image, int width, int height, int firstRow, int endRow) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    firstRow = std::clamp(firstRow, 0, height);
    endRow = std::clamp(endRow, firstRow, height);
    GreyImage out(width, endRow - firstRow);
    if (image.empty() || out.empty()) return out;
    const double sx = static_cast<double>(image.width) / width;
    const double sy = static_cast<double>(image.height) / height;
    // Precompute the horizontal taps once.
    std::vector<int> x0(static_cast<std::size_t>(width)), x1(static_cast<std::size_t>(width));
    std::vector<std::uint32_t> fx(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        double src = (x + 0.5) * sx - 0.5;
        src = std::clamp(src, 0.0, static_cast<double>(image.width - 1));
        int i0 = static_cast<int>(src);
        x0[static_cast<std::size_t>(x)] = i0;
        x1[static_cast<std::size_t>(x)] = std::min(i0 + 1, image.width - 1);
        fx[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>((src - i0) * 256.0 + 0.5);
    }
    forEachBand(endRow - firstRow, kMinBand, [&](int yBegin, int yEnd) {
    for (int y = firstRow + yBegin; y < firstRow + yEnd; ++y) {
        double src = (y + 0.5) * sy - 0.5;
        src = std::clamp(src, 0.0, static_cast<double>(image.height - 1));
        int j0 = static_cast<int>(src);
        int j1 = std::min(j0 + 1, image.height - 1);
        std::uint32_t fy = static_cast<std::uint32_t>((src - j0) * 256.0 + 0.5);
        const std::uint8_t* r0 = image.pixels.data() + static_cast<std::size_t>(j0) * static_cast<std::size_t>(image.width);
        const std::uint8_t* r1 = image.pixels.data() + static_cast<std::size_t>(j1) * static_cast<std::size_t>(image.width);
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y - firstRow) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const std::size_t xi = static_cast<std::size_t>(x);
            std::uint32_t f = fx[xi];
            std::uint32_t top = r0[x0[xi]] * (256 - f) + r0[x1[xi]] * f;
            std::uint32_t bottom = r1[x0[xi]] * (256 - f) + r1[x1[xi]] * f;
            std::uint32_t v = (top * (256 - fy) + bottom * fy + 32768u) >> 16;
            dst[x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
        }
    }
    });
    return out;
}

namespace {

// Grey erosion (Max = false) or dilation (Max = true) with a square of the given odd
// side, clipped at the borders: van Herk / Gil-Werman running extremes, three
// comparisons per pixel and direction whatever the side. Both directions work on
// sixteen or more pixels side by side, so that the inner loops run as vector steps.
template <bool Max>
GreyImage squareExtreme(const GreyImage& image, int side) {
    const int w = image.width, h = image.height, r = side / 2;
    const std::uint8_t identity = Max ? 0 : 255;
    auto pick = [](std::uint8_t a, std::uint8_t b) { return Max ? std::max(a, b) : std::min(a, b); };
    GreyImage rows(w, h), out(w, h);
    // Along each row: block-wise running extremes forwards and backwards over the row
    // padded with r identity samples at both ends. Rows are taken sixteen at a time and
    // laid side by side, one row per lane, so that each step works on sixteen rows at
    // once; bands of rows run side by side.
    constexpr int kLanes = 16;
    struct alignas(16) Lanes {
        std::uint8_t v[kLanes];
        std::uint8_t& operator[](std::size_t k) { return v[k]; }
        void fill(std::uint8_t x) { std::fill_n(v, kLanes, x); }
    };
    auto pickLanes = [&](const Lanes& a, const Lanes& b) {
        Lanes picked;
#if defined(__SSE2__)
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a.v));
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b.v));
        _mm_store_si128(reinterpret_cast<__m128i*>(picked.v), Max ? _mm_max_epu8(x, y) : _mm_min_epu8(x, y));
#else
        for (std::size_t k = 0; k < kLanes; ++k) picked.v[k] = pick(a.v[k], b.v[k]);
#endif
        return picked;
    };
    const int padded = w + 2 * r;
    forEachBand(h, kMinBand, [&](int yBegin, int yEnd) {
        Lanes blank;
        blank.fill(identity);
        std::vector<Lanes> line(static_cast<std::size_t>(padded), blank), fwd(line.size()), bwd(line.size());
        for (int y0 = yBegin; y0 < yEnd; y0 += kLanes) {
            const int rowsHere = std::min(kLanes, yEnd - y0);
            for (int k = 0; k < rowsHere; ++k) {
                const std::uint8_t* src = image.pixels.data() + static_cast<std::ptrdiff_t>(y0 + k) * w;
                for (int x = 0; x < w; ++x) line[static_cast<std::size_t>(x + r)][static_cast<std::size_t>(k)] = src[x];
            }
            for (int b = 0; b < padded; b += side) {
                const int e = std::min(b + side, padded);
                fwd[static_cast<std::size_t>(b)] = line[static_cast<std::size_t>(b)];
                for (int k = b + 1; k < e; ++k) {
                    fwd[static_cast<std::size_t>(k)] = pickLanes(fwd[static_cast<std::size_t>(k - 1)], line[static_cast<std::size_t>(k)]);
                }
                bwd[static_cast<std::size_t>(e - 1)] = line[static_cast<std::size_t>(e - 1)];
                for (int k = e - 2; k >= b; --k) {
                    bwd[static_cast<std::size_t>(k)] = pickLanes(bwd[static_cast<std::size_t>(k + 1)], line[static_cast<std::size_t>(k)]);
                }
            }
            // The extremes over each pixel's stretch, written over fwd: each step reads
            // only entries further right, not yet written over.
            for (int x = 0; x < w; ++x) {
                fwd[static_cast<std::size_t>(x)] = pickLanes(bwd[static_cast<std::size_t>(x)], fwd[static_cast<std::size_t>(x + 2 * r)]);
            }
            for (int k = 0; k < rowsHere; ++k) {
                std::uint8_t* dst = rows.pixels.data() + static_cast<std::ptrdiff_t>(y0 + k) * w;
                for (int x = 0; x < w; ++x) dst[x] = fwd[static_cast<std::size_t>(x)][static_cast<std::size_t>(k)];
            }
        }
    });
    // Down the columns, the same on whole rows of a strip of columns; strips run side by
    // side, so the inner loops still run over contiguous memory.
    const int paddedRows = h + 2 * r;
    const std::size_t stride = static_cast<std::size_t>(w);
    forEachBand(w, 2 * kMinBand, [&](int x0, int x1) {
        const std::size_t sw = static_cast<std::size_t>(x1 - x0);
        std::vector<std::uint8_t> down(static_cast<std::size_t>(paddedRows) * sw), up(down.size());
        std::vector<std::uint8_t> blank(sw, identity);
        auto source = [&](int i) {
            return (i < r || i >= h + r) ? blank.data()
                                         : rows.pixels.data() + static_cast<std::size_t>(i - r) * stride + static_cast<std::size_t>(x0);
        };
        for (int i = 0; i < paddedRows; ++i) {
            const std::uint8_t* src = source(i);
            std::uint8_t* dst = down.data() + static_cast<std::size_t>(i) * sw;
            if (i % side == 0) {
                std::copy_n(src, sw, dst);
            } else {
                const std::uint8_t* prev = dst - sw;
                for (std::size_t x = 0; x < sw; ++x) dst[x] = pick(prev[x], src[x]);
            }
        }
        for (int i = paddedRows - 1; i >= 0; --i) {
            const std::uint8_t* src = source(i);
            std::uint8_t* dst = up.data() + static_cast<std::size_t>(i) * sw;
            if (i == paddedRows - 1 || (i + 1) % side == 0) {
                std::copy_n(src, sw, dst);
            } else {
                const std::uint8_t* next = dst + sw;
                for (std::size_t x = 0; x < sw; ++x) dst[x] = pick(next[x], src[x]);
            }
        }
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* a = up.data() + static_cast<std::size_t>(y) * sw;
            const std::uint8_t* b = down.data() + static_cast<std::size_t>(y + 2 * r) * sw;
            std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x0);
            for (std::size_t x = 0; x < sw; ++x) dst[x] = pick(a[x], b[x]);
        }
    });
    return out;
}

// Grey levels the closing may exceed the opening by for a pixel to count as flat
// ground (no stroke or gap narrower than the window through it): compression noise,
// well below the contrast of a faint overlay.
constexpr int kFlatRange = 12;

// The picture reduced to blocks of factor x factor pixels, each the mean of its flat
// pixels; `valid` marks blocks that are at least half flat.
struct FlatGround {
    GreyImage value;
    std::vector<std::uint8_t> valid;
};

FlatGround reduceFlatGround(const GreyImage& image, const GreyImage& opened, const GreyImage& closed, int factor) {
    const int w = (image.width + factor - 1) / factor, h = (image.height + factor - 1) / factor;
    FlatGround out{GreyImage(w, h), std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0)};
    const std::size_t stride = static_cast<std::size_t>(image.width);
    forEachBand(h, std::max(1, kMinBand / factor), [&](int byBegin, int byEnd) {
        // Sums per block of a row of blocks, gathered a picture row at a time.
        std::vector<int> sum(static_cast<std::size_t>(w)), flatSum(sum.size()), flat(sum.size());
        for (int by = byBegin; by < byEnd; ++by) {
            std::fill(sum.begin(), sum.end(), 0);
            std::fill(flatSum.begin(), flatSum.end(), 0);
            std::fill(flat.begin(), flat.end(), 0);
            const int yEnd = std::min(image.height, (by + 1) * factor);
            for (int y = by * factor; y < yEnd; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * stride;
                const std::uint8_t* v = image.pixels.data() + row;
                const std::uint8_t* o = opened.pixels.data() + row;
                const std::uint8_t* c = closed.pixels.data() + row;
                for (int bx = 0; bx < w; ++bx) {
                    const int xEnd = std::min(image.width, (bx + 1) * factor);
                    int s = 0, fs = 0, f = 0;
                    for (int x = bx * factor; x < xEnd; ++x) {
                        const int isFlat = c[x] - o[x] <= kFlatRange ? 1 : 0;
                        s += v[x];
                        fs += isFlat * v[x];
                        f += isFlat;
                    }
                    const std::size_t k = static_cast<std::size_t>(bx);
                    sum[k] += s;
                    flatSum[k] += fs;
                    flat[k] += f;
                }
            }
            const int rows = yEnd - by * factor;
            for (int bx = 0; bx < w; ++bx) {
                const std::size_t k = static_cast<std::size_t>(bx);
                const int n = rows * (std::min(image.width, (bx + 1) * factor) - bx * factor);
                const bool valid = 2 * flat[k] >= n;
                out.value.at(bx, by) = static_cast<std::uint8_t>(valid ? (flatSum[k] + flat[k] / 2) / flat[k] : (sum[k] + n / 2) / n);
                out.valid[static_cast<std::size_t>(by) * static_cast<std::size_t>(w) + k] = valid ? 1 : 0;
            }
        }
    });
    return out;
}

// Median over a square of side 2 radius + 1, clipped at the borders, of the pixels
// marked in `use` (all when empty). Pixels whose square holds no marked pixel are
// flagged in `none` (and get 0).
//
// Each band of rows keeps a histogram of every column's samples in the square's rows,
// updated by one pixel in and one out per column as it moves down a row. Along a row
// the square keeps a coarse histogram of 16 bins of 16 levels, which gains the column
// that enters and loses the one that leaves; the median's coarse bin is found there.
// Of the fine levels, only the 16 of that bin are needed: each bin's fine counts are
// brought up to date only when the median falls in it, from where they were last
// left (or summed afresh over the square's columns when that is cheaper). The median
// stays in one bin for long stretches, so most pixels cost a few vector additions.
// A square holds at most 63 x 63 samples here (the radius is at most 31), so 16-bit
// counts suffice (sums and differences wrap, and every count they end at is exact).
GreyImage medianFilter(const GreyImage& image, const std::vector<std::uint8_t>& use, int radius, std::vector<std::uint8_t>& none) {
    GreyImage out(image.width, image.height);
    none.assign(image.pixels.size(), 0);
    if (image.empty()) return out;
    const bool all = use.empty();
    const int w = image.width, h = image.height;
    const std::size_t stride = static_cast<std::size_t>(w);
    static constexpr std::size_t kLevels = 256, kCoarse = 16;
    using Counts = std::array<std::uint16_t, kCoarse>;
    struct Histogram {
        std::array<Counts, kCoarse> fine{};  // fine[bin][level % 16]
        Counts coarse{};
        int count = 0;
    };
    static_assert(kLevels == kCoarse * kCoarse);
    forEachBand(h, kMinBand / 2, [&](int yBegin, int yEnd) {
        std::vector<Histogram> columns(stride);
        auto addRow = [&](int y, int delta) {
            const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(y) * stride;
            const std::uint8_t* u = all ? nullptr : use.data() + static_cast<std::size_t>(y) * stride;
            for (std::size_t x = 0; x < stride; ++x) {
                if (!all && !u[x]) continue;
                Histogram& c = columns[x];
                const std::size_t bin = p[x] / kCoarse, level = p[x] % kCoarse;
                c.fine[bin][level] = static_cast<std::uint16_t>(c.fine[bin][level] + delta);
                c.coarse[bin] = static_cast<std::uint16_t>(c.coarse[bin] + delta);
                c.count += delta;
            }
        };
        auto add = [](Counts& to, const Counts& from) {
            for (std::size_t k = 0; k < kCoarse; ++k) to[k] = static_cast<std::uint16_t>(to[k] + from[k]);
        };
        auto subtract = [](Counts& to, const Counts& from) {
            for (std::size_t k = 0; k < kCoarse; ++k) to[k] = static_cast<std::uint16_t>(to[k] - from[k]);
        };
        // The square along the current row: coarse counts, sample count, and per coarse
        // bin the fine counts as they were for the square at x = fineAt[bin].
        Counts coarse{};
        int count = 0;
        std::array<Counts, kCoarse> fine{};
        std::array<int, kCoarse> fineAt{};
        constexpr int kStale = std::numeric_limits<int>::min() / 2;
        for (int y = std::max(0, yBegin - radius); y <= std::min(h - 1, yBegin + radius); ++y) addRow(y, 1);
        for (int y = yBegin; y < yEnd; ++y) {
            if (y > yBegin) {
                if (y + radius < h) addRow(y + radius, 1);
                if (y - radius - 1 >= 0) addRow(y - radius - 1, -1);
            }
            coarse = Counts{};
            count = 0;
            fineAt.fill(kStale);
            for (int x = 0; x <= std::min(w - 1, radius); ++x) {
                add(coarse, columns[static_cast<std::size_t>(x)].coarse);
                count += columns[static_cast<std::size_t>(x)].count;
            }
            std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                if (x > 0) {
                    if (x + radius < w) {
                        add(coarse, columns[static_cast<std::size_t>(x + radius)].coarse);
                        count += columns[static_cast<std::size_t>(x + radius)].count;
                    }
                    if (x - radius - 1 >= 0) {
                        subtract(coarse, columns[static_cast<std::size_t>(x - radius - 1)].coarse);
                        count -= columns[static_cast<std::size_t>(x - radius - 1)].count;
                    }
                }
                if (count == 0) {
                    dst[x] = 0;
                    none[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = 1;
                    continue;
                }
                // The smallest level with at least half of the samples at or below it.
                const int target = (count + 1) / 2;
                int below = 0;
                std::size_t bin = 0;
                while (below + coarse[bin] < target) below += coarse[bin++];
                Counts& levels = fine[bin];
                int& at = fineAt[bin];
                const int first = std::max(0, x - radius), last = std::min(w - 1, x + radius);
                if (2 * static_cast<long long>(x - at) > last - first + 1) {
                    levels = Counts{};
                    for (int c = first; c <= last; ++c) add(levels, columns[static_cast<std::size_t>(c)].fine[bin]);
                } else {
                    for (int s = at + 1; s <= x; ++s) {
                        if (s + radius < w) add(levels, columns[static_cast<std::size_t>(s + radius)].fine[bin]);
                        if (s - radius - 1 >= 0) subtract(levels, columns[static_cast<std::size_t>(s - radius - 1)].fine[bin]);
                    }
                }
                at = x;
                std::size_t level = 0;
                while (below + levels[level] < target) below += levels[level++];
                dst[x] = static_cast<std::uint8_t>(bin * kCoarse + level);
            }
        }
    });
    return out;
}

// Turns differences from the ground on the text side into page greys. The strongest
// difference near each pixel (within half of `side`) sets how much of a stroke's soft
// edge turns dark; the page grey of every (strongest, difference) pair is worked out once.
void differencesToPage(GreyImage& differences, int side) {
    static const auto page = [] {
        std::vector<std::uint8_t> table(256 * 256);
        for (int s = 0; s < 256; ++s) {
            const double deadZone = kDeadZone + kContrastShare * std::max(0.0, s - kFullContrast);
            for (int d = 0; d < 256; ++d) table[static_cast<std::size_t>(s * 256 + d)] = clampByte(255.0 - kGain * (d - deadZone));
        }
        return table;
    }();
    const GreyImage strongest = squareExtreme<true>(differences, side);
    const int w = differences.width;
    forEachBand(differences.height, kMinBand, [&](int yBegin, int yEnd) {
        const std::size_t end = static_cast<std::size_t>(yEnd) * static_cast<std::size_t>(w);
        for (std::size_t i = static_cast<std::size_t>(yBegin) * static_cast<std::size_t>(w); i < end; ++i) {
            differences.pixels[i] = page[static_cast<std::size_t>(strongest.pixels[i]) * 256 + differences.pixels[i]];
        }
    });
}

// The side of the square of the grey opening and closing for a polarity window.
int groundSide(int window) { return std::max(3, window / 2) | 1; }

// Grey opening (what is left of the picture without bright strokes narrower than `side`)
// and closing (without such dark strokes).
GreyImage greyOpening(const GreyImage& image, int side) {
    return squareExtreme<true>(squareExtreme<false>(image, side), side);
}
GreyImage greyClosing(const GreyImage& image, int side) {
    return squareExtreme<false>(squareExtreme<true>(image, side), side);
}

}  // namespace

GreyImage normalizeTextPolarity(const GreyImage& luma, int window) {
    GreyImage out(luma.width, luma.height);
    if (luma.empty()) return out;
    window = std::max(window, 3) | 1;
    const int half = window;  // the wide neighbourhood reaches this far on each side
    // The ground next to a stroke: the grey opening (bright text) or closing (dark text)
    // with a square of half the window's side removes strokes narrower than that and
    // keeps wider shapes and the edges of boxes and overlays exactly where they are.
    const int side = groundSide(window);
    const GreyImage opened = greyOpening(luma, side);
    const GreyImage closed = greyClosing(luma, side);
    // The picture under the text, for the polarity: the median of the flat ground (where
    // opening and closing agree, so neither strokes nor the gaps between them) in the
    // wide neighbourhood, falling back to the median of everything where nothing there
    // is flat. Strokes cannot pull it towards their own level next to an edge. It is
    // taken on a reduced copy (the picture under text varies slowly) and brought back
    // to full size.
    const int factor = std::max(1, window / 16);
    const int radius = std::max(1, half / factor);
    const FlatGround reduced = reduceFlatGround(luma, opened, closed, factor);
    std::vector<std::uint8_t> unfilled, unused;
    GreyImage median = medianFilter(reduced.value, reduced.valid, radius, unfilled);
    if (std::find(unfilled.begin(), unfilled.end(), 1) != unfilled.end()) {
        const GreyImage everything = medianFilter(reduced.value, {}, radius, unused);
        for (std::size_t i = 0; i < unfilled.size(); ++i) {
            if (unfilled[i]) median.pixels[i] = everything.pixels[i];
        }
    }
    if (factor > 1) median = resize(median, luma.width, luma.height);
    // The ground of a pixel is that median held between the opening and the closing: at
    // a straight edge both equal the pixel, so an edge never stands out from its ground.
    const int w = luma.width, h = luma.height;
    GreyImage& ground = median;
    forEachBand(h, kMinBand, [&](int yBegin, int yEnd) {
        const std::size_t end = static_cast<std::size_t>(yEnd) * static_cast<std::size_t>(w);
        for (std::size_t i = static_cast<std::size_t>(yBegin) * static_cast<std::size_t>(w); i < end; ++i) {
            ground.pixels[i] = std::clamp(ground.pixels[i], opened.pixels[i], closed.pixels[i]);
        }
    });
    // The polarity comes from the sign of the third moment of the differences from the
    // ground in the wide neighbourhood: the strokes are the large tail on the text side.
    // Its sums come from column sums slid down each band of rows and a running sum along
    // each row: exact integers, little memory, the same work whatever the window.
    static const auto cubes = [] {
        std::array<std::int64_t, 511> table{};
        for (int d = -255; d <= 255; ++d) table[static_cast<std::size_t>(d + 255)] = static_cast<std::int64_t>(d) * d * d;
        return table;
    }();
    auto addCubes = [&](std::vector<std::int64_t>& columns, int y, int sign) {
        const std::uint8_t* l = luma.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        const std::uint8_t* g = ground.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        std::int64_t* c = columns.data();
        if (sign > 0) {
            for (int x = 0; x < w; ++x) c[x] += cubes[static_cast<std::size_t>(l[x] - g[x] + 255)];
        } else {
            for (int x = 0; x < w; ++x) c[x] -= cubes[static_cast<std::size_t>(l[x] - g[x] + 255)];
        }
    };
    forEachBand(h, 2 * kMinBand, [&](int yBegin, int yEnd) {
        std::vector<std::int64_t> columns(static_cast<std::size_t>(w), 0), prefix(static_cast<std::size_t>(w) + 1, 0);
        for (int y = std::max(0, yBegin - half); y < std::min(h, yBegin + half + 1); ++y) addCubes(columns, y, 1);
        for (int y = yBegin; y < yEnd; ++y) {
            if (y > yBegin) {
                if (y + half < h) addCubes(columns, y + half, 1);
                if (y - half - 1 >= 0) addCubes(columns, y - half - 1, -1);
            }
            for (int x = 0; x < w; ++x) prefix[static_cast<std::size_t>(x) + 1] = prefix[static_cast<std::size_t>(x)] + columns[static_cast<std::size_t>(x)];
            const std::uint8_t* l = luma.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const std::uint8_t* g = ground.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x) {
                const std::size_t xa = static_cast<std::size_t>(std::max(0, x - half));
                const std::size_t xb = static_cast<std::size_t>(std::min(w, x + half + 1));
                const std::int64_t third = prefix[xb] - prefix[xa];
                const int dev = third >= 0 ? l[x] - g[x] : g[x] - l[x];
                dst[x] = static_cast<std::uint8_t>(std::max(dev, 0));
            }
        }
    });
    differencesToPage(out, side);
    return out;
}

std::vector<std::uint8_t> denseInkNear(const GreyImage& page, int side, int reach) {
    std::vector<std::uint8_t> out(page.pixels.size(), 0);
    if (page.empty()) return out;
    const int w = page.width, h = page.height;
    // Ink counts in a summed-area table, one row of it per page row.
    const std::size_t stride = static_cast<std::size_t>(w) + 1;
    std::vector<std::int32_t> sums(stride * (static_cast<std::size_t>(h) + 1), 0);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        const std::int32_t* above = sums.data() + static_cast<std::size_t>(y) * stride;
        std::int32_t* here = sums.data() + (static_cast<std::size_t>(y) + 1) * stride;
        std::int32_t run = 0;
        for (int x = 0; x < w; ++x) {
            run += row[x] < 128 ? 1 : 0;
            here[x + 1] = above[x + 1] + run;
        }
    }
    const int r = std::max(1, side / 2);
    GreyImage dense(w, h);
    std::atomic<bool> any{false};
    forEachBand(h, kMinBand, [&](int yBegin, int yEnd) {
        bool found = false;
        for (int y = yBegin; y < yEnd; ++y) {
            const std::size_t y0 = static_cast<std::size_t>(std::max(0, y - r)), y1 = static_cast<std::size_t>(std::min(h, y + r + 1));
            const std::int32_t* top = sums.data() + y0 * stride;
            const std::int32_t* bottom = sums.data() + y1 * stride;
            std::uint8_t* dst = dense.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x) {
                const std::size_t x0 = static_cast<std::size_t>(std::max(0, x - r)), x1 = static_cast<std::size_t>(std::min(w, x + r + 1));
                const std::int64_t ink = bottom[x1] - bottom[x0] - top[x1] + top[x0];
                const std::int64_t area = static_cast<std::int64_t>(x1 - x0) * static_cast<std::int64_t>(y1 - y0);
                const bool isDense = ink * 10 > area * kDenseInkTenths;
                dst[x] = isDense ? 0 : 255;
                found = found || isDense;
            }
        }
        if (found) any = true;
    });
    if (!any.load()) return out;
    const GreyImage near = squareExtreme<false>(dense, 2 * reach + 1);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = near.pixels[i] < 128 ? 1 : 0;
    return out;
}

void remakeDenseBoxes(GreyImage& page, const GreyImage& widePage, const GreyImage& luma, int window,
                      const std::vector<std::uint8_t>& dense) {
    const int w = luma.width, h = luma.height;
    if (luma.empty() || page.width != w || page.height != h || widePage.width != w || widePage.height != h ||
        dense.size() != page.pixels.size()) {
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(w);
    // The densely inked squares themselves.
    const std::vector<std::uint8_t> cores = denseInkNear(widePage, window, window / 2);
    auto rowHasDense = [&](int y) {
        const auto* row = dense.data() + static_cast<std::size_t>(y) * stride;
        return std::find(row, row + w, std::uint8_t{1}) != row + w;
    };
    const int side = groundSide(window);
    for (int y0 = 0; y0 < h;) {
        if (!rowHasDense(y0)) {
            ++y0;
            continue;
        }
        int y1 = y0 + 1;
        while (y1 < h && rowHasDense(y1)) ++y1;
        // A box runs on for more than two windows; a square or two is the inside of heavy letters.
        int longest = 0;
        for (int y = y0; y < y1; ++y) {
            const auto* row = cores.data() + static_cast<std::size_t>(y) * stride;
            for (int x = 0, run = 0; x < w; ++x) {
                run = row[x] ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        if (longest < 2 * window) {
            y0 = y1;
            continue;
        }
        // The polarity of the box's text: the sign of the third moment of the box's greys
        // about their median. The box is the majority; its text is the tail.
        std::array<std::int64_t, 256> counts{};
        std::int64_t n = 0, inked = 0, inkSum = 0, blankSum = 0;
        for (std::size_t i = static_cast<std::size_t>(y0) * stride; i < static_cast<std::size_t>(y1) * stride; ++i) {
            if (cores[i]) {
                ++counts[luma.pixels[i]];
                ++n;
                if (widePage.pixels[i] < 128) {
                    ++inked;
                    inkSum += luma.pixels[i];
                } else {
                    blankSum += luma.pixels[i];
                }
            }
        }
        int median = 0;
        for (std::int64_t below = 0; below + counts[static_cast<std::size_t>(median)] < (n + 1) / 2;) {
            below += counts[static_cast<std::size_t>(median++)];
        }
        std::int64_t third = 0;
        for (int v = 0; v < 256; ++v) {
            const std::int64_t d = v - median;
            third += counts[static_cast<std::size_t>(v)] * d * d * d;
        }
        const bool brightText = third >= 0;
        // Where the wide page already inked the side the box shows as text, the density is
        // that of heavy letters, not of a box, and where it inked everything there is no
        // text to see: the page is left as it is.
        const bool inkedBright = inked < n && inkSum * (n - inked) > blankSum * inked;
        if (inked == n || inkedBright == brightText) {
            y0 = y1;
            continue;
        }
        // The rows of the run and enough round them for the opening or closing to see
        // the same neighbourhood as on the whole picture.
        const int top = std::max(0, y0 - side), bottom = std::min(h, y1 + side);
        GreyImage rows(w, bottom - top);
        std::copy_n(luma.pixels.data() + static_cast<std::size_t>(top) * stride, rows.pixels.size(), rows.pixels.data());
        const GreyImage ground = brightText ? greyOpening(rows, side) : greyClosing(rows, side);
        GreyImage fixed(w, rows.height);
        for (std::size_t i = 0; i < fixed.pixels.size(); ++i) {
            const int d = brightText ? rows.pixels[i] - ground.pixels[i] : ground.pixels[i] - rows.pixels[i];
            fixed.pixels[i] = static_cast<std::uint8_t>(std::max(d, 0));
        }
        differencesToPage(fixed, side);
        for (int y = y0; y < y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * stride, from = static_cast<std::size_t>(y - top) * stride;
            for (std::size_t x = 0; x < stride; ++x) {
                if (dense[row + x]) page.pixels[row + x] = fixed.pixels[from + x];
            }
        }
        y0 = y1;
    }
}

GreyImage neutralTextChannel(const RgbImage& image, NeutralText text) {
    if (text == NeutralText::light) return greyOf(image, [](const std::uint8_t* p) { return std::min({p[0], p[1], p[2]}); });
    return greyOf(image, [](const std::uint8_t* p) { return std::max({p[0], p[1], p[2]}); });
}

std::vector<RowSpan> colourContrastRows(const RgbImage& image, NeutralText text) {
    // The channel must span this much across a cell, luma at most half of it.
    constexpr int kColourContrast = 48;
    constexpr int kCellsInALine = 3;
    constexpr int kRowsInALine = 3;
    std::vector<RowSpan> out;
    if (image.empty()) return out;
    const int w = image.width, h = image.height;
    const int cell = std::max(4, h / 90);
    const int columns = (w + cell - 1) / cell, rows = (h + cell - 1) / cell;
    // Per row of cells, the number of cells that count.
    std::vector<int> counted(static_cast<std::size_t>(rows), 0);
    forEachBand(rows, 4, [&](int r0, int r1) {
        struct Extremes {
            std::uint8_t lumaLow, lumaHigh, channelLow, channelHigh;
        };
        std::vector<Extremes> cells(static_cast<std::size_t>(columns));
        for (int r = r0; r < r1; ++r) {
            std::fill(cells.begin(), cells.end(), Extremes{255, 0, 255, 0});
            for (int y = r * cell; y < std::min(h, (r + 1) * cell); ++y) {
                const std::uint8_t* p = image.at(0, y);
                for (int c = 0; c < columns; ++c) {
                    Extremes& e = cells[static_cast<std::size_t>(c)];
                    for (int x = c * cell; x < std::min(w, (c + 1) * cell); ++x, p += 3) {
                        // Luma as toLuma works it out.
                        const std::uint32_t l = (13933u * p[0] + 46871u * p[1] + 4732u * p[2] + 32768u) >> 16;
                        const std::uint8_t luma = static_cast<std::uint8_t>(std::min<std::uint32_t>(l, 255));
                        const std::uint8_t channel =
                            text == NeutralText::light ? std::min({p[0], p[1], p[2]}) : std::max({p[0], p[1], p[2]});
                        e.lumaLow = std::min(e.lumaLow, luma);
                        e.lumaHigh = std::max(e.lumaHigh, luma);
                        e.channelLow = std::min(e.channelLow, channel);
                        e.channelHigh = std::max(e.channelHigh, channel);
                    }
                }
            }
            // The longest run of cells that count, a cell that does not bridged.
            int longest = 0;
            for (int c = 0, run = 0, gap = 0; c < columns; ++c) {
                const Extremes& e = cells[static_cast<std::size_t>(c)];
                const int channelSpan = e.channelHigh - e.channelLow, lumaSpan = e.lumaHigh - e.lumaLow;
                if (channelSpan >= kColourContrast && 2 * lumaSpan < channelSpan) {
                    run += 1 + gap;
                    gap = 0;
                    longest = std::max(longest, run);
                } else if (run > 0 && gap == 0) {
                    gap = 1;
                } else {
                    run = 0;
                    gap = 0;
                }
            }
            counted[static_cast<std::size_t>(r)] = longest;
        }
    });
    for (int r = 0; r < rows;) {
        if (counted[static_cast<std::size_t>(r)] < kCellsInALine) {
            ++r;
            continue;
        }
        int last = r;
        for (int next = r + 1; next < rows && next <= last + 2; ++next) {
            if (counted[static_cast<std::size_t>(next)] >= kCellsInALine) last = next;
        }
        // Fewer rows of cells are the edge of a box or a band of colour, not letters.
        if (last - r + 1 < kRowsInALine) {
            r = last + 1;
            continue;
        }
        const int top = r * cell, bottom = std::min(h, (last + 1) * cell);
        const int reach = std::max(cell, (bottom - top) / 2);
        const RowSpan span{std::max(0, top - reach), std::min(h, bottom + reach)};
        if (!out.empty() && span.top <= out.back().bottom) {
            out.back().bottom = span.bottom;
        } else {
            out.push_back(span);
        }
        r = last + 1;
    }
    return out;
}

RgbImage colorControls(const RgbImage& image, double saturation, double contrast, double brightness) {
    RgbImage out(image.width, image.height);
    const std::size_t w = static_cast<std::size_t>(std::max(image.width, 0));
    forEachBand(image.height, kMinBand, [&](int yBegin, int yEnd) {
    const std::size_t n = static_cast<std::size_t>(yEnd - yBegin) * w;
    const std::uint8_t* src = image.pixels.data() + static_cast<std::size_t>(yBegin) * w * 3;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(yBegin) * w * 3;
    auto adjust = [&](double v) {
        v += brightness;
        v = (v - 0.5) * contrast + 0.5;
        return clampByte(v * 255.0);
    };
    for (std::size_t i = 0; i < n; ++i, src += 3, dst += 3) {
        const double r = src[0] / 255.0, g = src[1] / 255.0, b = src[2] / 255.0;
        const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        if (saturation == 0.0) {
            // No colour left: every channel is the luma (adding zero times the
            // difference changes no bit of it).
            dst[0] = dst[1] = dst[2] = adjust(l);
            continue;
        }
        const double c[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) dst[k] = adjust(l + saturation * (c[k] - l));
    }
    });
    return out;
}

namespace {

// Separable gaussian blur of one float plane, edges clamped.
std::vector<float> blurPlane(const std::vector<float>& plane, int w, int h, const std::vector<double>& kernel) {
    const int r = static_cast<int>(kernel.size() / 2);
    std::vector<float> k(kernel.begin(), kernel.end());
    std::vector<float> tmp(plane.size()), out(plane.size());
    forEachBand(h, kMinBand, [&](int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
        const float* row = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        float* dst = tmp.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        auto clamped = [&](int x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) acc += k[static_cast<std::size_t>(i + r)] * row[std::clamp(x + i, 0, w - 1)];
            dst[x] = acc;
        };
        // Away from the ends the taps need no clamping; adding them tap by tap over
        // the whole stretch keeps each pixel's order of additions, so the sums are the
        // same to the bit.
        const int inner0 = std::min(r, w), inner1 = std::max(inner0, w - r);
        for (int x = 0; x < inner0; ++x) clamped(x);
        for (int x = inner0; x < inner1; ++x) dst[x] = 0;
        for (int i = -r; i <= r; ++i) {
            const float kv = k[static_cast<std::size_t>(i + r)];
            const float* src = row + i;
            for (int x = inner0; x < inner1; ++x) dst[x] += kv * src[x];
        }
        for (int x = inner1; x < w; ++x) clamped(x);
    }
    });
    forEachBand(h, kMinBand, [&](int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
        float* dst = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) dst[x] = 0;
        for (int i = -r; i <= r; ++i) {
            const float* src = tmp.data() + static_cast<std::size_t>(std::clamp(y + i, 0, h - 1)) * static_cast<std::size_t>(w);
            const float kv = k[static_cast<std::size_t>(i + r)];
            for (int x = 0; x < w; ++x) dst[x] += kv * src[x];
        }
    }
    });
    return out;
}

bool isGrey(const RgbImage& image) {
    const std::size_t n = image.pixels.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = image.pixels.data() + i * 3;
        if (p[0] != p[1] || p[1] != p[2]) return false;
    }
    return true;
}

}  // namespace

RgbImage unsharpMask(const RgbImage& image, double radius, double intensity) {
    if (image.empty() || !(radius > 0.0)) return image;
    const int w = image.width, h = image.height;
    const auto kernel = gaussianKernel(radius);
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A grey picture (the usual case after the colour controls) needs one plane only.
    const int channels = isGrey(image) ? 1 : 3;
    RgbImage out(w, h);
    for (int ch = 0; ch < channels; ++ch) {
        std::vector<float> plane(n);
        for (std::size_t i = 0; i < n; ++i) plane[i] = image.pixels[i * 3 + static_cast<std::size_t>(ch)];
        const auto blur = blurPlane(plane, w, h, kernel);
        for (std::size_t i = 0; i < n; ++i) {
            const double v = plane[i];
            const std::uint8_t result = clampByte(v + intensity * (v - blur[i]));
            if (channels == 1) {
                out.pixels[i * 3] = out.pixels[i * 3 + 1] = out.pixels[i * 3 + 2] = result;
            } else {
                out.pixels[i * 3 + static_cast<std::size_t>(ch)] = result;
            }
        }
    }
    return out;
}

}  // namespace lumivane::ocr
