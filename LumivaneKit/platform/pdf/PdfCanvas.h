#pragma once
// A small drawing layer over Cairo's PDF surface and Pango text layout: pages of a
// fixed size, filled and outlined shapes, and single lines of text truncated with "…".
//
// The document's bytes go to a sink of the caller's, never to a file Cairo opens itself:
// Cairo does not reliably report a write that failed (a full disk), so the canvas keeps
// the sink's verdict on every write and close() reports it.
//
// Coordinates are PDF user space: origin at the bottom-left corner, y grows upwards.

#include <cairo.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _PangoContext PangoContext;

namespace lumivane::pdf {

struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    static constexpr Rgb grey(double white) { return Rgb{white, white, white}; }
};

enum class FontWeight { regular, medium, semibold, bold };

/// The proportional text face, the same face with equal-width digits, or a monospaced face.
enum class FontFamily { system, monospacedDigit, monospaced };

struct Font {
    double size = 12;
    FontWeight weight = FontWeight::regular;
    FontFamily family = FontFamily::system;
};

enum class TextAlign { left, centred, right };

/// One PDF file being drawn. Not thread-safe; use from one thread.
class PdfCanvas {
public:
    /// Receives the document's bytes in order; returns false, or throws, when they could
    /// not be stored. Either fails the document: the sink is not called again.
    using ByteSink = std::function<bool(const unsigned char* data, std::size_t length)>;
    /// A PDF of pages `width` x `height` points whose bytes go to `sink` as they are
    /// produced (the last of them by close()). Returns nothing when the surface cannot be
    /// created.
    static std::unique_ptr<PdfCanvas> createForStream(ByteSink sink, double width, double height);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    double width() const { return width_; }
    double height() const { return height_; }

    /// Ends the current page; drawing after it goes on the next page.
    void endPage();
    /// Ends the last page and completes the document. Throws what the sink threw; false
    /// when the sink refused bytes or Cairo failed. Only a true result is a whole document.
    bool close();

    void fillRect(double x, double y, double w, double h, Rgb colour);
    void fillRoundedRect(double x, double y, double w, double h, double radius, Rgb colour);
    void strokeRoundedRect(double x, double y, double w, double h, double radius, Rgb colour, double lineWidth);
    void strokeLine(double x1, double y1, double x2, double y2, Rgb colour, double lineWidth);

    /// Draws `text` as one line whose ascent ends at `top` (the baseline lies at top minus the
    /// line's ascent). A line wider than `maxWidth` is cut at the end and finished with "…".
    /// Left-aligned text starts at `left`; centred and right-aligned text is placed inside the box
    /// of `boxWidth` points starting at `left` (never left of `left`). Line breaks in the text
    /// are drawn as blanks, and bytes that are not UTF-8 as U+FFFD. Returns the drawn line's
    /// width.
    double drawTextLine(std::string_view text, const Font& font, Rgb colour, double left, double top, double maxWidth,
                        TextAlign align = TextAlign::left, double boxWidth = 0);

    /// The width the line would have, after truncation to `maxWidth`.
    double measureTextLine(std::string_view text, const Font& font, double maxWidth);

private:
    /// The sink and what became of its writes; it must outlive the surface, which writes
    /// until it is finished.
    struct Output {
        ByteSink sink;
        bool failed = false;
        std::exception_ptr error;  // what the sink threw, if it threw
    };

    PdfCanvas(std::unique_ptr<Output> output, cairo_surface_t* surface, double width, double height);
    /// Completes the document once; true when Cairo and every write succeeded.
    bool finish() noexcept;
    void roundedRectPath(double x, double y, double w, double h, double radius);

    std::unique_ptr<Output> output_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoContext* pango_ = nullptr;
    double width_ = 0;
    double height_ = 0;
    bool closed_ = false;
};

}  // namespace lumivane::pdf
