// DaVinci Resolve marker list: one comma-separated row per finding, CR LF line ends.

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/pipeline/MarkerExporter.h"

namespace lumivane::MarkerExporter {
namespace {

// Makes one CSV field: line breaks go first, so a finding stays on one row, then inner quotes are
// doubled and the whole is wrapped in quotes. A title of say "hi" comes out as "say ""hi""".
std::string quoted(const std::string& field) {
    return "\"" + detail::replaceAll(detail::withoutLineBreaks(field), "\"", "\"\"") + "\"";
}

}  // namespace

std::string generateResolveCSV(const ScanReport& report) {
    const std::int64_t rate = detail::nominalRate(report.mediaInfo.frameRate);
    auto timecode = [rate](std::int64_t frame) { return Timecode::formatFrame(frame, rate, false); };

    std::string text = "#,Record In,Record Out,Duration,Color,Name,Notes,Category,Severity\r\n";
    std::int64_t number = 0;
    for (const QCIssue& issue : report.issues) {
        ++number;
        const std::string& category = issue.category.rawValue();
        // Number, timecodes, colour and severity word are written without quoted(), so none of
        // them may contain a comma or a quote; the free text below goes through it. The column
        // order must match the header row above.
        text += std::to_string(number);
        text += ',' + timecode(issue.frameIndex);
        text += ',' + timecode(detail::outFrame(issue));
        text += ',' + timecode(issue.durationFrames());
        text += ',' + issue.severity.resolveMarkerColor();
        text += ',' + quoted("[" + category + "] " + issue.title);
        text += ',' + quoted(issue.detail + " Fix: " + issue.suggestedFix);
        text += ',' + quoted(category);
        text += ',' + detail::severityWord(issue.severity);
        text += "\r\n";
    }
    return text;
}

}  // namespace lumivane::MarkerExporter
