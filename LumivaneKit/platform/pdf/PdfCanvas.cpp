/*
 * Draws filled and stroked shapes and single lines of text into a PDF that cairo streams to a
 * caller's byte sink. Callers give coordinates with y growing upwards from the bottom edge, and
 * the drawing methods turn them into cairo's downward y through the page height. Text goes through
 * one fitting routine for both measuring and drawing, so the two agree on width and truncation.
 * Sink failures and exceptions are kept in the shared output record, because they cannot pass
 * through cairo's C code, and surface when the document is closed. Finishing emits the last page,
 * so drawing has to come before it.
 */
#include "LumivaneKit/platform/pdf/PdfCanvas.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "LumivaneKit/platform/pdf/FontConfiguration.h"

namespace lumivane::pdf {
namespace {

// The comma-separated names are a fallback list, tried in order. The monospacedDigit family shares
// the system faces; makeLayout gives it equal-width digits through a font feature instead.
const char* familyName(FontFamily family) {
    switch (family) {
        case FontFamily::system:
        case FontFamily::monospacedDigit: return "Liberation Sans,DejaVu Sans,Sans";
        case FontFamily::monospaced: return "DejaVu Sans Mono,Monospace";
    }
    return "Sans";
}

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::regular: return PANGO_WEIGHT_NORMAL;
        case FontWeight::medium: return PANGO_WEIGHT_MEDIUM;
        case FontWeight::semibold: return PANGO_WEIGHT_SEMIBOLD;
        case FontWeight::bold: return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

/// The text as one line of valid UTF-8: line breaks become blanks, bytes that are no
/// UTF-8 (a file name in another encoding) become U+FFFD. Pango draws nothing of a text
/// that is not UTF-8.
std::string singleLine(std::string_view text) {
    // A NUL byte inside the given length also fails validation and is replaced, so later use of
    // c_str() sees the whole line.
    std::string line;
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        line.assign(text);
    } else {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        line = valid;
        g_free(valid);
    }
    // Replacing single bytes is safe in UTF-8, where every byte of a multi-byte character is 0x80
    // or above. A "\r\n" pair becomes two blanks.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    return line;
}

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Builds an unwrapped layout: no width is set, so the text stays on one line however long it is.
// Pango copies the description and the text, so neither has to outlive the call.
LayoutPtr makeLayout(PangoContext* context, const std::string& line, const Font& font) {
    LayoutPtr layout(pango_layout_new(context));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, familyName(font.family));
    pango_font_description_set_weight(description, pangoWeight(font.weight));
    // An absolute size is in device units, not points, so no font resolution scales it: size 12
    // becomes 12 * 1024 = 12288 Pango units.
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), description);
    pango_font_description_free(description);
    if (font.family == FontFamily::monospacedDigit) {
        PangoAttrList* attributes = pango_attr_list_new();
        // The list takes ownership of the inserted attribute, and the layout holds its own
        // reference to the list, so only the local reference is released below.
        pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum=1"));
        pango_layout_set_attributes(layout.get(), attributes);
        pango_attr_list_unref(attributes);
    }
    // Keeps paragraph separators that singleLine leaves in, such as U+2029, from starting a second
    // line, which lineWidth would not measure.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_text(layout.get(), line.c_str(), static_cast<int>(line.size()));
    return layout;
}

