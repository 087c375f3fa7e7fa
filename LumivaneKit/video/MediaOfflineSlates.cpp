// Media-offline slate confirmation: red frames the scanner flagged are read, and a
// frame whose text names an offline slate is confirmed.

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/platform/ocr/RecognitionStop.h"
#include "LumivaneKit/platform/spell/UnicodeText.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane::VisionAIEngine {

namespace {

// Each selected frame yields exactly one finding: critical when a slate phrase is read in it,
// otherwise a warning based on the scanner's red flag alone. A stop request throws, so findings
// gathered up to then are discarded.
std::vector<QCIssue> readSlates(const std::vector<const SampledVideoFrame*>& selected, std::int64_t nominalFPS,
                                std::stop_token stop) {
    const ocr::RecognitionStopScope stopScope(stop);
    std::vector<QCIssue> issues;
    const std::string q = "\"";
    for (const SampledVideoFrame* frame : selected) {
        if (stop.stop_requested()) throw CancellationError();
        const ImageRef image = frame->cgImage.rgb();
        // A frame without an image is treated like one without text and still gets the warning.
        const auto lines = image ? recognizeText(*image, false) : std::vector<OCRLine>{};
        std::string joined;
        std::vector<std::string> lowerLines;
        for (const auto& line : lines) {
            lowerLines.push_back(unicode::toLower(line.text));
            // Lines are joined with spaces so that a phrase broken across lines can match: "MEDIA"
            // above "OFFLINE" becomes "media offline".
            if (!joined.empty()) joined += ' ';
            joined += lowerLines.back();
        }
        const std::string tc = Timecode::formatFrame(frame->frameIndex, nominalFPS, false);
        const std::string* phrase = nullptr;
        // The first phrase in list order wins. Phrases must be in lower case to match the lowered
        // text, and the list must outlive this loop because phrase points into it.
        for (const auto& p : mediaOfflineKeywords()) {
            if (joined.find(p) != std::string::npos) {
                phrase = &p;
                break;
            }
        }
        if (phrase) {
            std::optional<NormalizedBox> box;
            // lowerLines and lines share their indexes. When the phrase is split over several
            // lines no single line holds it, so the line with "offline" supplies the box; if
            // neither test matches, the finding has no box.
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (lowerLines[i].find(*phrase) != std::string::npos || lowerLines[i].find("offline") != std::string::npos) {
                    box = lines[i].box;
                    break;
                }
            }
            issues.emplace_back(Uuid::random(), QCCategory::mediaOffline, QCSeverity::critical,
                                "Red " + q + "Media Offline" + q + " Glitch Detected",
                                "Confirmed NLE offline slate (" + q + unicode::toUpper(*phrase) + q +
                                    ") baked into the export at " + tc + ".",
                                tc, frame->timeSeconds, frame->timeSeconds, frame->frameIndex, frame->frameIndex, 0.99, box,
                                "Relink missing source clip in DaVinci Resolve / Premiere Pro at " + tc + " and re-export.",
                                std::map<std::string, std::string>{});
        } else {
            issues.emplace_back(Uuid::random(), QCCategory::mediaOffline, QCSeverity::warning,
                                "Suspected Red Offline / Error Frame",
                                "Frame at " + tc + " is dominated by saturated Premiere/Resolve red error color.", tc,
                                frame->timeSeconds, frame->timeSeconds, frame->frameIndex, frame->frameIndex, 0.78,
                                std::nullopt,
                                "Inspect frame at " + tc +
                                    " to confirm it is an intentional graphic and not an unlinked Media Offline clip.",
                                std::map<std::string, std::string>{});
        }
    }
    return issues;
}

}  // namespace

std::vector<QCIssue> verifyMediaOfflineSlatesParallel(const std::vector<SampledVideoFrame>& candidates,
                                                      std::int64_t nominalFPS, std::stop_token stop) {
    // Holds pointers into candidates, which stay valid because the queue call below is
    // synchronous.
    std::vector<const SampledVideoFrame*> selected;
    // Far enough below zero for a candidate at time 0 to be taken.
    double lastSelected = -10.0;
    for (const auto& c : candidates) {
        // Thins out the candidates to at most one per second, measured from the last one taken:
        // times 0.0, 0.4, 1.2 and 2.0 select 0.0 and 1.2. This expects ascending times; a
        // candidate earlier than the last one taken is skipped.
        if (c.timeSeconds - lastSelected >= 1.0) {
            selected.push_back(&c);
            lastSelected = c.timeSeconds;
        }
    }
    if (selected.empty()) return {};
    // One work item on the OCR queue reads the selected frames one after another.
    return ocrQueue().sync([&] { return readSlates(selected, nominalFPS, stop); });
}

}  // namespace lumivane::VisionAIEngine
