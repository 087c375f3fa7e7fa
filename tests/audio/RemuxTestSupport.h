#pragma once
// Helpers of the loudness-fix tests: reports of generated movies, an independent
// loudness meter (ffmpeg's ebur128 filter), stream probes and video packet hashes.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::test {

/// Integrated loudness and true peak of one audio stream (or all mixed with -1),
/// measured by ffmpeg's ebur128 filter.
LoudnessFigures ebur128(const std::filesystem::path& movie, int audioStream = 0);

/// A meter for the fix that measures the first audio stream with ebur128.
AudioRemuxNormalizer::FixedCopyMeasurer ebur128Measurer();

/// A scan report of `movie` (probed with the media probe) whose audio summary holds the
/// given loudness figures.
ScanReport reportFor(const std::filesystem::path& movie, DeliveryPreset preset, LoudnessFigures before);

/// `ffmpeg -map 0:v:0 -c copy -f framemd5`: the video's packet hashes with their
/// timestamps, durations and sizes.
std::string videoPacketHashes(const std::filesystem::path& movie);

/// ffprobe's -show_streams -show_format as JSON.
nlohmann::json probeStreams(const std::filesystem::path& movie);

/// The streams of one type ("video", "audio") from probeStreams.
std::vector<nlohmann::json> streamsOfType(const nlohmann::json& probe, const std::string& type);

/// Byte offset and payload of the first atom of `type` found anywhere in the file
/// (a plain scan; enough for small generated movies).
std::string atomPayload(const std::filesystem::path& movie, const std::string& type);

}  // namespace lumivane::test
