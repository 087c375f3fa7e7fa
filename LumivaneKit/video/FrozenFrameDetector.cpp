/*
 * Finds stretches where the picture stops changing, using the per-frame metrics alone. One pass
 * looks for a still frame with enough contrast, extends the run while frames stay still, and
 * reports it if it is long enough and has motion close by. The motion test keeps scenes that are
 * static throughout from being reported.
 */
#include <cmath>
#include <cstdio>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/video/FrameDetectors.h"

namespace lumivane::VideoFrameScanner {

namespace {

// Both the whole-frame difference and the largest tile difference must be tiny, so a small moving
// detail breaks the run; dark frames do not count.
bool isStill(const FrameMetrics& m) {
    return m.sadFromPrev < 0.00075f && m.maxTileDiff < 0.014f && m.meanLuma > 0.05f;
}

}  // namespace

std::vector<QCIssue> detectFrozenFrames(const std::vector<FrameMetrics>& metrics, double fps, std::int64_t minRun) {
    std::vector<QCIssue> issues;
    const auto n = static_cast<std::int64_t>(metrics.size());
    if (n < 2 || minRun + 2 >= n) return issues;
    const auto longRun = static_cast<std::int64_t>(std::trunc(0.75 * fps));
    const std::int64_t nominal = Timecode::roundToInt64(fps);
    const auto sad = [&](std::int64_t k) { return metrics[static_cast<std::size_t>(k)].sadFromPrev; };

    // Metric 0 has no previous frame to compare with.
    std::int64_t i = 1;
    while (i < n) {
        const FrameMetrics& m = metrics[static_cast<std::size_t>(i)];
        if (!(isStill(m) && m.lumaStdDev > 0.025f)) {
            ++i;
            continue;
        }
        std::int64_t j = i;
        while (j < n && isStill(metrics[static_cast<std::size_t>(j)])) ++j;
        // The extra one counts frame i - 1, the picture being repeated: still metrics 10 to 14
        // give j = 15 and a length of 6, frames 9 to 14.
        const std::int64_t len = j - i + 1;
        // Looks up to two frames out on either side, without reading metric 0.
        const bool motionBefore = (i >= 2 && sad(i - 1) > 0.007f) || (i >= 3 && sad(i - 2) > 0.007f);
        const bool motionAfter = (j < n && sad(j) > 0.007f) || (j + 1 < n && sad(j + 1) > 0.007f);
        if (len >= minRun && (motionBefore || motionAfter)) {
            const FrameMetrics& first = metrics[static_cast<std::size_t>(i - 1)];
            const FrameMetrics& last = metrics[static_cast<std::size_t>(j - 1)];
            const std::string tc = Timecode::formatFrame(first.frameIndex, nominal, false);
            const std::string lenText = std::to_string(len);
            char duration[64];
            std::snprintf(duration, sizeof duration, "%.2fs", static_cast<double>(len) / fps);
            issues.emplace_back(
                Uuid::random(), QCCategory::frozenFrame, len < longRun ? QCSeverity::info : QCSeverity::warning,
                "Frozen / Duplicate Frames (" + lenText + " frames)",
                "Video stream remained pixel-identical for " + lenText + " consecutive frames (" + duration +
                    ") starting at " + tc +
                    ". Often caused by a render stall, optical-flow hitch, or accidental hold frame.",
                tc, first.timeSeconds, last.timeSeconds, first.frameIndex, last.frameIndex, 0.86, std::nullopt,
                "Verify clip speed ramp / render cache at " + tc + " if this is not an intentional freeze-frame.",
                std::map<std::string, std::string>{});
        }
        i = j;
    }
    return issues;
}

}  // namespace lumivane::VideoFrameScanner
