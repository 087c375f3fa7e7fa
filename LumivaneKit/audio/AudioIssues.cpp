// The audio findings: loudness off target, true-peak runs over the ceiling, phase
// cancellation, dead channels and sudden volume jumps, from the per-block series of
// one loudness analysis.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/model/Timecode.h"

namespace lumivane::AudioHealthEngine {

namespace {


// Where a finding sits: frames at the actual rate, timecode at the whole nominal rate,
// always without drop-frame numbering.
struct Placement {
    // For a run of blocks the end is the start of its last block: blocks 10 to 12 give 1.0 to 1.2
    // s.
    double startSeconds, endSeconds;
    std::int64_t startFrame, endFrame;
    std::string timecode;
};

Placement place(double startSeconds, double endSeconds, double fps) {
    // A rate of 29.97 gives a nominal 30, and NaN or a rate that rounds below 1 gives 1, so the
    // timecode is formatted with at least one frame per second. The frame indices use fps
    // unrounded.
    std::int64_t nominal = std::isnan(fps) ? 1 : std::max<std::int64_t>(1, Timecode::roundToInt64(fps));
    const std::int64_t start = Timecode::frameIndex(startSeconds, fps);
    return {startSeconds, endSeconds, start, Timecode::frameIndex(endSeconds, fps),
            Timecode::formatFrame(start, nominal, false)};
}

QCIssue makeIssue(QCCategory category, QCSeverity severity, std::string title, std::string detail,
                  const Placement& at, double confidence, std::string fix) {
    return QCIssue(Uuid::random(), category, severity, std::move(title), std::move(detail), at.timecode,
                   at.startSeconds, at.endSeconds, at.startFrame, at.endFrame, confidence, std::nullopt,
                   std::move(fix), {});
}

}  // namespace

// How far a reading may stray before the loudness finding turns from warning to critical. The
// caller compares strictly, so a deviation of exactly 4.0 under usBroadcast stays a warning. The
// last return serves a value outside the cases.
double loudnessCriticalLimit(DeliveryPreset preset) {
    switch (preset.value()) {
        case DeliveryPreset::youtube:
        case DeliveryPreset::socialAds:
        case DeliveryPreset::podcast:
            return 4.5;
        case DeliveryPreset::usBroadcast:
        case DeliveryPreset::euBroadcast:
            return 4.0;
        case DeliveryPreset::netflix:
            return 5.0;
    }
    return 4.5;
}

// Runs separate scans that append to one list, so findings are grouped by kind and not sorted by
// time. Block index k maps to 0.1 k seconds throughout. True peaks arrive as linear values,
// channel levels as mean squares and short-term loudness in LUFS, which is why the thresholds
// below differ in unit.
std::vector<QCIssue> evaluateAudioIssues(const AudioHealthSummary& summary, const std::vector<double>& blockTruePeak,
                                         const std::vector<double>& blockPhase,
                                         const std::vector<double>& blockLeftMS,
                                         const std::vector<double>& blockRightMS,
                                         const std::vector<double>& shortTermLUFS, int channels, double fps,
                                         DeliveryPreset preset) {
    std::vector<QCIssue> issues;
    const std::string& presetTitle = preset.rawValue();
    const double target = preset.targetLUFS();
    const double ceiling = preset.maxTruePeakdBTP();

    // Loudness of the whole programme.
    {
        const double integrated = summary.integratedLUFS;
        const double d = integrated - target;
        // d is positive when the programme is too loud. A reading of -65 or lower counts as
        // silence and gets no finding. With a target of -14 and a reading of -19, d is -5:
        // critical where the limit is 4.5, a warning where it is 5.0, given a smaller tolerance.
        if (std::fabs(d) > preset.toleranceLU() && integrated > -65.0) {
            const QCSeverity severity =
                std::fabs(d) > loudnessCriticalLimit(preset) ? QCSeverity::critical : QCSeverity::warning;
            std::string detail;
            if (d > 0 && preset == DeliveryPreset::youtube) {
                detail = formatText("YouTube will automatically turn down your video by %.1f dB.", d);
            } else if (d > 0) {
                detail = formatText(
                    "Exceeds %s target (%.1f LUFS) by +%.1f LU \u2014 risks broadcast rejection or limiter pumping.",
                    presetTitle.c_str(), target, d);
            } else {
                detail = formatText(
                    "Quieter than %s target (%.1f LUFS) by %.1f LU \u2014 viewers will need to crank volume.",
                    presetTitle.c_str(), target, std::fabs(d));
            }
            // The finding concerns the whole programme, so it sits at zero instead of going
            // through place. The advised gain is target minus integrated, the opposite sign of d:
            // 5 LU too loud reads as -5.0 dB.
            Placement whole{0, 0, 0, 0, "00:00:00:00"};
            issues.push_back(makeIssue(
                QCCategory::audioLoudness, severity,
                formatText("Audio Loudness %.1f LUFS (Target %.0f LUFS)", integrated, target), std::move(detail), whole,
                0.99,
                formatText("Adjust Master Bus gain by %+.1f dB with a True-Peak limiter ceiling at %.1f dBTP.",
                       target - integrated, ceiling)));
        }
    }

    // True-peak runs over the ceiling; after a run the scan rests one second.
    {
        // The block values are linear, so the ceiling is converted once and decibels are computed
        // only for the peak of a run.
        const double linearCeiling = decibelsToGain(ceiling);
        const std::size_t n = blockTruePeak.size();
        std::size_t k = 0;
        while (k < n) {
            // Written as a negation so that NaN counts as under the ceiling.
            if (!(blockTruePeak[k] > linearCeiling)) {
                ++k;
                continue;
            }
            std::size_t last = k;
            double peak = blockTruePeak[k];
            while (last + 1 < n && blockTruePeak[last + 1] > linearCeiling) {
                ++last;
                peak = std::max(peak, blockTruePeak[last]);
            }
            const double peakDb = peakToDecibels(peak);
            const Placement at = place(0.1 * static_cast<double>(k), 0.1 * static_cast<double>(last), fps);
            issues.push_back(makeIssue(
                QCCategory::audioTruePeak, peakDb > -0.1 ? QCSeverity::critical : QCSeverity::warning,
                formatText("True-Peak Clipping (%.2f dBTP)", peakDb),
                formatText("Inter-sample peak hit %.2f dBTP at %s, exceeding %s ceiling (%.1f dBTP). Will distort after "
                       "AAC/Opus encoding.",
                       peakDb, at.timecode.c_str(), presetTitle.c_str(), ceiling),
                at, 0.99, formatText("Insert a True-Peak limiter on your master bus capped at %.1f dBTP.", ceiling)));
            // After a run over blocks 5 to 7 the scan resumes at 18 and leaves blocks 8 to 17 out,
            // which keeps a string of short peaks from filling the list.
            k = last + 1 + 10;
        }
    }

    if (channels >= 2) {
        // The shortest series bounds the index, so the three can be read side by side.
        const std::size_t n = std::min({blockPhase.size(), blockLeftMS.size(), blockRightMS.size()});
        auto level = [&](std::size_t k) { return (blockLeftMS[k] + blockRightMS[k]) * 0.5; };

        // Runs of blocks that cancel when folded to mono.
        std::size_t k = 0;
        while (k < n) {
            // A run starts below -0.25 but goes on below -0.2, so small swings don't split it:
            // -0.30, -0.22, -0.21, -0.40 form one run of four, just long enough to report. The
            // level test, 1e-5 or -50 dB as a mean square, keeps quiet noise out.
            if (!(blockPhase[k] < -0.25 && level(k) > 1e-5)) {
                ++k;
                continue;
            }
            std::size_t last = k;
            double lowest = blockPhase[k];
            while (last + 1 < n && blockPhase[last + 1] < -0.2 && level(last + 1) > 1e-5) {
                ++last;
                lowest = std::min(lowest, blockPhase[last]);
            }
            const std::size_t length = last - k + 1;
            if (length >= 4) {
                const Placement at = place(0.1 * static_cast<double>(k), 0.1 * static_cast<double>(last), fps);
                issues.push_back(makeIssue(
                    QCCategory::audioPhase, lowest < -0.65 ? QCSeverity::critical : QCSeverity::warning,
                    formatText("Mono Phase Cancellation (r = %.2f)", lowest),
                    "Left and Right channels are inverted/out-of-phase for " +
                        formatText("%.1fs", static_cast<double>(length) * 0.1) + " at " + at.timecode +
                        ". Dialogue or music will partially or completely vanish on iPhone/mono speakers.",
                    at, 0.96, "Invert phase on one channel or collapse dual-mono mic recording to centered Mono."));
            }
            k = last + 1;
        }

        // Runs with one channel silent while the other plays.
        auto deadSide = [&](std::size_t i) {
            const double l = meanSquareToDecibels(blockLeftMS[i]);
            const double r = meanSquareToDecibels(blockRightMS[i]);
            // The channels must lie more than 30 dB apart, so two quiet channels or a mere
            // imbalance give 0: -60 against -35 isn't counted, -60 against -20 is.
            if (l < -58.0 && r > -28.0) return 1;   // left dead
            if (r < -58.0 && l > -28.0) return 2;   // right dead
            return 0;
        };
        k = 0;
        while (k < n) {
            // A run is tied to one side. If the silence switches from left to right, the run ends
            // and the next one begins at that block.
            const int side = deadSide(k);
            if (side == 0) {
                ++k;
                continue;
            }
            std::size_t last = k;
            while (last + 1 < n && deadSide(last + 1) == side) ++last;
            // Eight blocks are 0.8 s; a shorter dropout goes unreported.
            if (last - k + 1 >= 8) {
                const std::string sideName = side == 1 ? "Left" : "Right";
                const Placement at = place(0.1 * static_cast<double>(k), 0.1 * static_cast<double>(last), fps);
                issues.push_back(makeIssue(
                    QCCategory::audioChannel, QCSeverity::critical, "Dead " + sideName + " Audio Channel",
                    sideName + " channel is silent (< -58 dBFS) while the opposite channel is active at " +
                        at.timecode + ". Classic un-panned mono lavalier mic mistake.",
                    at, 0.97, "Use Fill Right with Left / Fill Left with Right or map the clip track to Mono."));
            }
            k = last + 1;
        }
    }

    // Sudden rises of the short-term loudness over 1.2 s.
    if (shortTermLUFS.size() >= 21) {
        // Block 12 is the first with a value 1.2 s before it to compare.
        std::size_t k = 12;
        while (k < shortTermLUFS.size()) {
            const double e = shortTermLUFS[k - 12];
            const double c = shortTermLUFS[k];
            // A rise from -38 to -25 is 13 LU and is reported. A rise out of near silence, from
            // -42 or lower, isn't, nor is one that ends at -26 or lower.
            if (e > -42.0 && c > -26.0 && c - e > 10.5) {
                const double t = 0.1 * static_cast<double>(k);
                const Placement at = place(t, t, fps);
                issues.push_back(makeIssue(
                    QCCategory::audioJump, QCSeverity::warning, formatText("Sudden Volume Spike (+%.1f LU)", c - e),
                    formatText("Short-term loudness jumped abruptly from %.1f LUFS to %.1f LUFS at %s.", e, c,
                           at.timecode.c_str()),
                    at, 0.85, "Check clip gain or un-ducked music stem at " + at.timecode + "."));
                // One rise can stay over the threshold for several blocks; skipping 2.5 s keeps it
                // from being reported again.
                k += 25;
            } else {
                ++k;
            }
        }
    }
    return issues;
}

}  // namespace lumivane::AudioHealthEngine
