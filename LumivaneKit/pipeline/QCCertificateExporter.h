#pragma once
// The branded, paginated PDF QC certificate of one scan report (US Letter pages).

#include <filesystem>
#include <string>

#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::QCCertificateExporter {

/// Draws the certificate of `report` and writes it to `destination`, replacing an existing
/// file. The destination's folder is created first (a failure there is thrown unchanged).
/// Throws LumivaneError "Lumivane.PDF" code 1 when the PDF cannot be created or written.
void exportPDF(const ScanReport& report, const std::string& agencyName, const std::string& operatorName,
               const std::filesystem::path& destination);

}  // namespace lumivane::QCCertificateExporter
