#include "LumivaneKit/pipeline/DemoVideoGenerator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <random>
#include <system_error>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/platform/ffmpeg/MovieEncoder.h"
#include "LumivaneKit/platform/file/PosixFile.h"
#include "LumivaneKit/platform/process/SignalCleanup.h"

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

namespace {

namespace fs = std::filesystem;

/// Where the finished movie goes: the location, or the file a link there points at (the
/// link stays a link). Whatever stands there must be a regular file.
fs::path replacementTarget(const fs::path& location) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(location, ec).type();
    if (type == fs::file_type::not_found) return location;
    // The location cannot even be looked up (a name too long for the file system): a new
    // file could not be made there either.
    if (type == fs::file_type::none) throw platform::FileError("create", location, ec.value());
    platform::requireRegularFile(location, "replace");
    return platform::resolvedFilePath(location);
}

/// A new, empty, hidden file beside the target, under a name no other run uses. A
/// failure names the target and its folder, never the hidden name the user did not ask for.
fs::path createTemporaryBeside(const fs::path& target) {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char tag[32];
        std::snprintf(tag, sizeof tag, ".lumivane-demo-%08x.tmp", random());
        const fs::path temporary = temporaryPathBeside(target, tag);
        try {
            platform::PosixFile::createExclusive(temporary, 0666).close();
            return temporary;
        } catch (const platform::FileError& error) {
            if (error.errorNumber() == EEXIST && attempt < 16) continue;
            const fs::path folder = target.parent_path();
            std::error_code ec;
            if (error.errorNumber() == ENOENT && !fs::exists(folder, ec)) {
                throw platform::FileError("create", target, ENOENT,
                                          "the folder \xE2\x80\x9C" + folder.string() + "\xE2\x80\x9D does not exist");
            }
            throw platform::FileError("create", target, error.errorNumber());
        }
    }
}

void writeDemoMovie(const fs::path& path, bool fixedRevision, const std::stop_token& stop) {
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
    ffmpeg::MovieEncoder writer(path, settings, "Lumivane.Demo");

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
            writer.appendAudio(chunk.data(), kSamplesPerChunk, static_cast<int64_t>(chunksAppended) * kSamplesPerChunk);
            ++chunksAppended;
        }
    }
    writer.finish();
}

}  // namespace

void generateDemoMaster(const std::filesystem::path& location, bool fixedRevision, std::stop_token stop) {
    // The new movie is written beside the target under a hidden name and takes the
    // target's place only once it is complete: a failure (a full disk, a cancellation,
    // an interrupt) leaves an existing file as it was and no partial file.
    const fs::path target = replacementTarget(location);
    const fs::path temporary = createTemporaryBeside(target);
    const platform::RemoveOnSignal removeOnSignal(temporary, platform::RemoveOnSignal::Kind::file);
    try {
        writeDemoMovie(temporary, fixedRevision, stop);
        platform::PosixFile written = platform::PosixFile::openForReading(temporary);
        written.sync();
        written.close();
        platform::replaceByRenaming(temporary, target);
    } catch (...) {
        try {
            platform::removeEntry(temporary);
        } catch (const platform::FileError&) {
        }
        throw;
    }
    platform::syncFolderQuietly(target.parent_path());
    // The tags end 1-2-1 whatever the writer wrote; a failure here is not the demo's.
    try {
        QuickTimeAtomPatcher::patchColorTags(location, GammaPatchTarget::rec709Broadcast, true);
    } catch (const std::exception&) {
    }
}

}  // namespace lumivane::DemoVideoGenerator
