/*
 * Measures and inspects finished movies for the audio tests, mostly by running ffmpeg or ffprobe
 * through runCommand and turning the text they print into figures, packet hashes or JSON. A tool
 * that exits with an error becomes a runtime_error carrying its output, so the failing test shows
 * what the tool said. The loudness measurement also serves as the callback that the fix uses to
 * measure its copy. The scan report is put together from inspected media data and loudness figures
 * chosen by the caller, while atoms are read straight from the file's bytes. No state is kept
 * between calls.
 */
#include "RemuxTestSupport.h"

#include <regex>
#include <stdexcept>

#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Uuid.h"
#include "support/TestSupport.h"

namespace lumivane::test {

// A stream number of 0 or more measures that audio stream alone. A negative one measures two
// streams mixed together, with normalize=0 so that amix adds them without scaling down their
// levels.
LoudnessFigures ebur128(const std::filesystem::path& movie, int audioStream) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostats", "-i", movie.string()};
    if (audioStream >= 0) {
        argv.insert(argv.end(), {"-map", "0:a:" + std::to_string(audioStream), "-af", "ebur128=peak=true"});
    } else {
        argv.insert(argv.end(), {"-filter_complex", "amix=inputs=2:normalize=0,ebur128=peak=true"});
    }
    argv.insert(argv.end(), {"-f", "null", "-"});
    const CommandResult result = runCommand(argv);
    if (result.exitCode != 0) throw std::runtime_error("ebur128 failed: " + result.output);
    // The filter also logs running values while it works, so the search starts at the last
    // "Summary:" to pick up the final figures.
    const std::size_t summary = result.output.rfind("Summary:");
    if (summary == std::string::npos) throw std::runtime_error("no ebur128 summary: " + result.output);
    const std::string tail = result.output.substr(summary);
    std::smatch m;
    LoudnessFigures figures;
    if (!std::regex_search(tail, m, std::regex(R"(I:\s+(-?[0-9.]+|-inf) LUFS)"))) throw std::runtime_error(tail);
    // Silence is reported as -inf; a finite floor keeps later arithmetic and comparisons usable.
    // The peak below gets its own floor of -96.
    figures.integratedLUFS = m[1] == "-inf" ? -70.0 : std::stod(m[1]);
    if (!std::regex_search(tail, m, std::regex(R"(Peak:\s+(-?[0-9.]+|-inf) dBFS)"))) throw std::runtime_error(tail);
    figures.truePeakdBTP = m[1] == "-inf" ? -96.0 : std::stod(m[1]);
    return figures;
}

AudioRemuxNormalizer::FixedCopyMeasurer ebur128Measurer() {
    // Preset and stop token are ignored: the first audio stream is measured, and a measurement
    // once started runs to its end.
    return [](const std::filesystem::path& output, DeliveryPreset, std::stop_token) { return ebur128(output, 0); };
}

// The loudness is taken from the caller, not measured, so a test can choose the gain that the fix
// will work out.
ScanReport reportFor(const std::filesystem::path& movie, DeliveryPreset preset, LoudnessFigures before) {
    VideoMediaInfo info;
    try {
        info = MediaInspector::inspect(movie);
    } catch (const LumivaneError&) {
        // A movie the probe refuses (no video) still makes a report for the fix to refuse.
        info.url = movie;
        info.fileName = movie.filename().string();
    }
    AudioHealthSummary summary;
    summary.hasAudio = true;
    summary.integratedLUFS = before.integratedLUFS;
    summary.truePeakdBTP = before.truePeakdBTP;
    return ScanReport(Uuid::random(), std::chrono::system_clock::now(), 1.0, info.totalFrames, info, summary, {}, {},
                      preset);
}

// With -c copy the compressed packets are hashed without decoding. Equal text for source and copy
// means the video passed through unchanged, timestamps included.
std::string videoPacketHashes(const std::filesystem::path& movie) {
    const CommandResult result = runCommand(
        {"ffmpeg", "-hide_banner", "-v", "error", "-i", movie.string(), "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"});
    if (result.exitCode != 0) throw std::runtime_error("framemd5 failed: " + result.output);
    return result.output;
}

nlohmann::json probeStreams(const std::filesystem::path& movie) {
    const CommandResult result = runCommand(
        {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", movie.string()});
    if (result.exitCode != 0) throw std::runtime_error("ffprobe failed: " + result.output);
    return nlohmann::json::parse(result.output);
}

// A missing "streams" key throws, while a stream without a codec_type is just skipped.
std::vector<nlohmann::json> streamsOfType(const nlohmann::json& probe, const std::string& type) {
    std::vector<nlohmann::json> out;
    for (const auto& s : probe.at("streams")) {
        if (s.value("codec_type", "") == type) out.push_back(s);
    }
    return out;
}

// Takes the first place where the type's bytes occur, without walking the atom tree. The four
// bytes before it are the big-endian size, which includes the 8-byte header: a size of 18 gives a
// 10-byte payload. An absent atom, an empty one and a size that does not fit the file all return
// an empty string.
std::string atomPayload(const std::filesystem::path& movie, const std::string& type) {
    const std::string bytes = readFileBytes(movie);
    const std::size_t at = bytes.find(type);
    if (at == std::string::npos || at < 4) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at - 4);
    const std::size_t size = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
    if (size < 8 || at - 4 + size > bytes.size()) return {};
    return bytes.substr(at + 4, size - 8);
}

}  // namespace lumivane::test
