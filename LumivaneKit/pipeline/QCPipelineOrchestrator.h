#pragma once
// The one road every scan of a movie takes: probe, colour-tag finding, frame scanner and
// loudness analysis side by side, the vision stage, and the ordered report.

#include <filesystem>
#include <stop_token>

#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanProgress.h"
#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::QCPipelineOrchestrator {

/// Scans the movie at `url` with `config` and returns its report. Blocking; call it from a
/// worker thread. `onProgress` is called from several threads, one call at a time, with a
/// fraction that never goes down. Throws the first failing stage's error unchanged (video
/// before audio). A stop request, whenever it comes, ends the scan with CancellationError
/// once the frames being decoded at that moment are done (text recognition under way is
/// cut short), within a second or so; no report is made of a stopped scan.
ScanReport runFullScan(const std::filesystem::path& url, const ScanConfiguration& config,
                       const ProgressCallback& onProgress, std::stop_token stop = {});

}  // namespace lumivane::QCPipelineOrchestrator
