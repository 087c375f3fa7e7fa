/*
 * Supplies the fixed colours, fonts and widget palette of the dark look, and installs them on the
 * application. Verdicts and severities map onto the same few colours that the palette is built
 * from, so a colour changed here changes in both places. Font sizes are given in logical pixels
 * and converted to points with the primary screen's resolution. Installing the theme needs an
 * existing QApplication and should come before symbols containing text are first drawn, because
 * their outlines are cached with the font of that moment.
 */
#include "LumivaneKit/ui/LVTheme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>

namespace lumivane {
// Exact decimal components in sRGB; function-local statics give a race-free first use.

const QColor& LVTheme::canvas() {
    static const QColor color = QColor::fromRgbF(0.043f, 0.051f, 0.071f, 1.0f);
    return color;
}
const QColor& LVTheme::surface() {
    static const QColor color = QColor::fromRgbF(0.078f, 0.094f, 0.129f, 1.0f);
    return color;
}
const QColor& LVTheme::elevated() {
    static const QColor color = QColor::fromRgbF(0.11f, 0.133f, 0.18f, 1.0f);
    return color;
}
const QColor& LVTheme::border() {
    static const QColor color = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.09f);
    return color;
}
const QColor& LVTheme::accent() {
    static const QColor color = QColor::fromRgbF(0.22f, 0.74f, 0.97f, 1.0f);
    return color;
}
const QColor& LVTheme::pass() {
    static const QColor color = QColor::fromRgbF(0.13f, 0.77f, 0.37f, 1.0f);
    return color;
}
const QColor& LVTheme::warning() {
    static const QColor color = QColor::fromRgbF(0.96f, 0.62f, 0.04f, 1.0f);
    return color;
}
const QColor& LVTheme::critical() {
    static const QColor color = QColor::fromRgbF(0.94f, 0.27f, 0.27f, 1.0f);
    return color;
}
const QColor& LVTheme::secondaryText() {
    static const QColor color = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f);
    return color;
}

const QColor& LVTheme::color(QCVerdict verdict) {
    switch (verdict.value()) {
        case QCVerdict::passed: return pass();
        case QCVerdict::warnings: return warning();
        case QCVerdict::failed: return critical();
    }
    // A value outside the cases shows as failed, so it cannot pass for a good result.
    return critical();
}

const QColor& LVTheme::color(QCSeverity severity) {
    switch (severity.value()) {
        case QCSeverity::critical: return critical();
        case QCSeverity::warning: return warning();
        case QCSeverity::info: return accent();
        case QCSeverity::pass: return pass();
    }
    // An unlisted severity is shown like info.
    return accent();
}

QColor LVTheme::withOpacity(const QColor& color, double opacity) {
    QColor result = color;
    // Replaces the alpha instead of multiplying it: white at 0.09 with opacity 0.5 becomes 0.5,
    // not 0.045.
    result.setAlphaF(static_cast<float>(opacity));
    return result;
}

namespace {

// Falls back to 96 when there is no screen or it reports no positive value, so callers can divide
// by the result. It is read on each call; fonts already sized do not follow a later change.
double logicalDpi() {
    double dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = screen->logicalDotsPerInchY();
    }
    return dpi > 0 ? dpi : 96.0;
}

/// The sans serif that stands in for the system font: Liberation Sans, cut to the metrics
/// of the classic desktop sans serif the layouts are measured for (the certificate draws
/// with it too), ahead of the desktop's own sans serif, which is wider and takes over
/// only where Liberation Sans is not installed.
void useSystemFamily(QFont& font) {
    const QString preferred = QStringLiteral("Liberation Sans");
    // A font may carry just a single family name and no list; that name then becomes the fallback.
    QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
    // Removing the name first keeps it from appearing twice when the font has been through here
    // before. The other families stay behind it in their old order.
    families.removeAll(preferred);
    families.prepend(preferred);
    font.setFamilies(families);
}

}  // namespace

// At 96 dpi, 13 logical pixels become 9.75 points. Points are used because they accept fractions,
// while setPixelSize takes whole numbers. The size must be above zero.
void LVTheme::setLogicalSize(QFont& font, double points) { font.setPointSizeF(points * 72.0 / logicalDpi()); }

double LVTheme::logicalSize(const QFont& font) {
    // A font sized in pixels reports a point size of -1, so its pixel size is returned directly.
    if (font.pointSizeF() > 0) {
        return font.pointSizeF() * logicalDpi() / 72.0;
    }
    return font.pixelSize();
}

QFont LVTheme::font(double points, QFont::Weight weight, LVFontDesign design) {
    // The monospaced design starts from the desktop's fixed-width font and skips the family change
    // below, which would put a proportional face first.
    QFont result = design == LVFontDesign::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                      : QGuiApplication::font();
    if (design == LVFontDesign::monospaced) {
        result.setStyleHint(QFont::Monospace);
    } else {
        useSystemFamily(result);
    }
    // No rounded face ships with the desktop fonts; the standard face stands in for it.
    result.setWeight(weight);
    setLogicalSize(result, points);
    return result;
}

QPalette LVTheme::palette() {
    QPalette palette;
    const QColor text = Qt::white;
    palette.setColor(QPalette::Window, canvas());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, surface());
    palette.setColor(QPalette::AlternateBase, elevated());
    palette.setColor(QPalette::ToolTipBase, elevated());
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, elevated());
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, critical());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Link, accent());
    palette.setColor(QPalette::Light, QColor::fromRgbF(0.2f, 0.22f, 0.27f));
    palette.setColor(QPalette::Midlight, QColor::fromRgbF(0.16f, 0.18f, 0.23f));
    palette.setColor(QPalette::Mid, QColor::fromRgbF(0.09f, 0.1f, 0.13f));
    palette.setColor(QPalette::Dark, QColor::fromRgbF(0.03f, 0.035f, 0.05f));
    palette.setColor(QPalette::Shadow, Qt::black);
    const QColor disabled = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.3f);
    // Setting a role without a group writes it for all groups, so the disabled colours must come
    // after the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Button, surface());
    return palette;
}

void LVTheme::applyToApplication() {
    // The factory returns null for a style it cannot create; the current style then stays, and
    // palette and font are still applied. The application takes ownership of the style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    QApplication::setPalette(palette());
    // Works on a copy that takes effect with setFont. LVTheme::font starts from the application
    // font, so later non-monospaced fonts inherit its other attributes.
    QFont base = QGuiApplication::font();
    useSystemFamily(base);
    setLogicalSize(base, 13.0);
    QApplication::setFont(base);
}

}  // namespace lumivane
