#pragma once
// Turns a scan report into timeline-marker files for editing systems: a DaVinci Resolve
// marker list (CSV), a CMX3600 edit decision list with Resolve marker comments, and a
// Final Cut Pro XML 1.10 project holding one clip with one marker per finding.
//
// The generators are pure functions of the report. Every time is recomputed from the
// findings' frame indexes and the movie's frame rate.

#include <cstdint>
#include <filesystem>
#include <string>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/pipeline/MarkerExportFormat.h"

namespace lumivane::MarkerExporter {

/// Header row plus one row per finding, every row ended by CR LF.
std::string generateResolveCSV(const ScanReport& report);

/// Title and FCM lines, then five lines per finding; lines joined by CR LF.
std::string generateCMX3600EDL(const ScanReport& report);

/// An FCPXML 1.10 document; lines joined by LF, one more LF at the end.
std::string generateFCPXML(const ScanReport& report);

/// The text of `format` for the report.
std::string generate(const ScanReport& report, MarkerExportFormat format);

/// Writes the text of `format` to `destination` (used unchanged) in UTF-8, atomically:
/// written beside it and flushed first, then moved into place, replacing an existing
/// file. Throws the FileError of the step that failed (a full disk, a missing folder);
/// the destination is then left as it was.
void exportTo(const ScanReport& report, MarkerExportFormat format, const std::filesystem::path& destination);

namespace detail {

/// The frame a marker ends on: max(in + 1, end + 1), saturating.
std::int64_t outFrame(const QCIssue& issue);
/// The nominal whole rate of a movie: max(frameRate, 1) rounded, halves away from zero.
std::int64_t nominalRate(double frameRate);
/// max(frameRate, 1); a rate that is not a number counts as 1.
double atLeastOneFPS(double frameRate);
/// "Critical", "Warning", "Info", "Pass".
const std::string& severityWord(QCSeverity severity);
/// Every occurrence of `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);
/// The text with every line feed and carriage return turned into a space.
std::string withoutLineBreaks(const std::string& text);

}  // namespace detail
}  // namespace lumivane::MarkerExporter
