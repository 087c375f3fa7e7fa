#pragma once
// The branded, paginated PDF QC certificate of one scan report (US Letter pages).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::QCCertificateExporter {

/// Draws the certificate of `report` and writes it to `destination`, replacing an existing
/// file only once the new one is complete and flushed. The destination's folder is created
/// first (a failure there is thrown unchanged). Throws LumivaneError "Lumivane.PDF" code 1
/// when the file cannot be created, and the FileError of a write that fails (a full
/// disk); the destination is then left as it was.
void exportPDF(const ScanReport& report, const std::string& agencyName, const std::string& operatorName,
               const std::filesystem::path& destination);

/// Receives the PDF's bytes in order; returns false, or throws, when they could not be stored.
using ByteSink = std::function<bool(const unsigned char* data, std::size_t length)>;

/// Draws the same certificate and hands its bytes to `sink`, for callers that open the
/// file themselves (for example an exclusive temporary file that is renamed into place).
/// Throws LumivaneError "Lumivane.PDF" code 1 when the PDF cannot be created or the sink
/// refuses bytes, and whatever the sink throws; the bytes handed over until then are no
/// complete document.
void exportPDF(const ScanReport& report, const std::string& agencyName, const std::string& operatorName,
               const ByteSink& sink);

namespace detail {

/// A text that is wider than `maxWidth` split into two lines: the first holds as many
/// whole words as fit (the first word alone, cut by the drawing, when not even it fits),
/// the second the rest, which the drawing ends in "…" when it is still too wide. A text
/// that fits is the first line alone. `width` measures a line in the text's font.
std::pair<std::string, std::string> splitIntoTwoLines(std::string_view text, double maxWidth,
                                                      const std::function<double(std::string_view)>& width);

}  // namespace detail

}  // namespace lumivane::QCCertificateExporter
