#pragma once
// Movies of captions shown back to back at one place, as burnt-in subtitles and chained
// lower thirds are: each caption drawn with ffmpeg's drawtext for its own span of time,
// over a still or moving picture. Shared by the pipeline tests and
// bench_chained_captions.

#include <string>
#include <vector>

#include "LumivaneKit/model/ScanConfiguration.h"

namespace lumivane::test {

/// A scan that reads titles and nothing else (no watermarks, credentials, safe zones,
/// duplicate shots or lip sync): what the title tests and benches scan with.
ScanConfiguration titlesOnlyScan();

struct TimedCaption {
    std::string text;  // letters, digits, blanks and commas only (no filter escaping)
    double start;      // seconds; shown from here
    double end;        // up to here, the next caption's start
    std::string font;  // a font file
};

struct CaptionMovie {
    /// "bars" (colour bars scrolling, the caption in a translucent box), "noise" (grain
    /// changing every frame, the caption outlined), "gradient" (colour gradients
    /// drifting, the caption outlined) or a data picture's file name (the photograph
    /// panned across, the caption with a drop shadow).
    std::string ground;
    int width = 640;
    int height = 360;
    double seconds = 4;
    /// "box", "outline" or "shadow"; empty for the ground's own (above).
    std::string style;
    bool lowerLeft = false;  // at the lower left instead of the bottom centre
    int crf = 23;
    std::vector<TimedCaption> captions;
};

/// The ffmpeg arguments (inputs, filters and encoder, without the output) that make the
/// movie as 25 fps H.264. Throws std::runtime_error when a data picture is missing.
std::vector<std::string> captionMovieArgs(const CaptionMovie& movie);

/// Captions back to back: the texts in order, each shown for `seconds`, the first from
/// `start` on, all in `font`.
std::vector<TimedCaption> chainedCaptions(const std::vector<std::string>& texts, double start, double seconds,
                                          const std::string& font);

}  // namespace lumivane::test
