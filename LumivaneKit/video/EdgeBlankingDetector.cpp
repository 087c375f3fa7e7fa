/*
 * Looks for a thin black strip along one edge of a picture whose opposite edge is not black. The
 * entry points differ only in how they read a pixel: each hands detectSliver a function giving
 * luma on a scale where black is 0 and nominal white is 1. detectSliver counts black lines inwards
 * from all four edges using a fixed number of samples per line, so its cost does not grow with the
 * picture. A hit then becomes a warning for a single frame through makeEdgeBlankingIssue.
 */
#include <algorithm>
#include <cctype>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"
#include "LumivaneKit/video/FrameDetectors.h"
#include "LumivaneKit/video/Rec709Luma.h"

namespace lumivane::VideoFrameScanner {

namespace {

// One more than the thickest sliver accepted, so a count of 12 means "12 or more" and is rejected
// as a wider bar.
constexpr int kMaxCount = 12;
// In video range a line averaging 23 is black (7/219 = 0.03196) and one averaging 24 is not.
constexpr float kBlackLine = 0.032f;
constexpr float kProbeMinimum = 0.1f;

// Codes below 16 clamp to 0, so they cannot pull down a line's average; codes above 235 may exceed
// 1.
inline float videoRangeLuma(std::uint8_t y) { return std::max((static_cast<float>(y) - 16.0f) * (1.0f / 219.0f), 0.0f); }

inline float rgbLuma(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return rec709Luma(r, g, b) / 255.0f; }

// luma(row, column) -> float
template <class Luma>
std::optional<EdgeSliverHit> detectSliver(int width, int height, const Luma& luma) {
    // With 64 lines or more, the 12 counted from each side and the probe points beyond them cannot
    // reach the opposite edge's strip.
    if (width < 64 || height < 64) return std::nullopt;
    const int W = width, H = height;
    const auto columnIsBlack = [&](int c) {
        float sum = 0;
        // Samples the middle of 24 equal bands: at a height of 1080 the rows are 22, 67, 112 and
        // so on to 1057. The average decides, so a single sample of 0.8 already makes an otherwise
        // black line count as picture (0.8/24 = 0.033).
        for (int m = 0; m < 24; ++m) sum += luma(H / 48 + (m * H) / 24, c);
        return sum / 24.0f < kBlackLine;
    };
    const auto rowIsBlack = [&](int r) {
        float sum = 0;
        for (int m = 0; m < 24; ++m) sum += luma(r, W / 48 + (m * W) / 24);
        return sum / 24.0f < kBlackLine;
    };
    const auto rowBlackHeight = [&](bool fromTop) {
        int count = 0;
        while (count < kMaxCount && rowIsBlack(fromTop ? count : H - 1 - count)) ++count;
        return count;
    };
    int L = 0;
    while (L < kMaxCount && columnIsBlack(L)) ++L;
    int R = 0;
    while (R < kMaxCount && columnIsBlack(W - 1 - R)) ++R;
    const int T = rowBlackHeight(true);
    const int B = rowBlackHeight(false);

    // A single black line is ignored, and any black on the opposite edge rules the side out, as
    // with pillarbox bars. The probe asks for real picture just inside: with L = 4, columns 0 to 3
    // are black and column 8 is read at mid-height. The sides are tried in the order left, right,
    // top, bottom, and the first match is returned.
    if (L >= 2 && L <= 11 && R == 0 && luma(H / 2, L + 4) > kProbeMinimum) {
        return EdgeSliverHit{"Left", L, NormalizedBox{0, 0, 0.025, 1.0}};
    }
    // Mirrors the left case: at a width of 1920 with R = 3, columns 1917 to 1919 are black and
    // column 1912 is probed.
    if (R >= 2 && R <= 11 && L == 0 && luma(H / 2, std::max(W - 1 - R - 4, 0)) > kProbeMinimum) {
        return EdgeSliverHit{"Right", R, NormalizedBox{0.975, 0, 0.025, 1.0}};
    }
    if (T >= 2 && T <= 11 && B == 0 && luma(std::min(T + 4, H - 1), W / 2) > kProbeMinimum) {
        return EdgeSliverHit{"Top", T, NormalizedBox{0, 0, 1.0, 0.03}};
    }
    if (B >= 2 && B <= 11 && T == 0 && luma(std::max(H - 1 - B - 4, 0), W / 2) > kProbeMinimum) {
        return EdgeSliverHit{"Bottom", B, NormalizedBox{0, 0.97, 1.0, 0.03}};
    }
    return std::nullopt;
}

}  // namespace

std::optional<EdgeSliverHit> detectEdgeBlankingSliverNV12(const std::uint8_t* ptrY, int width, int height,
                                                          std::ptrdiff_t bpr) {
    if (!ptrY) return std::nullopt;
    // Rows are `bpr` bytes apart, which may be more than the width; only the luma plane is read.
    return detectSliver(width, height, [&](int row, int col) { return videoRangeLuma(ptrY[row * bpr + col]); });
}

std::optional<EdgeSliverHit> detectEdgeBlankingSliverBGRA(const std::uint8_t* ptr, int width, int height,
                                                          std::ptrdiff_t bpr) {
    if (!ptr) return std::nullopt;
    return detectSliver(width, height, [&](int row, int col) {
        const std::uint8_t* p = ptr + row * bpr + 4 * static_cast<std::ptrdiff_t>(col);
        // Bytes lie in the order blue, green, red, alpha, hence the reversed indices.
        return rgbLuma(p[2], p[1], p[0]);
    });
}

std::optional<EdgeSliverHit> detectEdgeBlankingSliver(const PixelSampler& picture) {
    switch (picture.kind()) {
        case PixelSampler::Kind::yuv:
            return detectSliver(picture.width(), picture.height(),
                                [&](int row, int col) { return videoRangeLuma(picture.luma(row, col)); });
        case PixelSampler::Kind::rgb:
            return detectSliver(picture.width(), picture.height(), [&](int row, int col) {
                const Rgb8 px = picture.rgb(row, col);
                return rgbLuma(px.r, px.g, px.b);
            });
        case PixelSampler::Kind::none:
            break;
    }
    return std::nullopt;
}

QCIssue makeEdgeBlankingIssue(const EdgeSliverHit& hit, std::int64_t frameIndex, double timeSeconds,
                              std::int64_t nominalFPS) {
    const std::string tc = Timecode::formatFrame(frameIndex, nominalFPS, false);
    const std::string n = std::to_string(hit.thickness);
    std::string lower = hit.side;
    // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return QCIssue(Uuid::random(), QCCategory::edgeBlanking, QCSeverity::warning,
                   n + "px Black Sliver on " + hit.side + " Edge",
                   "Detected an unintended " + n + "-pixel black border along the " + lower + " edge at " + tc +
                       " while interior video is active. Classic accidental 2\u20134px clip position nudge or Warp "
                       "Stabilizer edge error.",
                   tc, timeSeconds, timeSeconds, frameIndex, frameIndex, 0.91, hit.box,
                   "Scale clip up by 101\u2013102% or reset Transform X/Y position at " + tc +
                       " to fill the frame edge-to-edge.",
                   {});
}

}  // namespace lumivane::VideoFrameScanner
