#pragma once
// Movies with planted picture defects for the frame scanner and extractor tests,
// made with the ffmpeg command line at test time (cached in the build folder).

#include <filesystem>

#include "LumivaneKit/model/MediaInfo.h"

namespace lumivane::test {

/// 320x180, 30 fps, 270 frames of moving test picture, lossless H.264 with the index
/// at the front: black frames 30-31, a white frame 60, black frames 90-103, frame 149
/// held to 158 (10 identical frames), frame 199 held to 220 (22 identical frames).
std::filesystem::path defectMovie();
/// The same picture in 10-bit ProRes 4:2:2.
std::filesystem::path defectMovieProRes();
/// 1920x1080, 24 fps, 48 frames; a 3-pixel black column on the left from frame 12 on.
std::filesystem::path sliverMovie1080();
/// 320x180, 25 fps, 50 frames with 4-pixel black bars at top and bottom.
std::filesystem::path letterboxMovie();
/// Frames at uneven intervals.
std::filesystem::path vfrMovie();
/// Audio only.
std::filesystem::path audioOnlyMovie();
/// 320x180, 25 fps, 100 frames; a solid red slate on frames 50-69.
std::filesystem::path slateMovie();

/// Media facts of a fixture as the probe would give them (frame count by decoding).
VideoMediaInfo mediaInfoFor(const std::filesystem::path& movie);

}  // namespace lumivane::test
