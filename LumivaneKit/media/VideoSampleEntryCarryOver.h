#pragma once
// Carrying single child atoms of a movie's primary video sample entry (such as the clean
// aperture, `clap`) over to a copy whose muxer does not write them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"

namespace lumivane::QuickTimeAtomPatcher {

/// The whole first child atom of `type` (header included) of the movie's primary video
/// sample entry, or nothing when the entry has none (or the file has no video entry).
std::optional<std::vector<std::uint8_t>> readVideoSampleEntryAtom(const std::filesystem::path& movie,
                                                                  const std::string& type);

/// Puts a whole atom into the primary video sample entry of `copy`: a child of the same
/// type and size already there is overwritten in place, otherwise the atom is added as
/// the entry's last child (see insertSampleEntryAtom). A child of the same type but
/// another size is refused.
void carryVideoSampleEntryAtom(const std::filesystem::path& copy, std::span<const std::uint8_t> atom,
                               const InsertedAtomWording& wording, bool privateWorkFile);

}  // namespace lumivane::QuickTimeAtomPatcher
