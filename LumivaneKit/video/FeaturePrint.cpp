#include "LumivaneKit/video/FeaturePrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "LumivaneKit/video/Rec709Luma.h"

namespace lumivane::FeaturePrints {
namespace {

// The print: a 64 x 64 grid of cell colours (area averages) is made once per picture.
// From it come
//   - structure: the grey picture at 32 x 32, its orthonormal 2-D DCT, and the lowest
//     kStructureBand x kStructureBand coefficients without the mean (DC) term, divided
//     by their length (or by a floor for a nearly flat picture, so noise on a plain
//     frame does not pass for structure);
//   - colour: a soft (trilinear) histogram of the 4096 cell colours on a lattice of
//     kColourLevels levels per RGB channel, square-rooted so it has unit length.
// Both parts are weighted (kStructureWeight + kColourWeight = 1, squared weights) and
// the whole vector is made unit length. Distances are Euclidean, 0 to 2.
//
// Calibration (distances; bench/feature_print prints the demo figures again):
//   Demo master, drawn frames at 1280 x 720 (samples about 21 frames apart):
//     skyline pan, within the shot                                 0.03 - 0.06
//     skyline first use against its re-use, closest pair            0.01
//     lower third / warm shot, within the shot                       <= 0.03 / <= 0.13
//     teal shot (a bright bar crossing a third of the frame between
//       samples, the hardest in-shot motion)                          0.36 - 0.38
//     skyline against lower third / warm / teal                     >= 0.62 / 0.68 / 0.84
//     other shots against each other                                >= 0.79
//   Demo master as the frame scanner keeps it from the H.264 file:
//     skyline within the shot 0.04; skyline against its re-use 0.011 - 0.019;
//     skyline against every other shot >= 0.62; teal within the shot 0.40.
//   Generated test footage (tests/video, 160 x 90 seeded scenes):
//     pan of 8 % of the width per sample                  <= 0.29
//     re-used clip with re-encode grain / also 4 px off    0.008 / 0.066
//     unrelated scenes                                     >= 0.69
//     the two ends of one pan two picture widths long       0.57
// The structure part is kept small against the colour part (and shrunk further for
// low-contrast pictures by the flat floor) so that objects moving through a shot do not
// push it over the shot-cut limit; colour and coarse layout still keep unrelated shots
// well apart.
constexpr int kGrid = 64;
constexpr int kGreySize = 32;
constexpr int kStructureBand = 4;
constexpr int kColourLevels = 4;
constexpr float kStructureWeight = 0.3f;
constexpr float kColourWeight = 0.7f;
constexpr float kFlatFloor = 0.15f * kGreySize;  // a grey standard deviation of 0.15
constexpr std::size_t kStructureCount = kStructureBand * kStructureBand - 1;
constexpr std::size_t kColourCount = kColourLevels * kColourLevels * kColourLevels;
constexpr std::size_t kPrintLength = kStructureCount + kColourCount;

struct Cell {
    float r = 0, g = 0, b = 0;
};

std::vector<Cell> cellColours(const RgbImage& image) {
    const int w = image.width;
    const int h = image.height;
    std::vector<std::array<std::uint32_t, 4>> sums(kGrid * kGrid, {0, 0, 0, 0});
    std::vector<int> column(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) column[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long long>(x) * kGrid / w);
    for (int y = 0; y < h; ++y) {
        const int cy = static_cast<int>(static_cast<long long>(y) * kGrid / h);
        const std::uint8_t* p = image.row(y);
        auto* rowSums = &sums[static_cast<std::size_t>(cy) * kGrid];
        for (int x = 0; x < w; ++x, p += 3) {
            auto& s = rowSums[column[static_cast<std::size_t>(x)]];
            s[0] += p[0];
            s[1] += p[1];
            s[2] += p[2];
            s[3] += 1;
        }
    }
    std::vector<Cell> cells(kGrid * kGrid);
    for (int cy = 0; cy < kGrid; ++cy) {
        for (int cx = 0; cx < kGrid; ++cx) {
            const auto& s = sums[static_cast<std::size_t>(cy) * kGrid + cx];
            Cell& c = cells[static_cast<std::size_t>(cy) * kGrid + cx];
            if (s[3] > 0) {
                const float n = 255.0f * static_cast<float>(s[3]);
                c = {static_cast<float>(s[0]) / n, static_cast<float>(s[1]) / n, static_cast<float>(s[2]) / n};
            } else {
                // A picture smaller than the grid: the pixel under the cell centre.
                const int x = std::min(w - 1, static_cast<int>((cx + 0.5) * w / kGrid));
                const int y = std::min(h - 1, static_cast<int>((cy + 0.5) * h / kGrid));
                const std::uint8_t* p = image.at(x, y);
                c = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
            }
        }
    }
    return cells;
}

const std::array<std::array<float, kGreySize>, kStructureBand>& dctBasis() {
    static const auto basis = [] {
        std::array<std::array<float, kGreySize>, kStructureBand> b{};
        for (int u = 0; u < kStructureBand; ++u) {
            const double scale = std::sqrt((u == 0 ? 1.0 : 2.0) / kGreySize);
            for (int x = 0; x < kGreySize; ++x) {
                b[static_cast<std::size_t>(u)][static_cast<std::size_t>(x)] = static_cast<float>(
                    scale * std::cos(std::numbers::pi * (2 * x + 1) * u / (2.0 * kGreySize)));
            }
        }
        return b;
    }();
    return basis;
}

void appendStructure(const std::vector<Cell>& cells, std::vector<float>& out) {
    constexpr int f = kGrid / kGreySize;
    std::array<std::array<float, kGreySize>, kGreySize> grey{};
    for (int y = 0; y < kGreySize; ++y) {
        for (int x = 0; x < kGreySize; ++x) {
            float sum = 0;
            for (int dy = 0; dy < f; ++dy) {
                for (int dx = 0; dx < f; ++dx) {
                    const Cell& c = cells[static_cast<std::size_t>(y * f + dy) * kGrid + (x * f + dx)];
                    sum += rec709Luma(c.r, c.g, c.b);
                }
            }
            grey[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = sum / (f * f);
        }
    }
    const auto& basis = dctBasis();
    // Rows first (32 x band), then columns (band x band).
    std::array<std::array<float, kStructureBand>, kGreySize> rows{};
    for (int y = 0; y < kGreySize; ++y) {
        for (int u = 0; u < kStructureBand; ++u) {
            float s = 0;
            for (int x = 0; x < kGreySize; ++x) s += grey[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] * basis[static_cast<std::size_t>(u)][static_cast<std::size_t>(x)];
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(u)] = s;
        }
    }
    std::vector<float> coefficients;
    coefficients.reserve(kStructureCount);
    for (int v = 0; v < kStructureBand; ++v) {
        for (int u = 0; u < kStructureBand; ++u) {
            if (u == 0 && v == 0) continue;
            float s = 0;
            for (int y = 0; y < kGreySize; ++y) s += rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(u)] * basis[static_cast<std::size_t>(v)][static_cast<std::size_t>(y)];
            coefficients.push_back(s);
        }
    }
    double norm = 0;
    for (float c : coefficients) norm += static_cast<double>(c) * c;
    const float divisor = std::max(static_cast<float>(std::sqrt(norm)), kFlatFloor);
    const float weight = std::sqrt(kStructureWeight);
    for (float c : coefficients) out.push_back(weight * c / divisor);
}

void appendColour(const std::vector<Cell>& cells, std::vector<float>& out) {
    std::array<double, kColourCount> histogram{};
    constexpr float top = kColourLevels - 1;
    for (const Cell& c : cells) {
        const float pos[3] = {std::clamp(c.r, 0.0f, 1.0f) * top, std::clamp(c.g, 0.0f, 1.0f) * top,
                              std::clamp(c.b, 0.0f, 1.0f) * top};
        int lo[3];
        float frac[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(static_cast<int>(pos[i]), kColourLevels - 2);
            frac[i] = pos[i] - static_cast<float>(lo[i]);
        }
        for (int corner = 0; corner < 8; ++corner) {
            double wgt = 1;
            int idx[3];
            for (int i = 0; i < 3; ++i) {
                const bool up = (corner >> i) & 1;
                idx[i] = lo[i] + (up ? 1 : 0);
                wgt *= up ? frac[i] : 1.0f - frac[i];
            }
            histogram[static_cast<std::size_t>((idx[0] * kColourLevels + idx[1]) * kColourLevels + idx[2])] += wgt;
        }
    }
    const double total = static_cast<double>(cells.size());
    const float weight = std::sqrt(kColourWeight);
    for (double v : histogram) out.push_back(weight * static_cast<float>(std::sqrt(v / total)));
}

}  // namespace

std::optional<FeaturePrint> generate(const RgbImage& image) {
    if (image.empty() || image.pixels.size() < image.stride() * static_cast<std::size_t>(image.height)) {
        return std::nullopt;
    }
    const std::vector<Cell> cells = cellColours(image);
    FeaturePrint print;
    print.values.reserve(kPrintLength);
    appendStructure(cells, print.values);
    appendColour(cells, print.values);
    double norm = 0;
    for (float v : print.values) norm += static_cast<double>(v) * v;
    const float length = static_cast<float>(std::sqrt(norm));
    if (!(length > 0)) return std::nullopt;
    for (float& v : print.values) v /= length;
    return print;
}

std::optional<float> distance(const FeaturePrint& a, const FeaturePrint& b) {
    if (a.values.empty() || a.values.size() != b.values.size()) return std::nullopt;
    double sum = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const double d = static_cast<double>(a.values[i]) - b.values[i];
        sum += d * d;
    }
    return static_cast<float>(std::sqrt(sum));
}

}  // namespace lumivane::FeaturePrints
