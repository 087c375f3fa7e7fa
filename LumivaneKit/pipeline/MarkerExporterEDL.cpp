// CMX3600 edit decision list with one event per finding and Resolve marker comments.

#include <vector>

#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/pipeline/MarkerExporter.h"

namespace lumivane::MarkerExporter {
namespace {

// Titles and details go into "|"-separated marker comments, so a "|" of their own becomes "/".
std::string cleanText(const std::string& text) { return detail::replaceAll(detail::withoutLineBreaks(text), "|", "/"); }

// Pads to at least three digits: 7 becomes "007", while 1000 keeps all four.
std::string eventNumber(std::int64_t number) { return formatText("%03lld", static_cast<long long>(number)); }

}  // namespace

// Event numbers start at 1 and follow the order of the report's findings.
std::string generateCMX3600EDL(const ScanReport& report) {
    const VideoMediaInfo& media = report.mediaInfo;
    const std::int64_t rate = detail::nominalRate(media.frameRate);
    // Decided from the unrounded rate, because 29.97 and 30 share the nominal rate 30. The one
    // flag drives both the FCM line and the timecodes, so they agree.
    const bool dropFrame = Timecode::isDropFrameRate(detail::atLeastOneFPS(media.frameRate));
    auto timecode = [rate, dropFrame](std::int64_t frame) { return Timecode::formatFrame(frame, rate, dropFrame); };
    // Keeps any "|", since the name stands only in lines that are not split into fields; a line
    // break would start a false line.
    const std::string clipName = detail::withoutLineBreaks(media.fileName);

    std::vector<std::string> lines;
    lines.push_back("TITLE: LUMIVANE QC - " + clipName);
    lines.push_back(std::string("FCM: ") + (dropFrame ? "DROP FRAME" : "NON-DROP FRAME"));
    lines.emplace_back();

    std::int64_t number = 0;
    for (const QCIssue& issue : report.issues) {
        ++number;
        const std::string in = timecode(issue.frameIndex);
        const std::string out = timecode(detail::outFrame(issue));
        const std::string& colour = issue.severity.resolveMarkerColor();
        const std::string title = cleanText(issue.title);
        // Source and record times are the same pair, so each event sits at its own place in the
        // movie.
        lines.push_back(eventNumber(number) + "  001      V     C        " + in + " " + out + " " + in + " " + out);
        lines.push_back("* FROM CLIP NAME: " + clipName);
        // The colour is upper case here but keeps its own spelling in the |C: field below.
        lines.push_back("* LOC: " + in + " " + asciiUppercased(colour) + "    [Lumivane] " + title + " - " +
                        cleanText(issue.detail));
        lines.push_back(" |C:ResolveColor" + colour + " |M:" + title + " |D:" + std::to_string(issue.durationFrames()));
        // Separates the events. After the last one, the join below leaves the text ending in CR
        // LF.
        lines.emplace_back();
    }

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace lumivane::MarkerExporter
