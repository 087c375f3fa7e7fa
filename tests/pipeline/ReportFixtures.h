#pragma once
// Small hand-built scan reports for the exporter tests.

#include <chrono>
#include <string>
#include <vector>

#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::test {

inline VideoMediaInfo sampleMedia(double fps = 25.0, std::string fileName = "Spot_v4.mov") {
    VideoMediaInfo media;
    media.url = "/projects/client/" + fileName;
    media.fileName = fileName;
    media.fileSizeBytes = 12'400'000;
    media.frameRate = fps;
    media.durationSeconds = 10.0;
    media.totalFrames = static_cast<std::int64_t>(10.0 * fps + 0.5);
    media.width = 1920;
    media.height = 1080;
    media.codecFourCC = "avc1";
    media.codecDisplayName = "H.264";
    media.videoBitrateMbps = 9.87;
    media.hasAudioTrack = true;
    media.audioChannels = 2;
    media.audioSampleRate = 48000;
    media.containerExtension = "mov";
    media.colorMetadata.hasColrAtom = true;
    media.colorMetadata.colrType = "nclc";
    media.colorMetadata.colorPrimaries = 1;
    media.colorMetadata.transferFunction = 1;
    media.colorMetadata.matrixCoefficients = 1;
    media.sha256Short = "9f2c4e1a7b3d";
    return media;
}

inline QCIssue sampleIssue(QCSeverity severity, std::int64_t frame, std::int64_t endFrame, std::string title,
                           QCCategory category = QCCategory::flashFrame, std::string detail = "Detail text.",
                           std::string fix = "Fix it.") {
    return QCIssue(Uuid::random(), category, severity, std::move(title), std::move(detail), "00:00:01:00",
                   static_cast<double>(frame) / 25.0, static_cast<double>(endFrame) / 25.0, frame, endFrame, 0.9,
                   std::nullopt, std::move(fix), {});
}

inline ScanReport sampleReport(VideoMediaInfo media, std::vector<QCIssue> issues,
                               AudioHealthSummary audio = AudioHealthSummary::empty()) {
    return ScanReport(Uuid::random(), std::chrono::system_clock::now(), 4.2, media.totalFrames, std::move(media),
                      std::move(audio), std::move(issues), {}, DeliveryPreset::youtube);
}

}  // namespace lumivane::test
