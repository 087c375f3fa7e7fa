/*
 * Finds shots that appear twice among the sampled frames. Frames pass a brightness filter, get
 * their prints on the feature-print queue and are split into shots by comparing neighbouring
 * prints; then shots are compared pairwise for their closest two frames. Items point into the
 * caller's frames and shots point into the items, so neither vector may change until the findings
 * are built. Each finding marks the later use and carries the first use's timecode and seconds as
 * metadata, which the findings rail needs for its jump buttons.
 */
#include "LumivaneKit/video/DuplicateBRollDetector.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/video/FeaturePrint.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane::VisionAIEngine {
namespace {

// Lies between the largest in-shot step of the calibration figures (0.40, the teal shot) and the
// smallest distance between unrelated shots (0.62). Lowering it splits moving shots; raising it
// merges different ones.
constexpr float kShotCutDistance = 0.45f;

struct FeaturePrintItem {
    // Position in the caller's vector, not the frame number of the video.
    std::int64_t index;
    const SampledVideoFrame* frame;
    FeaturePrint fp;
};

struct Shot {
    std::int64_t number;
    // Holds at least one item, because a shot is created only when an item is about to be added;
    // the pair search relies on this for front() and back().
    std::vector<const FeaturePrintItem*> items;
};

/// "%.3f" without the locale's say in the decimal separator.
std::string threeDecimals(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    // A value too long for the buffer, such as 1e70, gives a text that still reads wholly as a
    // number, as duplicateJumps demands.
    if (result.ec != std::errc()) return "0.000";
    return std::string(buffer, result.ptr);
}

/// The prints of the usable frames, one frame after another on the feature-print queue.
std::vector<FeaturePrintItem> computePrints(const std::vector<std::pair<std::int64_t, const SampledVideoFrame*>>& usable,
                                            std::stop_token stop) {
    return featurePrintQueue().sync([&] {
        std::vector<FeaturePrintItem> items;
        items.reserve(usable.size());
        for (const auto& [index, frame] : usable) {
            // Asked before each picture, so a stop request waits for at most one print and no
            // partial list is returned.
            if (stop.stop_requested()) throw CancellationError();
            const ImageRef image = frame->cgImage.rgb();
            // A frame without picture or print is dropped, so its neighbours become consecutive
            // items. The list can therefore be shorter than `usable`, and the caller checks its
            // size again.
            if (!image) continue;
            auto print = FeaturePrints::generate(*image);
            if (!print) continue;
            items.push_back({index, frame, std::move(*print)});
        }
        return items;
    });
}

QCIssue makeFinding(const SampledVideoFrame& a, const SampledVideoFrame& b, float d, std::int64_t nominalFPS) {
    const std::string timecodeA = Timecode::formatFrame(a.frameIndex, nominalFPS, false);
    const std::string timecodeB = Timecode::formatFrame(b.frameIndex, nominalFPS, false);
    // A distance of 0.25 gives 75 %. The text is held to 0 to 99, so even identical prints read
    // "99% Match", while the confidence below has its own floor of 0.5.
    const double x = (1.0 - static_cast<double>(d)) * 100.0;
    const std::int64_t percentage = x < 99.0 ? Timecode::roundToInt64(std::max(x, 0.0)) : 99;
    const float confidence = std::max(1.0f - d, 0.5f);
    // Start and end are both the time and frame of `b`, so the finding marks one frame of the
    // later use, not the length of the shot.
    return QCIssue(Uuid::random(), QCCategory::duplicateBRoll, QCSeverity::warning,
                   "Accidental Duplicate B-Roll (" + std::to_string(percentage) + "% Match)",
                   "Nearly identical visual shot appears twice: first at " + timecodeA + " and again at " + timecodeB +
                       ". Common late-night timeline copy/paste mistake.",
                   timecodeB, b.timeSeconds, b.timeSeconds, b.frameIndex, b.frameIndex, static_cast<double>(confidence),
                   std::nullopt,
                   "Swap the repeated B-roll clip at " + timecodeB +
                       " with an alternate angle or fresh cutaway (original appeared at " + timecodeA + ").",
                   {{"firstTimecode", timecodeA}, {"firstSeconds", threeDecimals(a.timeSeconds)}});
}

}  // namespace

