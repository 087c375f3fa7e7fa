/*
 * Turns a movie's colour metadata into at most one finding, whose severity and title follow from
 * its gamma status.
 */
#include "LumivaneKit/pipeline/QCPipelineStages.h"

namespace lumivane::QCPipelineOrchestrator {

std::optional<QCIssue> colorTagFinding(const ColorMetadata& metadata) {
    std::optional<QCSeverity> severity;
    std::string title;
    switch (metadata.gammaStatus()) {
        case GammaHealthStatus::macGammaShiftRisk:
            severity = QCSeverity::critical;
            title = "Mac QuickTime Gamma Shift Risk (" + metadata.nclcTripletString() + ")";
            break;
        case GammaHealthStatus::missingColorTags:
            severity = QCSeverity::warning;
            title = "Missing QuickTime NCLC Color Tags";
            break;
        case GammaHealthStatus::matchedQuickTime:
        // These two cases return early, which is why the severity can be read below without a
        // check. A new status must either set one or return here.
        case GammaHealthStatus::hdrWorkflow: return std::nullopt;
    }
    // The finding concerns the container's tags and not a moment in the movie, so its timecode is
    // zero.
    return QCIssue(Uuid::random(), QCCategory::gammaShift, *severity, std::move(title), metadata.humanExplanation(),
                   "00:00:00:00", 0.0, 0.0, 0, 0, 1.0, std::nullopt,
                   "Click 'Fix Mac Gamma (Lossless)' to rewrite the container colr/nclc/gama atoms in 0.1s with zero "
                   "re-encoding.",
                   {});
}

}  // namespace lumivane::QCPipelineOrchestrator
