#include "LumivaneKit/platform/ocr/OcrImageOps.h"

#include <algorithm>
#include <cmath>

namespace lumivane::ocr {

namespace {

// Grey levels of the page per grey level a pixel stands out from its surroundings
// on the text side, above a dead zone that swallows banding and compression noise:
// a difference of about 90 or more gives black.
constexpr double kGain = 3.0;
constexpr double kDeadZone = 6.0;

std::uint8_t clampByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v + 0.5);
}

// Summed-area table with one extra row and column of zeros.
template <typename T, typename F>
std::vector<T> integral(const GreyImage& image, F value) {
    const std::size_t w = static_cast<std::size_t>(image.width) + 1;
    std::vector<T> table(w * (static_cast<std::size_t>(image.height) + 1), T{0});
    for (int y = 0; y < image.height; ++y) {
        T rowSum{0};
        const std::uint8_t* src = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        T* above = table.data() + static_cast<std::size_t>(y) * w;
        T* out = above + w;
        for (int x = 0; x < image.width; ++x) {
            rowSum += value(src[x]);
            out[x + 1] = above[x + 1] + rowSum;
        }
    }
    return table;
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

}  // namespace

GreyImage toLuma(const RgbImage& image) {
    GreyImage out(image.width, image.height);
    if (image.empty()) return out;
    const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    const std::uint8_t* p = image.pixels.data();
    for (std::size_t i = 0; i < n; ++i, p += 3) {
        // Integer weights of 0.2126, 0.7152, 0.0722 in 1/65536.
        std::uint32_t v = 13933u * p[0] + 46871u * p[1] + 4732u * p[2] + 32768u;
        out.pixels[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(v >> 16, 255));
    }
    return out;
}

GreyImage resize(const GreyImage& image, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    GreyImage out(width, height);
    if (image.empty()) return out;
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
    for (int y = 0; y < height; ++y) {
        double src = (y + 0.5) * sy - 0.5;
        src = std::clamp(src, 0.0, static_cast<double>(image.height - 1));
        int j0 = static_cast<int>(src);
        int j1 = std::min(j0 + 1, image.height - 1);
        std::uint32_t fy = static_cast<std::uint32_t>((src - j0) * 256.0 + 0.5);
        const std::uint8_t* r0 = image.pixels.data() + static_cast<std::size_t>(j0) * static_cast<std::size_t>(image.width);
        const std::uint8_t* r1 = image.pixels.data() + static_cast<std::size_t>(j1) * static_cast<std::size_t>(image.width);
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const std::size_t xi = static_cast<std::size_t>(x);
            std::uint32_t f = fx[xi];
            std::uint32_t top = r0[x0[xi]] * (256 - f) + r0[x1[xi]] * f;
            std::uint32_t bottom = r1[x0[xi]] * (256 - f) + r1[x1[xi]] * f;
            std::uint32_t v = (top * (256 - fy) + bottom * fy + 32768u) >> 16;
            dst[x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
        }
    }
    return out;
}

GreyImage normalizeTextPolarity(const GreyImage& luma, int window) {
    GreyImage out(luma.width, luma.height);
    if (luma.empty()) return out;
    window = std::max(window, 3);
    // The mean comes from the window, the polarity from a window twice as wide: in
    // thick letters the small window is mostly text and would flip the sign.
    const int half = window / 2;
    const int signHalf = window;
    const auto s1 = integral<std::int64_t>(luma, [](std::uint8_t v) { return static_cast<std::int64_t>(v); });
    const auto s2 = integral<std::int64_t>(luma, [](std::uint8_t v) { return static_cast<std::int64_t>(v) * v; });
    const auto s3 = integral<double>(luma, [](std::uint8_t v) { return static_cast<double>(v) * v * v; });
    const std::size_t tw = static_cast<std::size_t>(luma.width) + 1;
    struct Window {
        std::size_t a, b, c, d;
        double n;
    };
    auto window_at = [&](int x, int y, int h) {
        const int ya = std::max(0, y - h), yb = std::min(luma.height, y + h + 1);
        const int xa = std::max(0, x - h), xb = std::min(luma.width, x + h + 1);
        return Window{static_cast<std::size_t>(ya) * tw + static_cast<std::size_t>(xa),
                      static_cast<std::size_t>(ya) * tw + static_cast<std::size_t>(xb),
                      static_cast<std::size_t>(yb) * tw + static_cast<std::size_t>(xa),
                      static_cast<std::size_t>(yb) * tw + static_cast<std::size_t>(xb),
                      static_cast<double>((yb - ya) * (xb - xa))};
    };
    for (int y = 0; y < luma.height; ++y) {
        for (int x = 0; x < luma.width; ++x) {
            const Window m = window_at(x, y, half);
            const double mean = static_cast<double>(s1[m.d] - s1[m.b] - s1[m.c] + s1[m.a]) / m.n;
            const Window w = window_at(x, y, signHalf);
            const double m1 = static_cast<double>(s1[w.d] - s1[w.b] - s1[w.c] + s1[w.a]) / w.n;
            const double m2 = static_cast<double>(s2[w.d] - s2[w.b] - s2[w.c] + s2[w.a]) / w.n;
            const double m3 = (s3[w.d] - s3[w.b] - s3[w.c] + s3[w.a]) / w.n;
            const double third = m3 - 3.0 * m1 * m2 + 2.0 * m1 * m1 * m1;
            const double sign = third >= 0.0 ? 1.0 : -1.0;
            const double dev = sign * (static_cast<double>(luma.at(x, y)) - mean);
            out.at(x, y) = clampByte(255.0 - kGain * (dev - kDeadZone));
        }
    }
    return out;
}

RgbImage colorControls(const RgbImage& image, double saturation, double contrast, double brightness) {
    RgbImage out(image.width, image.height);
    const std::size_t n = static_cast<std::size_t>(std::max(image.width, 0)) * static_cast<std::size_t>(std::max(image.height, 0));
    const std::uint8_t* src = image.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    for (std::size_t i = 0; i < n; ++i, src += 3, dst += 3) {
        const double r = src[0] / 255.0, g = src[1] / 255.0, b = src[2] / 255.0;
        const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double c[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) {
            double v = l + saturation * (c[k] - l);
            v += brightness;
            v = (v - 0.5) * contrast + 0.5;
            dst[k] = clampByte(v * 255.0);
        }
    }
    return out;
}

namespace {

// Separable gaussian blur of one float plane, edges clamped.
std::vector<float> blurPlane(const std::vector<float>& plane, int w, int h, const std::vector<double>& kernel) {
    const int r = static_cast<int>(kernel.size() / 2);
    std::vector<float> k(kernel.begin(), kernel.end());
    std::vector<float> tmp(plane.size()), out(plane.size());
    for (int y = 0; y < h; ++y) {
        const float* row = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        float* dst = tmp.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) acc += k[static_cast<std::size_t>(i + r)] * row[std::clamp(x + i, 0, w - 1)];
            dst[x] = acc;
        }
    }
    for (int y = 0; y < h; ++y) {
        float* dst = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) dst[x] = 0;
        for (int i = -r; i <= r; ++i) {
            const float* src = tmp.data() + static_cast<std::size_t>(std::clamp(y + i, 0, h - 1)) * static_cast<std::size_t>(w);
            const float kv = k[static_cast<std::size_t>(i + r)];
            for (int x = 0; x < w; ++x) dst[x] += kv * src[x];
        }
    }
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
