#include "LumivaneKit/pipeline/DemoVideoGenerator.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ffmpeg/MovieEncoder.h"
#include "LumivaneKit/platform/file/PosixFile.h"

namespace lumivane::DemoVideoGenerator {

std::vector<std::int16_t> makeAudioChunk(int k, int samplesPerChunk, int sampleRate) {
    const double start = static_cast<double>(static_cast<int64_t>(k) * samplesPerChunk) / sampleRate;
    const bool loud = start >= 4.0 && start < 5.6;
    const bool inverted = start >= 6.0 && start < 7.8;
    std::vector<std::int16_t> samples(static_cast<size_t>(samplesPerChunk) * 2);
    for (int i = 0; i < samplesPerChunk; ++i) {
        const double t = static_cast<double>(i) / sampleRate + start;
        double v = 0.65 * std::sin(2764.601535159018 * t) + 0.35 * std::sin(5529.203070318036 * t);
        v *= loud ? 1.45 : 0.22;
        v = std::clamp(v, -1.0, 1.0);
        samples[2 * static_cast<size_t>(i)] = static_cast<std::int16_t>(v * 32767);
        samples[2 * static_cast<size_t>(i) + 1] = static_cast<std::int16_t>((inverted ? -v : v) * 32767);
    }
    return samples;
}

void generateDemoMaster(const std::filesystem::path& location, bool fixedRevision, std::stop_token stop) {
    std::error_code ec;
    // Only a regular file (after following links) is ever replaced: a folder, a named
    // pipe or a device at the location is refused before anything is written.
    if (std::filesystem::symlink_status(location, ec).type() != std::filesystem::file_type::not_found) {
        platform::requireRegularFile(location, "replace");
    }
    if (std::filesystem::exists(location, ec)) {
        std::filesystem::remove(location, ec);
        if (ec) throw std::filesystem::filesystem_error("Could not remove the existing file", location, ec);
    }
    {
        ffmpeg::MovieEncoderSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = kFrameRate;
        settings.videoBitRate = 6'000'000;
        settings.audioSampleRate = kSampleRate;
        settings.audioChannels = 2;
        // Tagged 1-2-1 (Rec.709 primaries and matrix, unspecified transfer): a master that
        // shifts gamma on a Mac.
        settings.colorPrimaries = 1;
        settings.colorTransfer = 2;
        settings.colorMatrix = 1;
        ffmpeg::MovieEncoder writer(location, settings, "Lumivane.Demo");

        std::vector<std::uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
        int framesAppended = 0;
        int chunksAppended = 0;
        // Each pass appends at most one picture and one sound chunk, so the two tracks
        // stay interleaved in time.
        while (framesAppended < kFrameCount || chunksAppended < kChunkCount) {
            if (stop.stop_requested()) throw CancellationError();
            if (framesAppended < kFrameCount) {
                std::fill(picture.begin(), picture.end(), 0);
                renderDemoFrame(picture.data(), kWidth * 4, framesAppended, kWidth, kHeight, fixedRevision);
                writer.appendVideoFrame(picture.data(), kWidth * 4, framesAppended);
                ++framesAppended;
            }
            if (chunksAppended < kChunkCount) {
                const auto chunk = makeAudioChunk(chunksAppended, kSamplesPerChunk, kSampleRate);
                writer.appendAudio(chunk.data(), kSamplesPerChunk,
                                   static_cast<int64_t>(chunksAppended) * kSamplesPerChunk);
                ++chunksAppended;
            }
        }
        writer.finish();
    }
    // The tags end 1-2-1 whatever the writer wrote; a failure here is not the demo's.
    try {
        QuickTimeAtomPatcher::patchColorTags(location, GammaPatchTarget::rec709Broadcast, true);
    } catch (const std::exception&) {
    }
}

}  // namespace lumivane::DemoVideoGenerator
