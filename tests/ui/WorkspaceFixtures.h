/*
 * Builds findings and scan reports from a few chosen values and fills in the rest, so a test
 * states only what it checks. findingAt() sets up a FindingSpec and passes it to makeFinding(),
 * which derives the timecode and frame numbers from the times in seconds. workspaceReport() puts
 * such findings beside media facts taken from a MovieShape and tags the colour through nclc(). The
 * functions are inline so that several test sources can include them.
 */
#pragma once
// Hand-built findings and reports for the workspace tests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/model/ScanReport.h"
#include "LumivaneKit/model/Timecode.h"

namespace lumivane::test {

/// The parts of a finding a workspace test cares about; the rest take plain values.
struct FindingSpec {
    QCCategory category = QCCategory::flashFrame;
    QCSeverity severity = QCSeverity::warning;
    double start = 1.0;
    std::optional<double> end;  // none: the start
    std::optional<NormalizedBox> box;
    std::string title = "Finding";
    std::string detail = "Detail text.";
    std::string suggestedFix;
    std::map<std::string, std::string> metadata;
};

// Pass the frame rate of the report the finding goes into if frame numbers matter; both default to
// 25.
inline QCIssue makeFinding(FindingSpec spec, double fps = 25.0) {
    // Without an end the finding has no length, and its first and last frame are the same.
    const double end = spec.end.value_or(spec.start);
    return QCIssue(Uuid::random(), spec.category, spec.severity, std::move(spec.title), std::move(spec.detail),
                   Timecode::formatSeconds(spec.start, fps), spec.start, end, Timecode::frameIndex(spec.start, fps),
                   Timecode::frameIndex(end, fps), 0.9, spec.box, std::move(spec.suggestedFix),
                   std::move(spec.metadata));
}

inline QCIssue findingAt(double start, QCSeverity severity = QCSeverity::warning,
                         QCCategory category = QCCategory::flashFrame) {
    FindingSpec spec;
    spec.start = start;
    spec.severity = severity;
    spec.category = category;
    return makeFinding(spec);
}

struct MovieShape {
    double durationSeconds = 10.0;
    double frameRate = 25.0;
    std::int64_t width = 1920;
    std::int64_t height = 1080;
};

inline ColorMetadata nclc(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix) {
    ColorMetadata tags;
    tags.hasColrAtom = true;
    tags.colrType = "nclc";
    tags.colorPrimaries = primaries;
    tags.transferFunction = transfer;
    tags.matrixCoefficients = matrix;
    return tags;
}

// Each call makes a new id and takes the current time, so two reports from equal arguments still
// differ.
inline ScanReport workspaceReport(const std::filesystem::path& movie, std::vector<QCIssue> issues = {},
                                  MovieShape shape = {}) {
    VideoMediaInfo media;
    media.url = movie;
    media.fileName = movie.filename().string();
    media.fileSizeBytes = 12'345'678;
    media.durationSeconds = shape.durationSeconds;
    media.frameRate = shape.frameRate;
    // The cast drops the fraction: 10 s at 25 fps give 250 frames, 10 s at 29.97 fps give 299.
    media.totalFrames = static_cast<std::int64_t>(shape.durationSeconds * shape.frameRate);
    media.width = shape.width;
    media.height = shape.height;
    media.codecFourCC = "avc1";
    media.codecDisplayName = "H.264";
    media.containerExtension = "mov";
    media.colorMetadata = nclc(1, 1, 1);
    return ScanReport(Uuid::random(), std::chrono::system_clock::now(), 1.0, media.totalFrames, std::move(media),
                      AudioHealthSummary::empty(), std::move(issues), {}, DeliveryPreset::youtube);
}

}  // namespace lumivane::test
