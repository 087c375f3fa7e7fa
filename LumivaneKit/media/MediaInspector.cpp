#include "LumivaneKit/media/MediaInspector.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "LumivaneKit/media/AtomFileSource.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/media/QuickTimeContainerCheck.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/platform/file/PosixFile.h"

namespace lumivane::MediaInspector {
namespace {

namespace fs = std::filesystem;

// Rounds half away from zero into [low, high]; NaN goes to `low`.
std::int64_t roundedClamped(double value, std::int64_t low, std::int64_t high) {
    if (!(value >= static_cast<double>(low))) return low;
    if (value >= static_cast<double>(high)) return high;
    return std::max(low, static_cast<std::int64_t>(std::round(value)));
}

// Pictures beyond this are not real; the clamp keeps every later product finite.
constexpr std::int64_t kLargestDimension = 1 << 20;

LumivaneError noVideoTrack(const fs::path& url) {
    return LumivaneError(errorDomain, 1, "No video track found in " + url.filename().string() + ".");
}

/// Where the movie's container is damaged, when it is. With `onlyWhenMovieLike` (the
/// media library could not open the file) only a file that starts like a movie is looked
/// at, and a failure to read it is no answer.
std::optional<std::string> containerDamage(const fs::path& url, bool onlyWhenMovieLike) {
    try {
        platform::PosixFile file = platform::PosixFile::openForReading(url);
        FileAtomSource source(file);
        if (onlyWhenMovieLike && !QuickTimeContainerCheck::looksLikeMovie(source)) return std::nullopt;
        return QuickTimeContainerCheck::findDamage(source);
    } catch (const std::exception&) {
        if (onlyWhenMovieLike) return std::nullopt;
        throw;
    }
}

LumivaneError damagedContainer(const fs::path& url, const std::string& where) {
    return LumivaneError(errorDomain, 2, "The movie container of " + url.filename().string() + " is damaged: " + where + ".");
}

}  // namespace

std::string fourCCString(std::uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(code >> (24 - 8 * i));
        if (byte > 127) return "unkn";
        text[static_cast<std::size_t>(i)] = static_cast<char>(byte);
    }
    return text;
}

std::string friendlyCodecName(const std::string& code) {
    static const std::pair<const char*, const char*> names[] = {
        {"ap4x", "Apple ProRes 4444 XQ"}, {"ap4h", "Apple ProRes 4444"},     {"apch", "Apple ProRes 422 HQ"},
        {"apcn", "Apple ProRes 422"},     {"apcs", "Apple ProRes 422 LT"},   {"apco", "Apple ProRes 422 Proxy"},
        {"aprn", "Apple ProRes RAW"},     {"aprh", "Apple ProRes RAW"},      {"hvc1", "HEVC / H.265"},
        {"hev1", "HEVC / H.265"},         {"avc1", "H.264 / AVC"},           {"avc3", "H.264 / AVC"},
        {"av01", "AV1"},                  {"dvh1", "Dolby Vision HEVC"},     {"dvhe", "Dolby Vision HEVC"},
        {"mp4v", "MPEG-4 Video"},
    };
    for (const auto& [fourCC, name] : names) {
        if (code == fourCC) return name;
    }
    return asciiUppercased(code);
}

std::string fastFileFingerprint(const fs::path& url, std::int64_t fileSize) {
    platform::PosixFile file;
    try {
        file = platform::PosixFile::openForReading(url);
    } catch (const LumivaneError&) {
        return "00000000";
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return "00000000";

    unsigned char sizeBytes[8];
    const auto size = static_cast<std::uint64_t>(fileSize);
    for (int i = 0; i < 8; ++i) sizeBytes[i] = static_cast<unsigned char>(size >> (8 * i));
    EVP_DigestUpdate(ctx.get(), sizeBytes, sizeof sizeBytes);

    constexpr std::size_t kMiB = 1'048'576;
    std::vector<unsigned char> buffer(kMiB);
    // A read that fails feeds nothing and the steps go on.
    auto readInto = [&](std::uint64_t at) {
        try {
            const std::size_t n = file.readAt(at, buffer.data(), buffer.size());
            EVP_DigestUpdate(ctx.get(), buffer.data(), n);
        } catch (const LumivaneError&) {
        }
    };
    readInto(0);
    if (fileSize > 2 * static_cast<std::int64_t>(kMiB)) readInto(static_cast<std::uint64_t>(fileSize) - kMiB);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length < 8) return "00000000";
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 16);
}

