#pragma once
// The multitrack test copy of the self-test: a movie whose video passes through untouched
// and whose sound is replaced by a 5.1 tone track and a separate stereo tone track.

#include <filesystem>
#include <vector>

namespace lumivane::LumivaneSelfTest {

/// Writes `destination` (QuickTime) from `source`: video packets copied, audio replaced by
/// two 24-bit PCM tone tracks (6 channels 5.1, then 2 channels stereo) as long as the source.
/// Throws LumivaneError("Lumivane.SelfTest", 1, "No video track.") when the source has no video.
void makeMultitrackAudioCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

/// The channel count of every audio track of a movie, in track order.
std::vector<int> audioChannelCounts(const std::filesystem::path& movie);

}  // namespace lumivane::LumivaneSelfTest
