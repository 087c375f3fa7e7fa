/*
 * Selects the generator for a format, writes its text to disk, and holds the frame, rate and text
 * helpers for the generators. The text is complete before the destination folder is opened, so a
 * generator that throws touches no file.
 */
#include "LumivaneKit/pipeline/MarkerExporter.h"

#include <cmath>
#include <limits>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/platform/file/FolderHandle.h"

namespace lumivane::MarkerExporter {
namespace fs = std::filesystem;

namespace detail {

std::int64_t outFrame(const QCIssue& issue) {
    constexpr std::int64_t maxFrame = std::numeric_limits<std::int64_t>::max();
    // Frames 10 to 14 give 15; an end before the start, such as 10 and 3, gives 11, so a marker
    // spans at least one frame.
    const std::int64_t last = std::max(issue.frameIndex, issue.endFrameIndex);
    return last == maxFrame ? maxFrame : last + 1;
}

// The comparison is false for NaN, which therefore yields 1.0; std::max(frameRate, 1.0) would
// return the NaN.
double atLeastOneFPS(double frameRate) { return frameRate >= 1.0 ? frameRate : 1.0; }

std::int64_t nominalRate(double frameRate) { return Timecode::roundToInt64(atLeastOneFPS(frameRate)); }

const std::string& severityWord(QCSeverity severity) { return severity.rawValue(); }

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty pattern matches at every position, so the loop would never end.
    if (from.empty()) return text;
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        // Steps over the inserted text, so replacing "&" with "&amp;" does not match its own
        // result.
        position += to.size();
    }
    return text;
}

std::string withoutLineBreaks(const std::string& text) {
    return replaceAll(replaceAll(text, "\n", " "), "\r", " ");
}

}  // namespace detail

std::string generate(const ScanReport& report, MarkerExportFormat format) {
    switch (format) {
        case MarkerExportFormat::resolveCSV: return generateResolveCSV(report);
        case MarkerExportFormat::premiereEDL: return generateCMX3600EDL(report);
        case MarkerExportFormat::finalCutFCPXML: return generateFCPXML(report);
    }
    return {};
}

void exportTo(const ScanReport& report, MarkerExportFormat format, const fs::path& destination) {
    const std::string text = generate(report, format);
    // A bare file name has no parent path and is written to the current folder.
    platform::FolderHandle::open(destination.has_parent_path() ? destination.parent_path() : fs::path("."))
        .replaceFile(destination.filename().string(), [&](int fd) {
            platform::FolderHandle::writeAll(fd, text.data(), text.size(), destination);
        });
}

}  // namespace lumivane::MarkerExporter
