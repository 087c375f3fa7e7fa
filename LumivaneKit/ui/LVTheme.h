#pragma once
// The one dark palette every view draws with, the verdict and severity colours, the
// application-wide style, and the font helper that sizes type in logical pixels.
//
// Colours are created once on first use (thread-safe) and never change; they may be read
// from any thread. Fonts and the application style are main-thread only.

#include <QColor>
#include <QFont>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/ScanReport.h"

class QPalette;

namespace lumivane {

/// How a font is drawn beyond its size and weight.
enum class LVFontDesign { standard, rounded, monospaced };

class LVTheme {
public:
    LVTheme() = delete;

    /// Backdrop of the window and of whole pages.
    static const QColor& canvas();
    /// Cards, panels and bars laid on the canvas.
    static const QColor& surface();
    /// Raised elements on a surface (tabs, chips, rows, the toast).
    static const QColor& elevated();
    /// Hairline strokes and dividers: white at 0.09 opacity.
    static const QColor& border();
    /// Primary actions, selection, highlights, and the info severity.
    static const QColor& accent();
    static const QColor& pass();
    static const QColor& warning();
    static const QColor& critical();

    /// The secondary text colour of the dark scheme (white at 0.55 opacity).
    static const QColor& secondaryText();

    /// passed → pass, warnings → warning, failed → critical.
    static const QColor& color(QCVerdict verdict);
    /// critical → critical, warning → warning, info → accent, pass → pass.
    static const QColor& color(QCSeverity severity);

    /// A colour with its opacity replaced by `opacity` (0 to 1).
    static QColor withOpacity(const QColor& color, double opacity);

    /// The system font at `points` logical pixels (1 pt = 1 logical px, fractions kept).
    static QFont font(double points, QFont::Weight weight = QFont::Normal,
                      LVFontDesign design = LVFontDesign::standard);
    /// Sets `font` to `points` logical pixels: setPointSizeF(points × 72 / logical dpi).
    static void setLogicalSize(QFont& font, double points);
    /// The size of `font` in logical pixels (the inverse of setLogicalSize).
    static double logicalSize(const QFont& font);

    /// The dark widget palette built from the colours above.
    static QPalette palette();
    /// Fusion style, the dark palette and the default font, whatever the desktop theme.
    static void applyToApplication();
};

}  // namespace lumivane
