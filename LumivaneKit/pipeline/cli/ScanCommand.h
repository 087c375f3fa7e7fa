#pragma once
// The printed report of `--scan`.

#include <string>

#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::cli {

/// The report lines, each ended by a line feed: the file line, the verdict line and one
/// line per finding in report order.
std::string scanReportText(const ScanReport& report);

/// 2 when the report holds a critical finding, else 0.
int scanExitCode(const ScanReport& report);

}  // namespace lumivane::cli
