#pragma once
// Limits and checks of the colour-atom insertion, exposed for tests.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lumivane::QuickTimeAtomPatcher {

/// A `moov` of this size or more is refused (every enclosing size then fits 32 bits).
inline constexpr std::uint64_t kMoovSizeBound = 268'435'456;
/// Free space wanted on top of the new file's size.
inline constexpr std::uint64_t kFreeSpaceMargin = 67'108'864;

/// The refusal text when `capacity` is known (at least 1) and below the new file's size
/// plus the margin; nothing when the write may go ahead.
/// `definiteSubject` names the added atom ("the color tag").
std::optional<std::string> freeSpaceRefusal(std::uint64_t newFileSize, std::optional<std::uint64_t> capacity,
                                            const std::string& definiteSubject = "the color tag");

/// ".<name>.lumivane.tmp" in the file's folder.
std::filesystem::path temporaryPathFor(const std::filesystem::path& file);

}  // namespace lumivane::QuickTimeAtomPatcher
