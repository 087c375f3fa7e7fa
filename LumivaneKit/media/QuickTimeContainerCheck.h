#pragma once
// A walk over the structure of a QuickTime or MPEG-4 file that says where it is damaged:
// atoms that run past their parent or the end of the file, impossible sizes, a size of 0
// on an atom that is not the last, a time scale of 0, a track that claims to last far
// longer than its samples, and samples that lie outside the media data. The colour-tag
// reader looks past such damage (it only needs the sample entry); a scan must not.

#include <optional>
#include <string>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"

namespace lumivane::QuickTimeContainerCheck {

/// Where the container is damaged, in words ("the 'moov' atom at byte 4,096 claims 9,781
/// bytes, but only 9,681 are left in the file"); nothing when its structure is sound.
/// Reads atom headers, the time scales and the sample tables, never media data. Read
/// failures of the source pass through.
std::optional<std::string> findDamage(AtomByteSource& source);

/// Whether the first bytes look like the start of a QuickTime or MPEG-4 file (a known
/// top-level atom type with a plausible size), so that a file the media library cannot
/// open is still worth looking at for damage.
bool looksLikeMovie(AtomByteSource& source);

}  // namespace lumivane::QuickTimeContainerCheck
