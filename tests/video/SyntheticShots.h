/*
 * Draws pictures from nothing but the arguments, so repeated calls with the same values return the
 * same image. sceneFrame seeds a small generator, takes colours and nine shapes from it, then
 * paints each pixel as gradient, shapes and optional grain. Grain has its own generator state, so
 * turning it on leaves the scene beneath unchanged.
 */
#pragma once
// Generated footage for the feature-print and duplicate B-roll tests: each shot is a
// seeded scene (a two-colour gradient with blocks and discs) seen through a 160 x 90
// window that can pan across it; "grain" adds the small per-pixel noise a re-encode
// leaves.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "LumivaneKit/model/Image.h"

namespace lumivane::test {

struct SceneShape {
    double x, y, w, h;
    bool disc;
    std::uint8_t rgb[3];
};

// Advances the caller's state, relying on unsigned wrap-around, and drops the low 8 bits because
// the lowest bits of such a generator repeat after very short cycles.
inline std::uint32_t lcg(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Converts hue in degrees to RGB. Hues from 360 up wrap, but hue must not be negative, since fmod
// keeps the sign. For hue 137.5, sat 0.7, val 0.85: c is 0.595, x is 0.174, m is 0.255, giving 65,
// 217, 109.
inline void hueColour(double hue, double sat, double val, std::uint8_t out[3]) {
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double c = val * sat;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    const double m = val - c;
    out[0] = static_cast<std::uint8_t>(std::lround((r + m) * 255));
    out[1] = static_cast<std::uint8_t>(std::lround((g + m) * 255));
    out[2] = static_cast<std::uint8_t>(std::lround((b + m) * 255));
}

/// The view of scene `seed` with its left edge at `pan` pixels; the scene is 480 px wide.
inline RgbImage sceneFrame(int seed, double pan, int grain = 0, int width = 160, int height = 90) {
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 17u;
    const double hue = std::fmod(seed * 137.5, 360.0);
    std::uint8_t top[3], bottom[3];
    hueColour(hue, 0.7, 0.85, top);
    hueColour(hue + 40, 0.8, 0.35, bottom);
    SceneShape shapes[9];
    // The draws share one state, so adding or removing one changes every shape after it.
    for (auto& s : shapes) {
        s.x = lcg(state) % 440;
        s.y = lcg(state) % 70;
        s.w = 12 + lcg(state) % 40;
        s.h = 10 + lcg(state) % 40;
        s.disc = lcg(state) % 2 == 0;
        hueColour(hue + 180 + (lcg(state) % 90), 0.6, 0.3 + (lcg(state) % 60) / 100.0, s.rgb);
    }
    RgbImage image(width, height);
    // pan must not be negative here, as a negative double has no defined unsigned value. Pans that
    // agree to a tenth share the same noise.
    std::uint32_t noise = static_cast<std::uint32_t>(seed) * 7919u + static_cast<std::uint32_t>(pan * 10) + 1u;
    for (int y = 0; y < height; ++y) {
        const double sy = y * 90.0 / height;
        const double t = sy / 90.0;
        for (int x = 0; x < width; ++x) {
            // Pixels map to scene units first, so another output size shows the same view at
            // another scale, and pan counts scene units, not output pixels.
            const double sx = x * 160.0 / width + pan;
            std::uint8_t* p = image.at(x, y);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::lround(top[c] * (1 - t) + bottom[c] * t));
            for (const auto& s : shapes) {
                bool inside;
                if (s.disc) {
                    // Offsets from the centre are divided by the half sizes, so a disc is the
                    // ellipse filling its w by h box.
                    const double dx = (sx - (s.x + s.w / 2)) / (s.w / 2), dy = (sy - (s.y + s.h / 2)) / (s.h / 2);
                    inside = dx * dx + dy * dy <= 1;
                } else {
                    inside = sx >= s.x && sx < s.x + s.w && sy >= s.y && sy < s.y + s.h;
                }
                // Later shapes overwrite earlier ones, so the last one covering a pixel wins.
                if (inside) std::copy(s.rgb, s.rgb + 3, p);
            }
            if (grain > 0) {
                for (int c = 0; c < 3; ++c) {
                    // With grain 3 the remainder is 0 to 6, so the shift runs from -3 to 3; the
                    // clamp stops it wrapping round at black or white.
                    const int v = p[c] + static_cast<int>(lcg(noise) % (2 * grain + 1)) - grain;
                    p[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                }
            }
        }
    }
    return image;
}

}  // namespace lumivane::test
