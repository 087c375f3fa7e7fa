/*
 * Copies one child atom of a movie's primary video sample entry out as raw bytes, and puts such
 * bytes into another movie's entry. Both directions locate the child through entryChild, which
 * walks the entry afresh on each call. The writer takes the atom's type from the bytes themselves,
 * then either overwrites a child of equal size or leaves the work to insertSampleEntryAtom.
 */
#include "LumivaneKit/media/VideoSampleEntryCarryOver.h"

#include "LumivaneKit/media/AtomFileSource.h"

namespace lumivane::QuickTimeAtomPatcher {
namespace {

std::optional<AtomHeader> entryChild(AtomByteSource& source, const std::string& type) {
    const auto location = locatePrimaryVideoSampleEntry(source, source.size());
    if (!location) return std::nullopt;
    for (const auto& child : readSampleEntryChildren(source, location->sampleEntry)) {
        if (child.type == type) return child;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readVideoSampleEntryAtom(const std::filesystem::path& movie,
                                                                  const std::string& type) {
    platform::PosixFile file = platform::PosixFile::openForReading(movie);
    FileAtomSource source(file);
    const auto child = entryChild(source, type);
    if (!child) return std::nullopt;
    return readBytes(source, child->offset, static_cast<std::int64_t>(child->size));
}

void carryVideoSampleEntryAtom(const std::filesystem::path& copy, std::span<const std::uint8_t> atom,
                               const InsertedAtomWording& wording, bool privateWorkFile) {
    // Bytes 0 to 3 of an atom hold its size and bytes 4 to 7 its type, so anything shorter must be
    // refused before the type is read.
    if (atom.size() < 8) throw AtomPatchError::writeFailed("The " + wording.definite + " atom is incomplete.");
    const std::string type(atom.begin() + 4, atom.begin() + 8);
    {
        // The inner block ends this handle's life before insertSampleEntryAtom is given the same
        // path.
        platform::PosixFile file = platform::PosixFile::openForUpdating(copy);
        FileAtomSource source(file);
        if (const auto existing = entryChild(source, type)) {
            // With equal sizes the bytes after the atom keep their offsets, so no enclosing atom
            // size needs to change.
            if (existing->size != atom.size()) {
                throw AtomPatchError::writeFailed("The copy already has " + wording.indefinite +
                                                  " of another size, so it can't be replaced safely.");
            }
            file.writeAt(existing->offset, atom.data(), atom.size());
            file.sync();
            file.close();
            return;
        }
    }
    insertSampleEntryAtom(copy, atom, wording, privateWorkFile);
}

}  // namespace lumivane::QuickTimeAtomPatcher
