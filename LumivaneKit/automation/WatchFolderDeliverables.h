#pragma once
// The files an unattended scan leaves beside the render: in the sub-folder "_Lumivane_QC"
// of the watched folder, "<base>_QC_Certificate.pdf" and, when the report has findings,
// "<base>_Resolve_Markers.csv" (base: the render's name without its last extension).
//
// The sub-folder is opened without following a link at its name, and each file is
// written to a new temporary file inside it and renamed over its name: a link planted at
// either name is replaced, never written through, and nothing else in the sub-folder is
// touched. A sub-folder that is a link or a file gets nothing written.
//
// Any thread; blocking. Never throws: every failure only leaves its file unwritten.

#include <filesystem>
#include <optional>
#include <string>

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

/// Writes the deliverables the switches ask for into `folder`'s QC sub-folder (created
/// when needed, only when at least one switch is on). The certificate carries the
/// agency and operator of `config`. Returns the certificate's location when it was
/// written, nothing otherwise.
std::optional<std::filesystem::path> write(const ScanReport& report, const std::filesystem::path& render,
                                           const std::filesystem::path& folder, const ScanConfiguration& config,
                                           Switches switches);

}  // namespace lumivane::WatchFolderDeliverables
