/*
 * Walks the frame metrics once, gathers neighbouring black or white frames into runs, and judges
 * each run by its length and by the frames directly before and after it. Short runs become flash
 * frames and long black ones dead segments. The walk resumes right after a run, so no frame
 * belongs to two findings and they come out in input order. Lengths are counted in entries, so the
 * metrics must be in time order with one entry per frame for the texts and durations to hold.
 */
#include <cstdio>

#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/video/FrameDetectors.h"

namespace lumivane::VideoFrameScanner {

namespace {

// Both tests are needed: a night scene with a few lights can have a low mean, but its spread keeps
// it from counting as black.
bool isBlack(const FrameMetrics& m) { return m.meanLuma < 0.068f && m.lumaStdDev < 0.028f; }
bool isWhite(const FrameMetrics& m) { return m.meanLuma > 0.955f && m.lumaStdDev < 0.035f; }

std::string seconds2(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2fs", value);
    return buffer;
}

// `first` and `last` are both inside the run, so the finding's range is inclusive; a one-frame
// flash has the same frame as start and end.
QCIssue makeIssue(QCCategory category, QCSeverity severity, double confidence, std::string title,
                  std::string detail, std::string fix, const FrameMetrics& first, const FrameMetrics& last,
                  std::string tc) {
    return QCIssue(Uuid::random(), category, severity, std::move(title), std::move(detail), std::move(tc),
                   first.timeSeconds, last.timeSeconds, first.frameIndex, last.frameIndex, confidence, std::nullopt,
                   std::move(fix), {});
}

}  // namespace

std::vector<QCIssue> detectFlashAndDeadFrames(const std::vector<FrameMetrics>& metrics, double fps) {
    std::vector<QCIssue> issues;
    const std::size_t n = metrics.size();
    if (n < 5) return issues;
    const std::int64_t nominal = Timecode::roundToInt64(fps);
    // At 25 fps this is 11 frames (11.25 rounded); at 10 fps the floor of 8 applies. Black runs
    // from 5 frames up to this minimum are not reported.
    const std::int64_t deadMinimum = std::max<std::int64_t>(8, Timecode::roundToInt64(0.45 * fps));

    std::size_t i = 0;
    while (i < n) {
        const FrameMetrics& m = metrics[i];
        if (isBlack(m)) {
            std::size_t e = i + 1;
            while (e < n && isBlack(metrics[e])) ++e;
            const auto len = static_cast<std::int64_t>(e - i);
            // Black that lasts to the end, such as a closing fade, has no following frame to
            // compare with and is not reported.
            if (e < n) {
                // Black at the very start has no earlier frame, so it counts as not active and
                // yields no finding.
                const bool previousActive = i >= 1 && metrics[i - 1].meanLuma > 0.12f;
                const bool nextActive = metrics[e].meanLuma > 0.12f;
                const std::string tc = Timecode::formatFrame(m.frameIndex, nominal, false);
                const std::string lenText = std::to_string(len);
                // Besides active neighbours, at least one side must jump by more than 0.08. Going
                // from 0.13 to 0.06 and back changes by only 0.07 and is passed over as a soft
                // dip, while 0.13 to 0.02 is reported.
                if (len <= 4 && previousActive && nextActive &&
                    (metrics[i - 1].meanLuma - m.meanLuma > 0.08f ||
                     metrics[e].meanLuma - metrics[e - 1].meanLuma > 0.08f)) {
                    issues.push_back(makeIssue(
                        QCCategory::flashFrame, QCSeverity::critical, 0.97, lenText + "-Frame Black Flash Frame",
                        "Abrupt " + lenText + "-frame black gap detected between active video shots at " + tc +
                            ". Classic 1-frame timeline edit gap.",
                        "Zoom into the cut at " + tc + " in your NLE and close the " + lenText +
                            "-frame timeline gap.",
                        m, metrics[e - 1], tc));
                } else if (previousActive && nextActive && len >= deadMinimum) {
                    // Divides by the exact rate, not the rounded `nominal` used for timecode: 50
                    // frames at 25 fps read "2.00s".
                    const std::string duration = seconds2(static_cast<double>(len) / fps);
                    char title[96];
                    std::snprintf(title, sizeof title, "Extended Dead Black Segment (%.2fs)",
                                  static_cast<double>(len) / fps);
                    issues.push_back(makeIssue(
                        QCCategory::deadFrame, QCSeverity::warning, 0.9, title,
                        lenText + " consecutive solid-black frames mid-export starting at " + tc + ".",
                        "Verify whether this " + duration + " black hold is an intentional chapter pause or a missing clip.",
                        m, metrics[e - 1], tc));
                }
            }
            // `e` is the first frame that is not black; it is examined afresh and may open a white
            // run.
            i = e;
        } else if (isWhite(m)) {
            std::size_t e = i + 1;
            while (e < n && isWhite(metrics[e])) ++e;
            const auto len = static_cast<std::int64_t>(e - i);
            // Testing `e < n` first keeps metrics[e] within bounds. No separate jump test is
            // needed, since white lies above 0.955 and both neighbours below 0.78, a step of at
            // least 0.175. A white frame beside a bright picture of 0.85 is not reported.
            if (e < n && len <= 3 && i >= 1 && metrics[i - 1].meanLuma < 0.78f && metrics[e].meanLuma < 0.78f) {
                const std::string tc = Timecode::formatFrame(m.frameIndex, nominal, false);
                const std::string lenText = std::to_string(len);
                issues.push_back(makeIssue(QCCategory::flashFrame, QCSeverity::critical, 0.94,
                                           lenText + "-Frame White Flash Glitch",
                                           "Sudden " + lenText + "-frame blown-out white spike detected at " + tc + ".",
                                           "Inspect transition or Adjustment Layer keyframe at " + tc + ".", m,
                                           metrics[e - 1], tc));
            }
            i = e;
        } else {
            ++i;
        }
    }
    return issues;
}

}  // namespace lumivane::VideoFrameScanner
