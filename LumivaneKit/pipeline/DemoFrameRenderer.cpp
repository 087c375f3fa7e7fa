// The pictures of the demo master. Every picture is a pure function of the frame
// number, the size and the version, so the same frame always gives the same pixels.
// Coordinates: pixels, origin at the bottom-left corner, y upwards.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>

#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/platform/pdf/FontConfiguration.h"

namespace lumivane::DemoVideoGenerator {
namespace {

// Components run from 0 to 1, with colour not premultiplied by alpha, as cairo_set_source_rgba
// takes them.
struct Rgba {
    double r, g, b, a;
};

void fillRect(cairo_t* ctx, double x, double y, double w, double h, Rgba c) {
    cairo_set_source_rgba(ctx, c.r, c.g, c.b, c.a);
    cairo_rectangle(ctx, x, y, w, h);
    cairo_fill(ctx);
}

// (x, y) is the lower-left corner of the bounding box, not the centre. A unit circle is moved and
// stretched to fill that box.
void fillEllipse(cairo_t* ctx, double x, double y, double w, double h, Rgba c) {
    cairo_save(ctx);
    cairo_translate(ctx, x + w / 2, y + h / 2);
    cairo_scale(ctx, w / 2, h / 2);
    cairo_arc(ctx, 0, 0, 1, 0, 2 * M_PI);
    // Cairo transforms path points as they are added, so the ellipse keeps its shape after the
    // matrix is restored.
    cairo_restore(ctx);
    cairo_set_source_rgba(ctx, c.r, c.g, c.b, c.a);
    cairo_fill(ctx);
}

// The two points set only the direction and extent of the blend; the filled area is the whole w by
// h frame.
void fillGradient(cairo_t* ctx, double x0, double y0, Rgba c0, double x1, double y1, Rgba c1, double w, double h) {
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgba(pattern, 0, c0.r, c0.g, c0.b, c0.a);
    cairo_pattern_add_color_stop_rgba(pattern, 1, c1.r, c1.g, c1.b, c1.a);
    cairo_set_source(ctx, pattern);
    cairo_rectangle(ctx, 0, 0, w, h);
    cairo_fill(ctx);
    // The context holds its own reference to the pattern, so this releases only the one made here.
    cairo_pattern_destroy(pattern);
}

enum class Align { left, centre };

/// One line of text with its baseline origin at (x, y) (or centred on x).
void drawText(cairo_t* ctx, double h, const std::string& text, double size, PangoWeight weight, Rgba c, double x,
              double y, Align align) {
    pdf::loadFontConfiguration();
    PangoLayout* layout = pango_cairo_create_layout(ctx);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_weight(font, weight);
    // Absolute size means device pixels instead of points, so the text size does not depend on a
    // resolution setting.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double width = static_cast<double>(logical.width) / PANGO_SCALE;
    const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    const double left = align == Align::centre ? x - width / 2 : x;
    cairo_save(ctx);
    // Under the flipped matrix of renderDemoFrame the glyphs would come out upside down, so text
    // is placed without it.
    cairo_identity_matrix(ctx);  // device space: y downwards from the top
    // Pango places a layout by its top-left corner. With h 720, y 154 and a baseline 40 below the
    // top, the layout starts at 526 and its baseline falls on 566, which is 720 - 154.
    cairo_move_to(ctx, left, (h - y) - baseline);
    cairo_set_source_rgba(ctx, c.r, c.g, c.b, c.a);
    // The matrix has changed since the layout was created, and Pango must be told before drawing.
    pango_cairo_update_layout(ctx, layout);
    pango_cairo_show_layout(ctx, layout);
    cairo_restore(ctx);
    pango_font_description_free(font);
    g_object_unref(layout);
}

void drawLowerThird(cairo_t* ctx, double w, double h, int n, bool fixedRevision) {
    const double t = (n - 38) * 1.5;
    fillGradient(ctx, 0, h, {0.12, 0.16, 0.22, 1}, w, 0, {0.05, 0.07, 0.10, 1}, w, h);
    fillEllipse(ctx, 180 + t, 380, 180, 180, {0.20, 0.56, 0.82, 0.28});
    fillEllipse(ctx, 880 - t, 340, 220, 220, {0.94, 0.58, 0.22, 0.24});
    fillRect(ctx, 90, 86, 640, 126, {0.04, 0.06, 0.10, 0.92});
    fillRect(ctx, 90, 86, 8, 126, {0.22, 0.74, 0.97, 1});
    // Both text lines are misspelt unless fixedRevision is set; position and motion are the same
    // either way.
    drawText(ctx, h, fixedRevision ? "Rafael Dunmore" : "Rafeal Dunmore", 42, PANGO_WEIGHT_BOLD, {1, 1, 1, 1}, 116,
             154, Align::left);
    drawText(ctx, h, fixedRevision ? "Chief Executive Officer" : "Cheif Executive Officer", 28, PANGO_WEIGHT_MEDIUM,
             {0.78, 0.88, 0.98, 1}, 116, 110, Align::left);
}

void drawWarmShot(cairo_t* ctx, double w, double h, int n, bool fixedRevision) {
    const double t = (n - 84) * 3.0;
    fillGradient(ctx, 0, 0, {0.24, 0.15, 0.11, 1}, w, h, {0.52, 0.34, 0.22, 1}, w, h);
    fillRect(ctx, 240 + t, 200, 320, 280, {0.94, 0.85, 0.72, 0.55});
    fillRect(ctx, 0, 0, 4, h, {0, 0, 0, 1});  // the edge-blanking sliver
    // Drawn last so that it lies over the whole shot. The black strip above stays in both
    // revisions.
    if (!fixedRevision) drawStockWatermarkOverlay(ctx, w, h);
}

void drawOfflineSlate(cairo_t* ctx, double w, double h) {
    fillRect(ctx, 0, 0, w, h, {0.78, 0.06, 0.07, 1});
    drawText(ctx, h, "MEDIA OFFLINE", 78, PANGO_WEIGHT_HEAVY, {1, 1, 1, 1}, w / 2, 0.46 * h, Align::centre);
}

void drawTealShot(cairo_t* ctx, double w, double h, int n) {
    fillGradient(ctx, 0, h, {0.04, 0.22, 0.20, 1}, w, 0, {0.08, 0.44, 0.36, 1}, w, h);
    // Frames 150 to 161 share frame 150's motion: the planted frozen run.
    const double t = (n >= 150 && n <= 161) ? 20.0 * 6.0 : (n - 130) * 6.0;
    // The frozen t of 120 equals (150 - 130) * 6, so the box stops without a jump; at frame 162 it
    // leaps to t = 192, where unbroken motion would have been. With fixedRevision, frames 126 to
    // 129 have a negative t, for which fmod is negative too: frame 126 gives 90 - 84 = 6, still
    // inside the picture.
    fillRect(ctx, 90 + std::fmod(3.5 * t, w - 180), 180, 120, 360, {0.78, 0.98, 0.88, 0.82});
}

}  // namespace

// The offset o moves the columns left by 0.4 * o and the disc by 0.3 * o, so the nearer columns
// pass faster. At o = 87.5 that is 35 and 26.25 pixels. Column widths follow w, but the heights
// are fixed pixels.
void drawSkylineDroneShot(cairo_t* ctx, double w, double h, double o) {
    fillGradient(ctx, 0, h, {0.08, 0.16, 0.34, 1}, 0, 0, {0.92, 0.46, 0.24, 1}, w, h);
    fillEllipse(ctx, 0.68 * w - 0.3 * o, 0.46 * h, 140, 140, {1.0, 0.84, 0.48, 0.85});
    static const double heights[10] = {210, 320, 180, 410, 270, 360, 220, 290, 340, 195};
    const double column = w / 10;
    for (int i = 0; i < 10; ++i) {
        fillRect(ctx, i * column - 0.4 * o, 0, 0.86 * column, heights[i], {0.07, 0.09, 0.14, 1});
    }
}

// The vertical places scale with h while the text sizes are fixed pixels. The low alpha lets the
// shot show through.
void drawStockWatermarkOverlay(cairo_t* ctx, double w, double h) {
    drawText(ctx, h, "SHUTTERSTOCK PREVIEW", 62, PANGO_WEIGHT_BOLD, {1, 1, 1, 0.44}, w / 2, 0.52 * h, Align::centre);
    drawText(ctx, h, "shutterstock.com \u00b7 482913057", 32, PANGO_WEIGHT_SEMIBOLD, {1, 1, 1, 0.38}, w / 2,
             0.40 * h, Align::centre);
}

// Draws straight into the caller's buffer, which must hold bytesPerRow * height bytes. The buffer
// is not cleared here.
void renderDemoFrame(std::uint8_t* pixels, int bytesPerRow, int n, int width, int height, bool fixedRevision) {
    if (!pixels || width <= 0 || height <= 0) return;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, bytesPerRow);
    // Cairo reports failure, such as an unsuitable row stride, through an error surface instead of
    // null. It is destroyed like any other and no picture is drawn.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_t* ctx = cairo_create(surface);
    // Origin at the bottom-left, y upwards.
    cairo_translate(ctx, 0, height);
    // Together with the translation this maps y to height - y. With the two calls swapped, the
    // picture would land outside the surface.
    cairo_scale(ctx, 1, -1);
    const double w = width;
    const double h = height;

    // The order of the tests matters: with fixedRevision the black and offline branches are
    // skipped and their frames fall through to the next range, so 36 and 37 show the lower third
    // and 126 to 129 the teal shot.
    if (n <= 35) {
        drawSkylineDroneShot(ctx, w, h, 2.5 * (n % 36));
    } else if (n <= 37 && !fixedRevision) {
        fillRect(ctx, 0, 0, w, h, {0, 0, 0, 1});
    } else if (n <= 83) {
        drawLowerThird(ctx, w, h, n, fixedRevision);
    } else if (n <= 125) {
        drawWarmShot(ctx, w, h, n, fixedRevision);
    } else if (n <= 129 && !fixedRevision) {
        drawOfflineSlate(ctx, w, h);
    } else if (n <= 179) {
        drawTealShot(ctx, w, h, n);
    } else {
        // The offset restarts at frame 180, so frames 180 to 215 repeat the pictures of frames 0
        // to 35.
        drawSkylineDroneShot(ctx, w, h, 2.5 * ((n - 180) % 36));
    }
    cairo_destroy(ctx);
    // Flushing makes sure pending drawing has reached the caller's pixels before they are read.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

}  // namespace lumivane::DemoVideoGenerator
