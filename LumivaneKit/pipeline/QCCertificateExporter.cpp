/*
 * Draws a scan report as a PDF certificate and delivers the bytes to a file or to a caller's sink.
 * The path overload prepares the folder and the file replacement, then calls the sink overload,
 * which creates the canvas, lets a CertificateDrawer paint on it and closes it. The drawer places
 * everything by fixed page coordinates that grow upwards from the bottom edge, while the findings
 * use a cursor that grows downwards from the top. That cursor decides where pages break and
 * whether the operator line still fits.
 */
#include "LumivaneKit/pipeline/QCCertificateExporter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/platform/file/FolderHandle.h"
#include "LumivaneKit/platform/pdf/PdfCanvas.h"

namespace lumivane::QCCertificateExporter {
namespace fs = std::filesystem;
using pdf::Font;
using pdf::FontFamily;
using pdf::FontWeight;
using pdf::Rgb;
using pdf::TextAlign;

namespace {

// Points, 72 to the inch: 612 / 72 = 8.5 inches wide and 792 / 72 = 11 inches high. The
// coordinates further down are literal numbers worked out for this size, so changing it means
// moving them too.
constexpr double pageWidth = 612;
constexpr double pageHeight = 792;

constexpr Rgb white = Rgb::grey(1.0);
constexpr Rgb headerBand{0.06, 0.08, 0.12};
constexpr Rgb sectionHeading{0.15, 0.22, 0.35};
constexpr Rgb sectionRule = Rgb::grey(0.85);
constexpr Rgb cardFill = Rgb::grey(0.975);
constexpr Rgb cardOutline = Rgb::grey(0.88);
constexpr Rgb labelText = Rgb::grey(0.42);
constexpr Rgb valueText = Rgb::grey(0.10);
constexpr Rgb passFigure{0.08, 0.54, 0.27};
constexpr Rgb failFigure{0.80, 0.14, 0.14};
constexpr Rgb footerRule = Rgb::grey(0.86);

Rgb severityColour(QCSeverity severity) {
    switch (severity) {
        case QCSeverity::critical: return {0.90, 0.20, 0.20};
        case QCSeverity::warning: return {0.92, 0.56, 0.05};
        case QCSeverity::info: return {0.14, 0.55, 0.85};
        case QCSeverity::pass: return {0.13, 0.68, 0.35};
    }
    // Reached only by a value outside the four enumerators; it gets the same blue as info.
    return {0.14, 0.55, 0.85};
}


// Uses the root locale so that the result does not depend on the user's language: under Turkish
// rules "i" would become a dotted capital. The full Unicode mapping can lengthen a text, as "ß"
// becomes "SS".
std::string upperCased(const std::string& text) {
    std::string result;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

/// True when the text holds nothing but white space and line breaks.
bool isBlank(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // Steps by whole code points, so a character stored as two UTF-16 units is tested once and not
    // as two halves. An empty text never enters the loop and counts as blank.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        if (!u_isUWhiteSpace(unicode.char32At(i))) return false;
    }
    return true;
}

/// The scan time with a medium date style and a short time style, in the user's locale.
std::string scanDateText(Date date) {
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    // Without a formatter the date is left empty and the certificate is still drawn, its header
    // line ending after "Scanned".
    if (!formatter) return {};
    // ICU takes a date as a double holding milliseconds since the Unix epoch.
    const double millis =
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    icu::UnicodeString text;
    formatter->format(millis, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Paints one certificate. It keeps references to the canvas, the report and both names, so all
// four must outlive it, and the page number is never reset, so each document needs a new drawer.
class CertificateDrawer {
public:
    CertificateDrawer(pdf::PdfCanvas& canvas, const ScanReport& report, const std::string& agencyName,
                      const std::string& operatorName)
        : canvas_(canvas), report_(report), agencyName_(agencyName), operatorName_(operatorName) {}

    void draw() {
        // Later painting covers earlier painting, so the white background has to come first.
        canvas_.fillRect(0, 0, pageWidth, pageHeight, white);
        drawHeader();
        drawTechnicalSection();
        drawAudioSection();
        double cursor = drawFindings();
        // The operator line is dropped when the findings end too low. Six findings leave the
        // cursor at 688, so the line goes at 698; a continuation page filled with twelve ends at
        // 738 and gets no line. At the limit the text starts just under 728 points down, y = 64,
        // still above the footer rule at y = 38.
        if (!isBlank(operatorName_) && cursor < 718) {
            cursor += 10;
            text("QC Verified By: " + operatorName_, {9, FontWeight::semibold}, labelText, 40, pageHeight - cursor,
                 300);
        }
        drawFooter();
    }

private:
    double text(const std::string& line, Font font, Rgb colour, double x, double top, double maxWidth,
                TextAlign align = TextAlign::left, double boxWidth = 0) {
        return canvas_.drawTextLine(line, font, colour, x, top, maxWidth, align, boxWidth);
    }

    void heading(const std::string& title, double top, double ruleY) {
        text(title, {9, FontWeight::bold}, sectionHeading, 40, top, 532);
        canvas_.strokeLine(40, ruleY, 572, ruleY, sectionRule, 0.75);
    }

    // The point (x, y) is the lower left corner, and the card reaches up to y + h. The outline is
    // stroked after the fill so that the fill does not cover its inner half.
    void card(double x, double y, double w, double h) {
        canvas_.fillRoundedRect(x, y, w, h, 5, cardFill);
        canvas_.strokeRoundedRect(x, y, w, h, 5, cardOutline, 0.6);
    }

    void drawHeader() {
        const VideoMediaInfo& media = report_.mediaInfo;
        // The band ends exactly at the page's top edge: 696 + 96 = 792.
        canvas_.fillRect(0, 696, pageWidth, 96, headerBand);
        const std::string kicker = isBlank(agencyName_) ? "LUMIVANE QC CERTIFICATE" : upperCased(agencyName_);
        text(kicker, {9.5, FontWeight::bold}, {0.22, 0.74, 0.97}, 40, 774, 360);
        text("Video Delivery Pre-Flight Report", {20, FontWeight::bold}, white, 40, 758, 360);
        text("File: " + media.fileName + "  ·  Scanned " + scanDateText(report_.scannedAt), {9.5}, Rgb::grey(0.78),
             40, 728, 380);

        std::string badge;
        Rgb badgeFill;
        // The worst severity present decides the badge: 2 critical findings and 5 warnings give "✕
        // 2 CRITICAL", with the warnings not mentioned. Findings of severity info do not count
        // here, so a report with nothing worse still shows the pass badge.
        if (report_.criticalCount() >= 1) {
            badge = "✕ " + std::to_string(report_.criticalCount()) + " CRITICAL";
            badgeFill = {0.93, 0.27, 0.27};
        } else if (report_.warningCount() >= 1) {
            badge = "! " + std::to_string(report_.warningCount()) + " WARNINGS";
            badgeFill = {0.96, 0.62, 0.04};
        } else {
            badge = "✓ QC PASSED";
            badgeFill = {0.13, 0.77, 0.37};
        }
        canvas_.fillRoundedRect(426, 726, 146, 38, 8, badgeFill);
        text(badge, {12, FontWeight::bold}, white, 426, 752, 146, TextAlign::centred, 146);
    }

    void drawTechnicalSection() {
        const VideoMediaInfo& media = report_.mediaInfo;
        const ColorMetadata& colour = media.colorMetadata;
        heading("TECHNICAL SPECIFICATION & COLOR TAGS", 676, 662);
        card(40, 568, 258, 86);
        card(314, 568, 258, 86);

        // A scan time of zero would divide by zero, so the speed is then shown as 0.
        const double speedFPS =
            report_.scanDurationSeconds > 0 ? static_cast<double>(report_.framesAnalyzed) / report_.scanDurationSeconds
                                            : 0.0;
        const std::pair<std::string, std::string> left[] = {
            {"Filename", media.fileName},
            {"Resolution & Rate", media.resolutionLabel() + " @ " + formatText("%.3f", media.frameRate) + " fps" +
                                      (media.isVariableFrameRate ? " (VFR!)" : " (CFR)")},
            {"Codec & Bitrate", media.codecDisplayName + " (" + media.codecFourCC + ") · " +
                                    formatText("%.1f Mbps", media.videoBitrateMbps)},
            {"Duration & Size", Timecode::formatSeconds(media.durationSeconds, media.frameRate, false) + " · " +
                                    media.formattedFileSize()},
        };
        const std::pair<std::string, std::string> right[] = {
            {"Delivery Preset", report_.preset.rawValue() + " (" + report_.preset.shortSpec() + ")"},
            {"NCLC Color Tag", colour.nclcTripletString() + " (" + colour.colrType.value_or("none") + ")"},
            {"Mac Gamma Status", colour.gammaStatus().rawValue()},
            {"Scan Speed", formatText("%.1fs (%.0f fps on Apple Silicon)", report_.scanDurationSeconds, speedFPS)},
        };
        // The label and value columns must fit their card. On the left, labels run from 50 to 136
        // and values from 138 to 288, inside a card that ends at 298; the right card has the same
        // spacing, moved by 274.
        technicalRows(left, 50, 138);
        technicalRows(right, 324, 412);
    }

    /// The four rows of one technical card. A value wider than its column goes on over a
    /// second line, closer set than the rows, rather than being cut, and the rows below it
    /// move down as far as they must to stay clear of it. The card has room under its
    /// fourth row for one such line, so a second long value in the same card ends in "…".
    void technicalRows(const std::pair<std::string, std::string> (&rows)[4], double labelX, double valueX) {
        constexpr Font labelFont{8.5, FontWeight::semibold};
        constexpr Font valueFont{8.5, FontWeight::medium};
        constexpr double valueWidth = 150;
        constexpr double secondLineStep = 9.5;
        constexpr double rowsBelowShift = 6;
        // Stays 0 until a value takes a second line, then holds 6 for the rows that follow. It
        // also marks that the card's one spare line has been used.
        double shift = 0;
        for (int i = 0; i < 4; ++i) {
            // Rows start 18 points apart: 644, 626, 608 and 590. If the first value wraps, its
            // second line starts at 634.5 and the next row at 620 instead of 626.
            const double top = pageHeight - (148 + 18 * i) - shift;
            text(rows[i].first, labelFont, labelText, labelX, top, 86);
            // Only the first value that is too wide is split. After that the whole text is passed
            // as the first line and cut to the column when drawn.
            auto [first, second] = shift == 0 ? twoLines(rows[i].second, valueFont, valueWidth)
                                              : std::pair<std::string, std::string>{rows[i].second, ""};
            text(first, valueFont, valueText, valueX, top, valueWidth);
            if (!second.empty()) {
                text(second, valueFont, valueText, valueX, top - secondLineStep, valueWidth);
                shift = rowsBelowShift;
            }
        }
    }

    // Measures with the canvas that will draw the text. Callers must pass the same font and width
    // they draw with, or the chosen break will not match the page.
    std::pair<std::string, std::string> twoLines(const std::string& line, Font font, double maxWidth) {
        return detail::splitIntoTwoLines(line, maxWidth, [&](std::string_view part) {
            return canvas_.measureTextLine(part, font, 1e9);
        });
    }

    void drawAudioSection() {
        const AudioHealthSummary& audio = report_.audioSummary;
        const DeliveryPreset preset = report_.preset;
        heading("AUDIO HEALTH (ITU-R BS.1770-4 / EBU R128)", 550, 536);

        struct Figure {
            const char* label;
            std::string value;
            bool passes;
        };
        Figure figures[4];
        if (audio.hasAudio) {
            // Comparisons with a value that is not a number are false, so such a figure fails.
            figures[0] = {"Integrated Loudness", formatText("%.1f LUFS", audio.integratedLUFS),
                          std::fabs(audio.integratedLUFS - preset.targetLUFS()) <= preset.toleranceLU()};
            figures[1] = {"True Peak Max", formatText("%.2f dBTP", audio.truePeakdBTP),
                          audio.truePeakdBTP <= preset.maxTruePeakdBTP()};
            // The loudness range has no limit to meet and is shown as passing whatever its value.
            figures[2] = {"Loudness Range", formatText("%.1f LU", audio.loudnessRangeLU), true};
            // The unrounded value is compared, and the limit itself passes: -0.25 passes, while
            // -0.254 fails although it is also printed as -0.25.
            figures[3] = {"Stereo Phase (Min)", formatText("%+.2f", audio.minPhaseCorrelation),
                          audio.minPhaseCorrelation >= -0.25};
        } else {
            // A movie without audio has nothing to fail, so all four figures take the pass colour.
            figures[0] = {"Integrated Loudness", "No Audio", true};
            figures[1] = {"True Peak Max", "—", true};
            figures[2] = {"Loudness Range", "—", true};
            figures[3] = {"Stereo Phase (Min)", "—", true};
        }
        for (int i = 0; i < 4; ++i) {
            // Four cards of 125.5 with gaps of 10 fill the 532 points between the margins: the
            // last starts at 446.5 and ends at 572. The text width of 109.5 is the card less 8 on
            // each side.
            const double x = 40 + 135.5 * i;
            card(x, 480, 125.5, 48);
            text(figures[i].label, {8, FontWeight::semibold}, labelText, x + 8, 520, 109.5);
            text(figures[i].value, {13, FontWeight::bold, FontFamily::monospacedDigit},
                 figures[i].passes ? passFigure : failFigure, x + 8, 505, 109.5);
        }
    }

    /// Draws the findings, breaking pages as needed; returns the layout cursor (measured
    /// downwards from the page's top edge) below the last one.
    double drawFindings() {
        const auto& issues = report_.issues;
        heading("PRE-FLIGHT FINDINGS (" + std::to_string(issues.size()) + " TOTAL)", 462, 448);
        if (issues.empty()) {
            canvas_.fillRoundedRect(40, 396, 532, 44, 6, {0.92, 0.99, 0.94});
            text("✓ Zero technical, loudness, watermark, typo, or duplicate B-roll defects detected. Master is "
                 "cleared for client delivery.",
                 {9.5, FontWeight::semibold}, {0.08, 0.45, 0.22}, 52, 425, 508);
            // The box's lower edge at y = 396 is also 396 points down from the top, so this cursor
            // leaves 16 points below it.
            return 412;
        }
        // 792 - 352 = 440 puts the top of the first card 8 points below the heading's rule; the 66
        // used on later pages does the same under the rule at 734.
        double cursor = 352;
        for (const QCIssue& issue : issues) {
            // Tested before a card is drawn, so no empty page follows the last finding. The first
            // page takes six cards, at 352 to 632, since the next would start at 688; later pages
            // take twelve, at 66 to 682. A card starting at 684 would end at y = 58, clear of the
            // footer.
            if (cursor > 684) {
                // The footer prints the current page number, so it must be drawn before the page
                // is ended and the number raised. The last page gets its footer from draw().
                drawFooter();
                canvas_.endPage();
                ++page_;
                canvas_.fillRect(0, 0, pageWidth, pageHeight, white);
                heading("PRE-FLIGHT FINDINGS (CONTINUED)", 748, 734);
                cursor = 66;
            }
            const double y = pageHeight - cursor - 50;
            const Rgb colour = severityColour(issue.severity);
            card(40, y, 532, 50);
            // Drawn after the card so that the severity strip lies over its left edge.
            canvas_.fillRect(40, y, 4, 50, colour);
            text(issue.timecode, {9.5, FontWeight::bold, FontFamily::monospaced}, colour, 52, pageHeight - (cursor + 9),
                 80);
            text(upperCased(issue.category.rawValue()), {7.5, FontWeight::semibold}, labelText, 52,
                 pageHeight - (cursor + 26), 84);
            text(issue.title, {10, FontWeight::bold}, valueText, 140, pageHeight - (cursor + 8), 422);
            // The detail takes the two lines the card has room for before it is cut.
            const auto [detailFirst, detailSecond] = twoLines(issue.detail, {8.5}, 422);
            text(detailFirst, {8.5}, Rgb::grey(0.28), 140, pageHeight - (cursor + 25), 422);
            if (!detailSecond.empty()) {
                text(detailSecond, {8.5}, Rgb::grey(0.28), 140, pageHeight - (cursor + 35), 422);
            }
            // 50 points of card and a gap of 6.
            cursor += 56;
        }
        return cursor;
    }

    void drawFooter() {
        canvas_.strokeLine(40, 38, 572, 38, footerRule, 0.5);
        const std::string studio = agencyName_.empty() ? "Ostrel Software" : agencyName_;
        text("Generated by Lumivane Pre-Flight QC · " + studio, {8.5}, labelText, 40, 30, 330);
        text("SHA-256: " + report_.mediaInfo.sha256Short + " · Page " + std::to_string(page_),
             {8.5, FontWeight::regular, FontFamily::monospaced}, labelText, 372, 30, 200, TextAlign::right, 200);
    }

    pdf::PdfCanvas& canvas_;
    const ScanReport& report_;
    const std::string& agencyName_;
    const std::string& operatorName_;
    int page_ = 1;
};

[[noreturn]] void throwPdfError(const fs::path& destination) {
    throw LumivaneError("Lumivane.PDF", 1, "Could not initialize PDF context at " + destination.string() + ".");
}

}  // namespace

namespace detail {

std::pair<std::string, std::string> splitIntoTwoLines(std::string_view text, double maxWidth,
                                                      const std::function<double(std::string_view)>& width) {
    if (width(text) <= maxWidth) return {std::string(text), {}};
    // The last break between words after which the first line still fits; the first
    // word alone when none does.
    std::size_t end = text.find(' ');
    // A single long word has no place to break; it is returned whole and left for the drawing to
    // cut.
    if (end == std::string_view::npos) return {std::string(text), {}};
    // Tries longer and longer prefixes and stops at the first that is too wide. With one unit per
    // character and a limit of 10, "alpha beta gamma" first breaks after "alpha", moves on to
    // "alpha beta" at exactly 10, and leaves "gamma" for the second line.
    for (std::size_t next = text.find(' ', end + 1); next != std::string_view::npos; next = text.find(' ', next + 1)) {
        if (width(text.substr(0, next)) > maxWidth) break;
        end = next;
    }
    // The blanks around the break belong to neither line, so the second starts with a word. If
    // only blanks follow the break, it is empty and callers draw one line.
    std::size_t rest = end;
    while (rest < text.size() && text[rest] == ' ') ++rest;
    while (end > 0 && text[end - 1] == ' ') --end;  // a break inside a run of blanks
    return {std::string(text.substr(0, end)), std::string(text.substr(rest))};
}

}  // namespace detail

void exportPDF(const ScanReport& report, const std::string& agencyName, const std::string& operatorName,
               const fs::path& destination) {
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path());
    // The document goes into a new temporary file beside the destination and is renamed
    // over it only once every byte is written and flushed: a full disk or any other
    // failure leaves the destination as it was, never a truncated document.
    platform::FolderHandle folder;
    try {
        // A bare file name has an empty parent path, so the current folder is opened instead.
        folder = platform::FolderHandle::open(destination.has_parent_path() ? destination.parent_path() : ".");
    } catch (const platform::FileError&) {
        throwPdfError(destination);
    }
    std::error_code ignored;
    // A path that ends in a separator or names an existing folder cannot become a file. The error
    // code overload keeps a failed lookup from throwing; it then counts as not being a folder.
    if (!destination.has_filename() || fs::is_directory(destination, ignored)) throwPdfError(destination);
    // Tells two failures apart: a FileError before the callback runs means that no file could be
    // made and becomes a LumivaneError, while one raised after that is passed on as it is.
    bool opened = false;
    try {
        folder.replaceFile(destination.filename().string(), [&](int fd) {
            opened = true;
            exportPDF(report, agencyName, operatorName, [&](const unsigned char* data, std::size_t length) {
                // A failed write leaves by exception, so the sink has no case in which it returns
                // false.
                platform::FolderHandle::writeAll(fd, data, length, destination);
                return true;
            });
        });
    } catch (const platform::FileError&) {
        if (!opened) throwPdfError(destination);  // the file itself could not be made
        throw;
    }
}

void exportPDF(const ScanReport& report, const std::string& agencyName, const std::string& operatorName,
               const ByteSink& sink) {
    std::unique_ptr<pdf::PdfCanvas> canvas = pdf::PdfCanvas::createForStream(sink, pageWidth, pageHeight);
    if (!canvas) throw LumivaneError("Lumivane.PDF", 1, "Could not initialize PDF context for the output stream.");
    CertificateDrawer(*canvas, report, agencyName, operatorName).draw();
    // The document is complete only after a successful close, so this result must be checked even
    // when all the drawing went through.
    if (!canvas->close()) throw LumivaneError("Lumivane.PDF", 1, "Could not write the PDF to the output stream.");
}

}  // namespace lumivane::QCCertificateExporter
