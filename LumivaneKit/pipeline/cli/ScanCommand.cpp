#include <cstdio>
#include <exception>
#include <string>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/pipeline/cli/CommandLine.h"
#include "LumivaneKit/pipeline/cli/ScanCommand.h"

namespace lumivane::cli {

// Scans the movie with the default configuration (every check on, saved settings not
// read), prints the report lines and answers 2 when a critical finding exists.
int runScanCommand(const std::filesystem::path& movie) {
    try {
        const ScanReport report =
            QCPipelineOrchestrator::runFullScan(movie, ScanConfiguration(), [](const ScanProgress&) {});
        const std::string text = scanReportText(report);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return scanExitCode(report);
    } catch (const std::exception& error) {
        const std::string line = "Scan failed: " + describeError(error) + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
}

}  // namespace lumivane::cli
