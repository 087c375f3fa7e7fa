/*
 * Draws text frames in memory with Cairo and Pango, and passes images through H.264 by running
 * ffmpeg. Rendering paints the backdrop first, then the texts in list order, so a later text
 * covers an earlier one, and finally copies Cairo's pixels into an RgbImage. Measuring and
 * rendering build their layouts with the same helper, so a measured box matches the drawn ink. The
 * movie functions exchange headerless RGB bytes with ffmpeg through a temporary file beside the
 * movie, so both sides must agree on frame size and pixel order.
 */
#include "support/TextFrames.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

#include "support/TestSupport.h"

namespace lumivane::test {

namespace {

// The caller owns the returned layout and releases it with g_object_unref. The layout keeps its
// own copy of the font description, which is why the description can be freed here.
PangoLayout* makeLayout(cairo_t* cr, const DrawnText& text) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(text.font.c_str());
    // An absolute size is in device units rather than points, so the resolution setting has no
    // effect on it. Pango counts in 1/PANGO_SCALE of a unit: 24 px becomes 24 * 1024 = 24576.
    pango_font_description_set_absolute_size(desc, text.sizePx * PANGO_SCALE);
    if (text.bold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.text.c_str(), -1);
    return layout;
}

// `picture` is read only for Backdrop::picture; the other backdrops ignore it.
void paintBackdrop(cairo_t* cr, const FrameSpec& spec, const RgbImage* picture) {
    const double w = spec.width, h = spec.height;
    switch (spec.backdrop) {
        case Backdrop::flat:
            cairo_set_source_rgba(cr, spec.backdropColour.r, spec.backdropColour.g, spec.backdropColour.b, 1);
            cairo_paint(cr);
            break;
        case Backdrop::gradient: {
            cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
            cairo_pattern_add_color_stop_rgb(p, 0, 0.15, 0.3, 0.65);
            cairo_pattern_add_color_stop_rgb(p, 1, 0.8, 0.5, 0.2);
            cairo_set_source(cr, p);
            cairo_paint(cr);
            cairo_pattern_destroy(p);
            break;
        }
        case Backdrop::busy: {
            // A photo-like picture: soft coloured blobs and a few broad stripes.
            std::mt19937 rng(spec.seed);
            // Colours, positions and sizes all come from this one random sequence, so adding or
            // removing a draw changes everything painted after it for the same seed.
            std::uniform_real_distribution<double> u(0, 1);
            cairo_set_source_rgb(cr, 0.3, 0.35, 0.28);
            cairo_paint(cr);
            for (int i = 0; i < 70; ++i) {
                // The radius runs from 0.05 to 0.30 of the height, 18 to 108 px on a 360-line
                // frame. Discs may hang over the frame's edge, where Cairo clips them.
                const double cx = u(rng) * w, cy = u(rng) * h, r = 0.05 * h + 0.25 * h * u(rng);
                const double cr_ = u(rng), cg = u(rng), cb = u(rng);
                cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
                cairo_pattern_add_color_stop_rgba(p, 0, cr_, cg, cb, 0.8);
                // Same colour at zero alpha, so the disc fades out at its rim instead of ending in
                // a hard edge.
                cairo_pattern_add_color_stop_rgba(p, 1, cr_, cg, cb, 0.0);
                cairo_set_source(cr, p);
                cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
                cairo_fill(cr);
                cairo_pattern_destroy(p);
            }
            for (int i = 0; i < 12; ++i) {
                cairo_set_source_rgba(cr, u(rng), u(rng), u(rng), 0.35);
                cairo_set_line_width(cr, 0.02 * h + 0.06 * h * u(rng));
                cairo_move_to(cr, u(rng) * w, u(rng) * h);
                cairo_line_to(cr, u(rng) * w, u(rng) * h);
                cairo_stroke(cr);
            }
            break;
        }
        case Backdrop::colourBars: {
            static const double bars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                              {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};
            for (int i = 0; i < 7; ++i) {
                cairo_set_source_rgb(cr, bars[i][0], bars[i][1], bars[i][2]);
                // Rounding the start down and the width up, plus one pixel, leaves no gap between
                // bars. At width 640, bar 1 covers 91 to 184 and bar 2 starts at 182, painting
                // over the overlap; the last bar runs to 641 and is clipped.
                cairo_rectangle(cr, std::floor(w * i / 7), 0, std::ceil(w / 7) + 1, h);
                cairo_fill(cr);
            }
            break;
        }
        case Backdrop::picture: {
            if (!picture || picture->width != spec.width || picture->height != spec.height) {
                throw std::invalid_argument("renderTextFrame: the picture must have the frame's size");
            }
            cairo_surface_t* target = cairo_get_target(cr);
            // Pending drawing has to reach the memory before the pixels are written directly, and
            // Cairo must be told afterwards through cairo_surface_mark_dirty, or it may go on
            // using stale content.
            cairo_surface_flush(target);
            unsigned char* data = cairo_image_surface_get_data(target);
            const int stride = cairo_image_surface_get_stride(target);
            for (int y = 0; y < spec.height; ++y) {
                // Rows are found by the stride, which Cairo chooses and which may exceed 4 *
                // width.
                auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
                for (int x = 0; x < spec.width; ++x) {
                    const std::uint8_t* p = picture->at(x, y);
                    // CAIRO_FORMAT_RGB24 holds a pixel in a native-endian 32-bit word with red in
                    // bits 16-23 and blue lowest; the top byte is unused. Red 255, green 128, blue
                    // 0 gives 0xFFFF8000.
                    row[x] = 0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
                }
            }
            cairo_surface_mark_dirty(target);
            break;
        }
    }
}

}  // namespace

