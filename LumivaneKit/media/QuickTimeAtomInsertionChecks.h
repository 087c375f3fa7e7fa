#pragma once
// Limits and checks of the colour-atom insertion, exposed for tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"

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

/// ".<name>.lumivane.tmp" in the file's folder, shortened as every temporary name is
/// when the file's name is near the longest one (temporaryNameBeside).
std::filesystem::path temporaryPathFor(const std::filesystem::path& file);

/// "“<name>” is read-only. Your video was not changed."
std::string readOnlyRefusal(const std::filesystem::path& movie);

/// insertSampleEntryAtom for a caller that already holds the movie's MovieFixLock (or
/// whose file is private, `privateWorkFile`). Refuses, before anything is written, a
/// movie this process may not write and one with more than one name (hard links).
void insertSampleEntryAtomLocked(const std::filesystem::path& url, std::span<const std::uint8_t> atom,
                                 const InsertedAtomWording& wording, bool privateWorkFile);

/// Called, when set, once the temporary file holds the complete new movie and before it
/// takes the movie's place: tests pause or disturb an insertion there. Not thread-safe:
/// set it only while no insertion runs.
using TemporaryFileHook = std::function<void(const std::filesystem::path& temporary)>;
TemporaryFileHook& temporaryFileWrittenHook();

/// How the insertion asks for the free space of the movie's folder: the platform's
/// answer unless a test puts a volume of its own in place.
using CapacityQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)>;
CapacityQuery& availableCapacityQuery();

}  // namespace lumivane::QuickTimeAtomPatcher
