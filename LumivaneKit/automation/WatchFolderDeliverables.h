#pragma once
// The files an unattended scan leaves beside the render: in the sub-folder "_Lumivane_QC"
// of the watched folder, "<base>_QC_Certificate.pdf" and, when the report has findings,
// "<base>_Resolve_Markers.csv" (base: the render's name without its last extension,
// shortened where the whole name would be too long for the file system).
//
// The sub-folder is opened without following a link at its name, and each file is
// written to a new temporary file inside it and renamed over its name once complete and
// flushed: a link planted at either name is replaced, never written through, a write
// that fails (a full disk) leaves the name as it was, and nothing else in the sub-folder
// is touched. A sub-folder that is a link or a file gets nothing written.
//
// Any thread; blocking. Never throws: every failure leaves its file unwritten and is
// described in the outcome.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::WatchFolderDeliverables {

inline constexpr const char* subfolderName = "_Lumivane_QC";

struct Switches {
    bool certificate = true;
    bool resolveMarkers = true;
};

/// The render's name without its last extension ("Spot_v3.final.mov" -> "Spot_v3.final").
std::string baseName(const std::filesystem::path& render);

/// The name of a deliverable: `base` followed by `suffix`, shortened as fittedFileName
/// does when that would pass the longest file name, so that renders whose long names
/// differ only past the cut keep files of their own; the suffix stays whole.
std::string deliverableName(const std::string& base, const std::string& suffix);

struct Outcome {
    /// The certificate's location when it was written.
    std::optional<std::filesystem::path> certificate;
    /// One line for each deliverable the switches asked for that was not written: which
    /// and why ("Certificate not written: …").
    std::vector<std::string> problems;
};

/// Writes the deliverables the switches ask for into `folder`'s QC sub-folder (created
/// when needed, only when at least one switch is on). The certificate carries the
/// agency and operator of `config`.
Outcome write(const ScanReport& report, const std::filesystem::path& render, const std::filesystem::path& folder,
              const ScanConfiguration& config, Switches switches);

}  // namespace lumivane::WatchFolderDeliverables
