#pragma once
// The media probe: a movie file in, its VideoMediaInfo out.

#include <cstdint>
#include <filesystem>
#include <string>

#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/platform/ffmpeg/MediaProbeSource.h"

namespace lumivane::MediaInspector {

inline constexpr const char* errorDomain = "Lumivane.MediaInspector";

/// Probes a movie. Fails with code 1 when it has no video track and with code 2 when its
/// QuickTime / MPEG-4 container is damaged (the message says where); failures to open
/// or read the file pass through.
VideoMediaInfo inspect(const std::filesystem::path& url);

/// Display name of a four-character codec code ("avc1" → "H.264 / AVC"); unknown codes
/// come back in upper case.
std::string friendlyCodecName(const std::string& fourCC);

// The steps of `inspect`, exposed for tests.

/// The four bytes, most significant first, as ASCII; "unkn" when any byte is above 127.
std::string fourCCString(std::uint32_t code);
/// 16 hex digits of SHA-256 over the size and the first and last MiB; "00000000" when the
/// file cannot be opened.
std::string fastFileFingerprint(const std::filesystem::path& url, std::int64_t fileSize);
/// The media facts from the probed tracks and the other readings.
VideoMediaInfo makeMediaInfo(const std::filesystem::path& url, const platform::ProbedMovie& movie,
                             std::int64_t fileSize, const ColorMetadata& colorMetadata, const std::string& fingerprint);

}  // namespace lumivane::MediaInspector