std::vector<QCIssue> detectDuplicateBRoll(const std::vector<SampledVideoFrame>& frames, float maxDistance,
                                          double minSeparationSeconds, std::int64_t nominalFPS, std::stop_token stop) {
    // Near-black and near-white frames never take part.
    std::vector<std::pair<std::int64_t, const SampledVideoFrame*>> usable;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const float luma = frames[i].meanLuma;
        if (luma > 0.05f && luma < 0.94f) usable.emplace_back(static_cast<std::int64_t>(i), &frames[i]);
    }
    // A repeat needs at least three frames: the shot, something else, and the shot again. Testing
    // here avoids making prints for nothing.
    if (usable.size() < 3) return {};

    const std::vector<FeaturePrintItem> items = computePrints(usable, stop);
    if (items.size() < 3) return {};

    // Shot numbers: a new shot at a large print distance or at a scene cut.
    std::vector<std::int64_t> shotNumbers(items.size(), 0);
    for (std::size_t k = 1; k < items.size(); ++k) {
        // Prints that cannot be compared count as 1.0, which is over the limit and starts a new
        // shot.
        const float d = FeaturePrints::distance(items[k - 1].fp, items[k].fp).value_or(1.0f);
        const bool newShot = d > kShotCutDistance || items[k].frame->isSceneCut;
        shotNumbers[k] = shotNumbers[k - 1] + (newShot ? 1 : 0);
    }
    std::vector<Shot> shots;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (shots.empty() || shots.back().number != shotNumbers[k]) shots.push_back({shotNumbers[k], {}});
        shots.back().items.push_back(&items[k]);
    }

    // Pair search: each shot with the earliest later, non-neighbouring, far enough shot
    // that holds a close enough pair; a shot reported as a later use is done with.
    std::set<std::size_t> paired;
    std::vector<QCIssue> findings;
    for (std::size_t n = 0; n < shots.size(); ++n) {
        if (paired.count(n)) continue;
        for (std::size_t l = n + 1; l < shots.size(); ++l) {
            if (paired.count(l)) continue;
            // Numbers rise by one per shot, so 3 and 4 are neighbours and skipped, while 3 and 5
            // are compared. A cut flagged inside one continuous take thus does not make it a
            // repeat of itself.
            if (shots[l].number - shots[n].number < 2) continue;
            // Measured from the last sample of the earlier shot to the first of the later one: 4.0
            // s and 9.0 s give 5.0 s, however long either shot is.
            const double gap = shots[l].items.front()->frame->timeSeconds - shots[n].items.back()->frame->timeSeconds;
            if (!(gap >= minSeparationSeconds)) continue;
            float best = std::numeric_limits<float>::max();
            const SampledVideoFrame* bestA = nullptr;
            const SampledVideoFrame* bestB = nullptr;
            for (const FeaturePrintItem* a : shots[n].items) {
                for (const FeaturePrintItem* b : shots[l].items) {
                    const auto d = FeaturePrints::distance(a->fp, b->fp);
                    // The strict comparison keeps the first of equally close pairs, that is, the
                    // earliest frames.
                    if (d && best > *d) {
                        best = *d;
                        bestA = a->frame;
                        bestB = b->frame;
                    }
                }
            }
            // `bestA` stays null when no pair could be compared. The search for this shot ends at
            // the first later shot within the limit, even if a still later one is closer.
            if (maxDistance >= best && bestA) {
                findings.push_back(makeFinding(*bestA, *bestB, best, nominalFPS));
                paired.insert(l);
                break;
            }
        }
    }
    return findings;
}

}  // namespace lumivane::VisionAIEngine
