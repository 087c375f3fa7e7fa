/*
 * Turns a verdict reached elsewhere into a lip-sync warning with fixed wording; the frame rate
 * passed in affects only the timecode text.
 */
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/model/Uuid.h"
#include "LumivaneKit/video/FrameDetectors.h"

namespace lumivane::VideoFrameScanner {

// The media probe decides whether the stream's frame timing varies; this only words it.
QCIssue makeVariableFrameRateIssue(double fps) {
    // Each call draws a new random id, so calling this twice for one stream yields two separate
    // issues.
    return QCIssue(Uuid::random(), QCCategory::lipSync, QCSeverity::warning,
                   "Variable Frame Rate (VFR) Stream Detected",
                   "Source file appears to use Variable Frame Rate (common in iPhone/OBS captures). VFR streams "
                   "frequently cause audio lip-sync drift and dropped frames in Premiere/Resolve conforms.",
                   Timecode::formatSeconds(0, fps, false), 0, 0, 0, 0, 0.88, std::nullopt,
                   "Transcode source or re-conform timeline to Constant Frame Rate (CFR) ProRes before final delivery.",
                   {});
}

}  // namespace lumivane::VideoFrameScanner