// Nothing is drawn: the 1x1 surface only supplies a context for the layout. Ink extents are
// relative to the layout's origin, so text at y = 100 with ink.y = 5 yields a top edge of 105. The
// padded background box is not included.
PixelBox measureText(const DrawnText& text) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = makeLayout(cr, text);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return {text.x + ink.x, text.y + ink.y, static_cast<double>(ink.width), static_cast<double>(ink.height)};
}

RgbImage renderTextFrame(const FrameSpec& spec) { return renderTextFrame(spec, RgbImage{}); }

RgbImage renderTextFrame(const FrameSpec& spec, const RgbImage& picture) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, spec.width, spec.height);
    cairo_t* cr = cairo_create(surface);
    paintBackdrop(cr, spec, &picture);
    for (const auto& text : spec.texts) {
        PangoLayout* layout = makeLayout(cr, text);
        if (text.box) {
            PangoRectangle ink, logical;
            pango_layout_get_pixel_extents(layout, &ink, &logical);
            cairo_set_source_rgba(cr, text.box->r, text.box->g, text.box->b, text.box->a);
            // The box follows the logical extents, so its height comes from the font's line height
            // and not from which letters occur. With padding 16, a 200x28 layout at (40, 300) with
            // its logical origin at zero gets a 232x60 box at (24, 284).
            cairo_rectangle(cr, text.x + logical.x - text.boxPadding, text.y + logical.y - text.boxPadding,
                            logical.width + 2 * text.boxPadding, logical.height + 2 * text.boxPadding);
            cairo_fill(cr);
        }
        // Set after the box, because filling the box replaced the context's source colour.
        cairo_set_source_rgba(cr, text.colour.r, text.colour.g, text.colour.b, text.colour.a);
        // pango_cairo_show_layout puts the layout's top left corner, not its baseline, at the
        // current point.
        cairo_move_to(cr, text.x, text.y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    cairo_surface_flush(surface);
    RgbImage image(spec.width, spec.height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < spec.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < spec.width; ++x) {
            const std::uint32_t px = row[x];
            std::uint8_t* d = image.at(x, y);
            // Undoes the packing used for picture backdrops: red from bits 16-23, green from 8-15,
            // blue from 0-7.
            d[0] = static_cast<std::uint8_t>((px >> 16) & 0xFF);
            d[1] = static_cast<std::uint8_t>((px >> 8) & 0xFF);
            d[2] = static_cast<std::uint8_t>(px & 0xFF);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return image;
}

std::filesystem::path writeH264Movie(const std::vector<RgbImage>& frames, double fps, const std::filesystem::path& path,
                                     int crf, int threads) {
    if (frames.empty()) throw std::invalid_argument("writeH264Movie: no frames");
    const std::filesystem::path raw = path.string() + ".rgb";
    {
        // The enclosing block closes the stream, so all bytes are flushed before ffmpeg opens the
        // file.
        std::ofstream out(raw, std::ios::binary);
        for (const auto& f : frames) {
            // Raw video has no frame headers; ffmpeg cuts it by size alone, so one odd-sized image
            // would shift every frame after it.
            if (f.width != frames[0].width || f.height != frames[0].height) throw std::invalid_argument("frame sizes differ");
            out.write(reinterpret_cast<const char*>(f.pixels.data()), static_cast<std::streamsize>(f.pixels.size()));
        }
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.6f", fps);
    // Options before -i describe the raw input, those after it the output. yuv420p halves the
    // colour resolution both ways, so libx264 needs an even width and height.
    auto result = runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                              "-s", std::to_string(frames[0].width) + "x" + std::to_string(frames[0].height), "-r", rate,
                              "-i", raw.string(), "-c:v", "libx264", "-threads", std::to_string(threads), "-preset", "veryfast", "-crf", std::to_string(crf),
                              "-pix_fmt", "yuv420p", path.string()});
    // Removed before the exit code is checked, so a failed encode does not leave the raw file
    // behind.
    std::filesystem::remove(raw);
    if (result.exitCode != 0) throw std::runtime_error("ffmpeg failed: " + result.output);
    return path;
}

std::vector<RgbImage> decodeMovieFrames(const std::filesystem::path& movie, int width, int height, const std::string& scaler) {
    const std::filesystem::path raw = movie.string() + ".decoded.rgb";
    std::vector<std::string> command{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", movie.string()};
    // Placed after the input, so it applies to the output's scaling; an empty name leaves ffmpeg's
    // default scaler in use.
    if (!scaler.empty()) command.insert(command.end(), {"-sws_flags", scaler});
    command.insert(command.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", std::to_string(width) + "x" + std::to_string(height),
                                   raw.string()});
    auto result = runCommand(command);
    if (result.exitCode != 0) throw std::runtime_error("ffmpeg failed: " + result.output);
    std::string bytes = readFileBytes(raw);
    std::filesystem::remove(raw);
    const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::vector<RgbImage> frames;
    // Cuts the stream into whole frames, 1280 * 720 * 3 = 2764800 bytes each at 720p. An
    // incomplete tail is dropped, and empty output gives an empty vector.
    for (std::size_t off = 0; off + frameBytes <= bytes.size(); off += frameBytes) {
        RgbImage img(width, height);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(off), bytes.begin() + static_cast<std::ptrdiff_t>(off + frameBytes),
                  img.pixels.begin());
        frames.push_back(std::move(img));
    }
    return frames;
}

}  // namespace lumivane::test
