/*
 * Builds the errors of the atom reader and patcher: each factory pairs a kind with its wording and
 * hands both to the private constructor, which passes the text on to LumivaneError.
 */
#include "LumivaneKit/media/AtomPatchError.h"

namespace lumivane {

// The kind's position in the enum doubles as the numeric error code, so reordering Kind changes
// the codes.
AtomPatchError::AtomPatchError(Kind kind, std::string payload, const std::string& description)
    : LumivaneError(errorDomain, static_cast<int>(kind), description), kind_(kind), payload_(std::move(payload)) {}

AtomPatchError AtomPatchError::unreadableFile(const std::string& message) {
    return AtomPatchError(Kind::unreadableFile, message, "Could not read media container: " + message);
}

// Expects the extension without its dot, since the text adds one: "avi" reads "(got .avi)".
AtomPatchError AtomPatchError::unsupportedContainer(const std::string& fileExtension) {
    return AtomPatchError(Kind::unsupportedContainer, fileExtension,
                          "Lossless atom patching supports .mov, .mp4, and .m4v containers (got ." + fileExtension +
                              ").");
}

AtomPatchError AtomPatchError::writeFailed(const std::string& message) {
    return AtomPatchError(Kind::writeFailed, message, "Failed to write patched container: " + message);
}

AtomPatchError AtomPatchError::noMoovAtom() {
    return AtomPatchError(Kind::noMoovAtom, {}, "No QuickTime/MP4 'moov' atom found in file.");
}

AtomPatchError AtomPatchError::noVideoSampleEntry() {
    return AtomPatchError(Kind::noVideoSampleEntry, {}, "No video sample description ('stsd') found in file.");
}

}  // namespace lumivane