VideoMediaInfo makeMediaInfo(const fs::path& url, const platform::ProbedMovie& movie, std::int64_t fileSize,
                             const ColorMetadata& colorMetadata, const std::string& fingerprint) {
    if (movie.videoTracks.empty()) {
        throw noVideoTrack(url);
    }
    const platform::ProbedVideoTrack& video = movie.videoTracks.front();

    VideoMediaInfo info;
    info.url = url;
    info.fileName = url.filename().string();
    info.fileSizeBytes = fileSize;

    // Displayed size: the transform applied to the natural size, absolute and rounded.
    const auto& [a, b, c, d] = video.transform;
    info.width = roundedClamped(std::fabs(a * video.naturalWidth + c * video.naturalHeight), 1, kLargestDimension);
    info.height = roundedClamped(std::fabs(b * video.naturalWidth + d * video.naturalHeight), 1, kLargestDimension);

    const double nominal = static_cast<double>(video.nominalFrameRate);
    const double fps = nominal > 0 ? nominal : 24.0;
    info.frameRate = fps;
    // A duration that is negative, not a number or infinite is stored as 0.
    const double duration = movie.durationSeconds;
    info.durationSeconds = duration >= 0 && std::isfinite(duration) ? duration : 0;
    info.totalFrames = roundedClamped(info.durationSeconds * fps, 1, std::numeric_limits<std::int64_t>::max());

    if (video.minFrameDurationSeconds) {
        const double m = *video.minFrameDurationSeconds;
        info.isVariableFrameRate = m > 0 && fps > 0 && std::fabs(1.0 / m - fps) > std::max(0.08 * fps, 1.5);
    }
    info.videoBitrateMbps = static_cast<double>(video.estimatedDataRate) / 1'000'000.0;
    info.codecFourCC = video.mediaSubType ? fourCCString(*video.mediaSubType) : "unkn";
    info.codecDisplayName = friendlyCodecName(info.codecFourCC);

    info.hasAudioTrack = !movie.audioTracks.empty();
    if (info.hasAudioTrack && movie.audioTracks.front().described) {
        info.audioSampleRate = movie.audioTracks.front().sampleRate;
        info.audioChannels = movie.audioTracks.front().channels;
    }

    info.containerExtension = lowercasedExtension(url);
    info.colorMetadata = colorMetadata;
    info.sha256Short = fingerprint;
    return info;
}

VideoMediaInfo inspect(const fs::path& url) {
    platform::ProbedMovie movie;
    try {
        movie = platform::probeMovie(url);
    } catch (const LumivaneError&) {
        // Damage explains the failure better than the media library's own words.
        if (const auto where = containerDamage(url, true)) throw damagedContainer(url, *where);
        throw;
    }
    // A structure the media library reads past (a wrong atom size, a zero time scale, a
    // sample outside the media data) would make frames or sound go missing unnoticed.
    if (movie.isQuickTimeFamily) {
        if (const auto where = containerDamage(url, false)) throw damagedContainer(url, *where);
    }
    // Refused here already, before the file's size and fingerprint are read for nothing.
    if (movie.videoTracks.empty()) {
        throw noVideoTrack(url);
    }
    struct stat attributes {};
    if (::stat(url.c_str(), &attributes) != 0) throw platform::FileError("read the attributes of", url, errno);
    const std::int64_t fileSize = attributes.st_size;

    ColorMetadata colorMetadata;
    try {
        colorMetadata = QuickTimeAtomPatcher::inspectColorMetadata(url);
    } catch (const std::exception&) {
        colorMetadata = ColorMetadata{};  // unreadable tags read as no tags
    }
    return makeMediaInfo(url, movie, fileSize, colorMetadata, fastFileFingerprint(url, fileSize));
}

}  // namespace lumivane::MediaInspector
