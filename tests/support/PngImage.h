#pragma once
// Reading a PNG file into an RGB image for tests (through Cairo), and the real face
// photograph the face tests use (installed by scripts/install-deps.sh).

#include <cairo.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "LumivaneKit/model/Image.h"

namespace lumivane::test {

inline std::filesystem::path facePhotoPath() { return "/usr/local/share/lumivane-test-data/astronaut.png"; }

/// The picture of a PNG file; throws std::runtime_error when it cannot be read.
inline RgbImage loadPng(const std::filesystem::path& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        throw std::runtime_error("cannot read PNG " + path.string() + ": " + reason);
    }
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const bool alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    RgbImage image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* q = data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            const unsigned a = alpha ? q[3] : 255;
            std::uint8_t* o = image.at(x, y);
            // Un-premultiply onto white so transparent parts read as a plain background.
            for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::min(255u, q[2 - c] + (255u - a)));
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace lumivane::test
