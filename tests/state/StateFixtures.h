/*
 * Builds complete findings and reports from a few arguments, so a test states only what it is
 * about. Findings go into a report as a list, and the report derives its media data from the movie
 * path and a shape. Identifiers are random and the report carries the current time, so two results
 * of the same call differ and are better compared by their fields.
 */
#pragma once
// Hand-built findings and reports for the view-model tests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::test {

// Lasts half a second, with frames counted at 25 per second and cut to whole numbers: a start of
// 2.0 ends at 2.5 and spans frames 50 to 62. The timecode text is the same for any start.
inline QCIssue finding(QCCategory category, double startSeconds, std::string title = "Finding",
                       QCSeverity severity = QCSeverity::warning, std::string detail = "Detail text.") {
    return QCIssue(Uuid::random(), category, severity, std::move(title), std::move(detail), "00:00:01:00",
                   startSeconds, startSeconds + 0.5, static_cast<std::int64_t>(startSeconds * 25),
                   static_cast<std::int64_t>((startSeconds + 0.5) * 25), 0.9, std::nullopt, "Fix it.", {});
}

struct ReportShape {
    double durationSeconds = 10.0;
    double frameRate = 25.0;
    std::int64_t width = 1920;
    std::int64_t height = 1080;
};

inline ColorMetadata tags(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix) {
    ColorMetadata metadata;
    metadata.hasColrAtom = true;
    metadata.colrType = "nclc";
    metadata.colorPrimaries = primaries;
    metadata.transferFunction = transfer;
    metadata.matrixCoefficients = matrix;
    return metadata;
}

inline ScanReport reportFor(const std::filesystem::path& movie, std::vector<QCIssue> issues = {},
                            ReportShape shape = {}) {
    VideoMediaInfo media;
    media.url = movie;
    media.fileName = movie.filename().string();
    media.durationSeconds = shape.durationSeconds;
    media.frameRate = shape.frameRate;
    // The fraction is dropped: 10 s at 25 gives 250 frames, at 29.97 it gives 299.
    media.totalFrames = static_cast<std::int64_t>(shape.durationSeconds * shape.frameRate);
    media.width = shape.width;
    media.height = shape.height;
    media.containerExtension = "mov";
    media.colorMetadata = tags(1, 1, 1);
    return ScanReport(Uuid::random(), std::chrono::system_clock::now(), 1.0, media.totalFrames, std::move(media),
                      AudioHealthSummary::empty(), std::move(issues), {}, DeliveryPreset::youtube);
}

}  // namespace lumivane::test