// Uses the logical rectangle, which is based on glyph advances rather than inked pixels, and
// converts it from Pango units.
double lineWidth(PangoLayout* layout) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (!line) return 0;
    PangoRectangle logical{};
    pango_layout_line_get_extents(line, nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

/// The line as drawn: the text itself when it fits in `maxWidth`, else its longest prefix
/// (cut at a character boundary) followed by "…" that fits. When not even "…" fits, the
/// untruncated line.
LayoutPtr fittedLayout(PangoContext* context, std::string_view text, const Font& font, double maxWidth) {
    const std::string line = singleLine(text);
    LayoutPtr full = makeLayout(context, line, font);
    // A maxWidth of zero, below zero or NaN means no limit; the negated comparison catches all
    // three.
    if (!(maxWidth > 0) || lineWidth(full.get()) <= maxWidth) return full;

    // Byte offsets where a cut may fall (cursor positions: never inside a character cluster).
    int attributeCount = 0;
    // Pango gives one entry per character plus one for the end of the text, so the index counts
    // characters while `offset` follows in bytes.
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(full.get(), &attributeCount);
    std::vector<std::size_t> cuts;
    std::size_t offset = 0;
    for (int i = 0; i < attributeCount && offset <= line.size(); ++i) {
        if (attributes[i].is_cursor_position) cuts.push_back(offset);
        // The end position is a valid cut but has no character after it to step over.
        if (offset == line.size()) break;
        offset = static_cast<std::size_t>(g_utf8_next_char(line.c_str() + offset) - line.c_str());
    }
    auto candidate = [&](std::size_t cut) {
        // Trimming blanks makes a cut after "Blue " read "Blue…" rather than "Blue …".
        std::string prefix = line.substr(0, cut);
        while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
        return makeLayout(context, prefix + "…", font);
    };
    // The widest prefix that fits, by bisection over the cut positions.
    std::size_t low = 0, high = cuts.size();
    // Holds the widest candidate that fitted. For "abcd" with cuts 0 to 4 where at most two
    // letters fit: cut 2 fits, 4 and then 3 are too wide, and "ab…" remains. If even cut 0, the
    // bare "…", is too wide, it stays empty.
    LayoutPtr best;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        LayoutPtr layout = candidate(cuts[middle]);
        if (lineWidth(layout.get()) <= maxWidth) {
            best = std::move(layout);
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return best ? std::move(best) : std::move(full);
}

}  // namespace

std::unique_ptr<PdfCanvas> PdfCanvas::createForStream(ByteSink sink, double width, double height) {
    // On the heap because cairo keeps its raw address as the closure, which must stay the same
    // when ownership moves into the canvas.
    auto output = std::make_unique<Output>();
    output->sink = std::move(sink);
    // Every write goes through here; the first one that fails fails the document, and
    // nothing is handed to the sink after it.
    cairo_write_func_t write = [](void* closure, const unsigned char* data, unsigned int length) {
        Output& out = *static_cast<Output*>(closure);
        if (out.failed) return CAIRO_STATUS_WRITE_ERROR;
        try {
            out.failed = !out.sink || !out.sink(data, length);
        } catch (...) {
            // An exception must not unwind through cairo's C frames, so it is stored here and
            // rethrown by close().
            out.failed = true;
            out.error = std::current_exception();
        }
        return out.failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, output.get(), width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // The surface is gone; it never calls the sink again.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    std::unique_ptr<PdfCanvas> canvas(new PdfCanvas(std::move(output), surface, width, height));
    // cairo_create reports failure through the context's status, not a null pointer. Returning
    // here destroys the canvas, which releases everything it took over.
    if (cairo_status(canvas->cr_) != CAIRO_STATUS_SUCCESS) return nullptr;
    return canvas;
}

PdfCanvas::PdfCanvas(std::unique_ptr<Output> output, cairo_surface_t* surface, double width, double height)
    : output_(std::move(output)), surface_(surface), cr_(cairo_create(surface)), width_(width), height_(height) {
    // Has to come before the first Pango call, which makes the font map.
    loadFontConfiguration();
    pango_ = pango_cairo_create_context(cr_);
    // Glyph positions exactly as the font designs them: no snapping to a device grid.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_, options);
    cairo_font_options_destroy(options);
}

PdfCanvas::~PdfCanvas() {
    // Finishing may still write to the sink, so it runs while `output_` is alive. A stored
    // exception is not rethrown from here; only close() reports it.
    finish();
    if (pango_) g_object_unref(pango_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// Needed between pages only: finish() shows the last page itself, and a call just before it would
// add an empty one.
void PdfCanvas::endPage() { cairo_show_page(cr_); }

bool PdfCanvas::finish() noexcept {
    if (!closed_) {
        // Set first so that the page is shown once, even though close() and the destructor both
        // come here. Later calls only report the status again.
        closed_ = true;
        cairo_show_page(cr_);
        cairo_surface_finish(surface_);
    }
    return !output_->failed && cairo_status(cr_) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

bool PdfCanvas::close() {
    // Finishing comes first because cairo may write much of the document only then, and the sink
    // can still throw.
    const bool complete = finish();
    if (output_->error) std::rethrow_exception(output_->error);
    return complete;
}

// Replaces the current path with the box whose lower-left corner is (x, y). On a page 800 high, y
// = 100 and h = 50 give top = 650. Neither w nor h may be negative, as the clamp below needs an
// upper limit of at least 0.
void PdfCanvas::roundedRectPath(double x, double y, double w, double h, double radius) {
    // Cairo's y runs downwards from the top edge.
    const double top = height_ - (y + h);
    // At most half the shorter side, so that opposite corners never overlap: a 40 by 10 box asked
    // for radius 8 gets 5.
    const double r = std::clamp(radius, 0.0, std::min(w, h) / 2);
    cairo_new_path(cr_);
    if (r <= 0) {
        cairo_rectangle(cr_, x, top, w, h);
        return;
    }
    const double pi = 3.14159265358979323846;
    // Clockwise from the top-right corner; cairo_arc joins each arc to the previous one with a
    // straight line, which draws the sides.
    cairo_arc(cr_, x + w - r, top + r, r, -pi / 2, 0);
    cairo_arc(cr_, x + w - r, top + h - r, r, 0, pi / 2);
    cairo_arc(cr_, x + r, top + h - r, r, pi / 2, pi);
    cairo_arc(cr_, x + r, top + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr_);
}

void PdfCanvas::fillRect(double x, double y, double w, double h, Rgb colour) {
    fillRoundedRect(x, y, w, h, 0, colour);
}

void PdfCanvas::fillRoundedRect(double x, double y, double w, double h, double radius, Rgb colour) {
    cairo_save(cr_);
    roundedRectPath(x, y, w, h, radius);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void PdfCanvas::strokeRoundedRect(double x, double y, double w, double h, double radius, Rgb colour,
                                  double lineWidth) {
    cairo_save(cr_);
    roundedRectPath(x, y, w, h, radius);
    // The stroke is centred on the path, so half of `lineWidth` lies outside the box.
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void PdfCanvas::strokeLine(double x1, double y1, double x2, double y2, Rgb colour, double lineWidth) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1, height_ - y1);
    cairo_line_to(cr_, x2, height_ - y2);
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

double PdfCanvas::measureTextLine(std::string_view text, const Font& font, double maxWidth) {
    LayoutPtr layout = fittedLayout(pango_, text, font, maxWidth);
    return lineWidth(layout.get());
}

double PdfCanvas::drawTextLine(std::string_view text, const Font& font, Rgb colour, double left, double top,
                               double maxWidth, TextAlign align, double boxWidth) {
    LayoutPtr layout = fittedLayout(pango_, text, font, maxWidth);
    const double width = lineWidth(layout.get());
    double x = left;
    // The lower limit of 0 keeps a line wider than its box starting at `left`.
    if (align == TextAlign::centred) x = left + std::max((boxWidth - width) / 2, 0.0);
    if (align == TextAlign::right) x = left + std::max(boxWidth - width, 0.0);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
    // The layout's top edge sits where the first line's ascent ends, so its baseline lies
    // one ascent below `top`.
    cairo_move_to(cr_, x, height_ - top);
    // The layout was made before the matrix was reset, so the context is brought up to date and
    // the layout told to recompute before it is shown.
    pango_cairo_update_context(cr_, pango_);
    pango_layout_context_changed(layout.get());
    pango_cairo_show_layout(cr_, layout.get());
    cairo_restore(cr_);
    return width;
}

}  // namespace lumivane::pdf
