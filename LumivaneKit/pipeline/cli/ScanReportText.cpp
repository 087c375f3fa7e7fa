/*
 * Formats a finished scan report as plain text and derives the exit code from its critical count.
 * Both functions only read the report and print nothing themselves, which leaves output to the
 * caller.
 */
#include "LumivaneKit/pipeline/cli/ScanCommand.h"

#include <cstdio>

#include "LumivaneKit/model/TextFormat.h"

namespace lumivane::cli {

std::string scanReportText(const ScanReport& report) {
    // Loudness is rounded to one decimal, so -23.04 prints as -23.0.
    char loudness[64];
    std::snprintf(loudness, sizeof loudness, "%.1f", report.audioSummary.integratedLUFS);

    std::string text = "Lumivane Pre-Flight Report: " + report.mediaInfo.fileName + "\n";
    text += "Verdict: " + report.verdict().rawValue() + " | Issues: " + std::to_string(report.issues.size()) +
            " | Gamma: " + report.mediaInfo.colorMetadata.nclcTripletString() + " | LUFS: " + loudness + "\n";
    for (const QCIssue& issue : report.issues) {
        text += "  [" + asciiUppercased(issue.severity.rawValue()) + "] " + issue.timecode + " — " + issue.title + "\n";
    }
    return text;
}

int scanExitCode(const ScanReport& report) { return report.criticalCount() > 0 ? 2 : 0; }

}  // namespace lumivane::cli
