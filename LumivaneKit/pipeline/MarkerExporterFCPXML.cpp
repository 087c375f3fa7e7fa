// Final Cut Pro XML 1.10: one project with one clip of the movie and one marker per finding.

#include <algorithm>
#include <utility>
#include <vector>

#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/pipeline/MarkerExporter.h"

namespace lumivane::MarkerExporter {
namespace {

// The ampersand must go first: done later, it would turn the "&lt;" made from "<" into "&amp;lt;".
std::string escaped(const std::string& text) {
    std::string result = detail::replaceAll(text, "&", "&amp;");
    result = detail::replaceAll(std::move(result), "<", "&lt;");
    result = detail::replaceAll(std::move(result), ">", "&gt;");
    result = detail::replaceAll(std::move(result), "\"", "&quot;");
    return detail::replaceAll(std::move(result), "'", "&apos;");
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Collects indented lines in one buffer. Nesting is not checked, so the caller must pair each
// open() with a close() of the same name and depth.
class XmlLines {
public:
    void open(int depth, const std::string& name, const Attributes& attributes) {
        add(depth, "<" + name + attributeText(attributes) + ">");
    }
    void empty(int depth, const std::string& name, const Attributes& attributes) {
        add(depth, "<" + name + attributeText(attributes) + "/>");
    }
    void close(int depth, const std::string& name) { add(depth, "</" + name + ">"); }
    void add(int depth, const std::string& line) {
        text_.append(static_cast<std::size_t>(depth) * 2, ' ');
        text_ += line;
        text_ += '\n';
    }
    // Moves the buffer out, so call it once, as the last step.
    std::string take() { return std::move(text_); }

private:
    // Values arrive already escaped where they hold outside text.
    static std::string attributeText(const Attributes& attributes) {
        std::string text;
        for (const auto& [name, value] : attributes) text += " " + name + "=\"" + value + "\"";
        return text;
    }
    std::string text_;
};

}  // namespace

// Declares the format as "r1" and the movie as "r2", then builds the timeline that refers to both
// by those ids; renaming one means changing its references too. A report without findings still
// gives a complete document, with a clip that holds no markers.
std::string generateFCPXML(const ScanReport& report) {
    const VideoMediaInfo& media = report.mediaInfo;
    // Kept unrounded, so fractional rates reach the time helpers as they are; only the format name
    // uses the rounded rate.
    const double rate = detail::atLeastOneFPS(media.frameRate);
    const Timecode::RationalDuration frame = Timecode::rationalFrameDuration(rate);
    const std::string frameDuration =
        std::to_string(frame.numerator) + "/" + std::to_string(frame.denominator) + "s";
    auto time = [rate](std::int64_t frameNumber) { return Timecode::fcpxmlTime(frameNumber, rate); };
    // At least one frame, so a movie with a zero frame count does not get an empty clip.
    const std::string mediaDuration = time(std::max<std::int64_t>(media.totalFrames, 1));
    // Escaped once here and reused below; escaping it again at a use would spoil names that hold
    // "&".
    const std::string clipName = escaped(media.url.stem().string());
    const std::string source = escaped(fileURLString(media.url));
    // A height of 1080 at 23.976 gives "FFVideoFormat1080p24".
    const std::string formatName =
        "FFVideoFormat" + std::to_string(media.height) + "p" + std::to_string(Timecode::roundToInt64(rate));
    const std::string tcFormat = Timecode::isDropFrameRate(rate) ? "DF" : "NDF";

    XmlLines xml;
    xml.add(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    xml.add(0, "<!DOCTYPE fcpxml>");
    xml.add(0, "<fcpxml version=\"1.10\">");
    xml.open(1, "resources", {});
    xml.empty(2, "format",
              {{"id", "r1"},
               {"name", formatName},
               {"frameDuration", frameDuration},
               {"width", std::to_string(media.width)},
               {"height", std::to_string(media.height)}});
    // A named list, not an inline one, because the audio attributes depend on the movie.
    Attributes asset{{"id", "r2"}, {"name", clipName}, {"start", "0s"}, {"duration", mediaDuration}, {"hasVideo", "1"}};
    if (media.hasAudioTrack) {
        const std::int64_t sampleRate =
            media.audioSampleRate > 0 ? static_cast<std::int64_t>(std::min(media.audioSampleRate, 9.0e18)) : 48000;
        asset.emplace_back("hasAudio", "1");
        asset.emplace_back("audioSources", "1");
        // A movie flagged as having audio but reporting no channels is written with one.
        asset.emplace_back("audioChannels", std::to_string(std::max<std::int64_t>(media.audioChannels, 1)));
        asset.emplace_back("audioRate", std::to_string(sampleRate));
    } else {
        asset.emplace_back("hasAudio", "0");
    }
    asset.emplace_back("format", "r1");
    xml.open(2, "asset", asset);
    xml.empty(3, "media-rep", {{"kind", "original-media"}, {"src", source}});
    xml.close(2, "asset");
    xml.close(1, "resources");
    xml.open(1, "library", {});
    xml.open(2, "event", {{"name", "Lumivane QC"}});
    xml.open(3, "project", {{"name", clipName + " - QC Markers"}});
    xml.open(4, "sequence", {{"format", "r1"}, {"duration", mediaDuration}, {"tcStart", "0s"}, {"tcFormat", tcFormat}});
    xml.open(5, "spine", {});
    // Offset and start are both zero, so a frame index of the movie can serve directly as a
    // marker's start.
    xml.open(6, "asset-clip",
             {{"ref", "r2"}, {"offset", "0s"}, {"name", clipName}, {"duration", mediaDuration}, {"start", "0s"}});
    for (const QCIssue& issue : report.issues) {
        Attributes marker{
            {"start", time(issue.frameIndex)},
            {"duration", time(issue.durationFrames())},
            {"value", escaped("[" + asciiUppercased(detail::severityWord(issue.severity)) + "] " + issue.title)},
        };
        // A critical finding becomes a to-do marker: FCPXML writes those as markers whose
        // completed flag is 0 (a marker without the flag is a plain one).
        if (issue.severity == QCSeverity::critical) marker.emplace_back("completed", "0");
        // Added after the optional flag, so "note" comes last in both kinds of marker.
        marker.emplace_back("note", escaped(issue.detail + " | Fix: " + issue.suggestedFix));
        xml.empty(7, "marker", marker);
    }
    // The closing tags mirror the opening ones in reverse, from depth 6 to 1; a level added above
    // needs its close here.
    xml.close(6, "asset-clip");
    xml.close(5, "spine");
    xml.close(4, "sequence");
    xml.close(3, "project");
    xml.close(2, "event");
    xml.close(1, "library");
    xml.add(0, "</fcpxml>");
    return xml.take();
}

}  // namespace lumivane::MarkerExporter
