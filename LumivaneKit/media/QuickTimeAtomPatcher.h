#pragma once
// Reader and lossless rewriter of the colour tags (`colr`, `gama`) in the primary video
// sample entry of a QuickTime or MPEG-4 movie. The reader looks only at atom headers and
// a few payload bytes; the writer changes at most ten bytes of an existing tag, or adds a
// missing `colr` atom by writing a complete new file beside the movie and swapping it in.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "LumivaneKit/media/AtomPatchError.h"
#include "LumivaneKit/model/ColorMetadata.h"

namespace lumivane {

/// One listed atom.
struct AtomHeader {
    std::uint64_t offset = 0;      // first header byte in the file
    std::uint64_t size = 0;        // header included; a size-0 atom runs to the end of its range
    std::uint64_t headerSize = 8;  // 8, or 16 for the extended form
    std::string type;              // four ASCII characters, "????" when any byte is not ASCII

    std::uint64_t end() const noexcept { return offset + size; }
    std::uint64_t payloadOffset() const noexcept { return offset + headerSize; }
    std::uint64_t payloadSize() const noexcept { return size - headerSize; }
    friend bool operator==(const AtomHeader&, const AtomHeader&) = default;
};

/// The path from `moov` down to the primary video sample entry.
struct VideoEntryLocation {
    AtomHeader moov, trak, mdia, minf, stbl, stsd, sampleEntry;
    std::string codecFourCC;  // the sample entry's type, e.g. "avc1"
};

/// Random-access bytes the reader walks: an open file, or a buffer in memory.
class AtomByteSource {
public:
    virtual ~AtomByteSource() = default;
    /// Reads up to `count` bytes at `offset`; fewer only at the end of the data.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
    /// The size of the data (for a file: the position after seeking to its end).
    virtual std::uint64_t size() = 0;
};

class MemoryAtomSource final : public AtomByteSource {
public:
    explicit MemoryAtomSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;
    std::uint64_t size() override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

/// What adding an atom to the primary video sample entry will write: the new file is the
/// bytes before the old `moov`, the rebuilt `moov`, then the bytes after the old `moov`.
struct SampleEntryInsertionPlan {
    std::uint64_t fileSize = 0;
    std::uint64_t moovOffset = 0;
    std::uint64_t oldMoovSize = 0;
    std::uint64_t insertionPoint = 0;  // file offset (in the old file) where the atom goes
    std::uint64_t delta = 0;           // bytes added: the atom's size (18 for "nclc", 19 for "nclx")
    bool mediaFollowsHeader = false;   // chunk offsets were shifted by delta
    std::vector<std::uint8_t> newMoov;
};
using ColrInsertionPlan = SampleEntryInsertionPlan;

/// How refusal texts name the atom being added.
struct InsertedAtomWording {
    std::string indefinite;  // "a color tag"
    std::string definite;    // "the color tag"
};
inline const InsertedAtomWording kColorTagWording{"a color tag", "the color tag"};

namespace QuickTimeAtomPatcher {

// Reader -------------------------------------------------------------------------------

/// The colour tags of the movie's primary video sample entry. A file that is not a movie,
/// or has no video track, gives the record without tags (no error).
ColorMetadata inspectColorMetadata(const std::filesystem::path& url);
ColorMetadata inspectColorMetadata(AtomByteSource& source);

/// Exactly `count` bytes at `offset`, or AtomPatchError::unreadableFile.
std::vector<std::uint8_t> readBytes(AtomByteSource& source, std::uint64_t offset, std::int64_t count);
std::uint64_t readUInt64BE(std::span<const std::uint8_t> bytes, std::size_t index);
std::uint32_t readUInt32BE(std::span<const std::uint8_t> bytes, std::size_t index);
/// The atoms that follow each other from `start` and fit before `end`; a malformed atom
/// quietly ends the list.
std::vector<AtomHeader> readChildAtoms(AtomByteSource& source, std::uint64_t start, std::uint64_t end);
std::optional<VideoEntryLocation> locatePrimaryVideoSampleEntry(AtomByteSource& source, std::uint64_t fileSize);
/// A video sample entry's own fields (the image description) come before its child atoms.
inline constexpr std::uint64_t kImageDescriptionSize = 78;
/// The child atoms of a video sample entry, after its image description; none when the
/// entry is no longer than the description.
std::vector<AtomHeader> readSampleEntryChildren(AtomByteSource& source, const AtomHeader& entry);

// Writer -------------------------------------------------------------------------------

/// The name of the corrected copy of `movie`: its name without the extension, then
/// "_GammaFixed." and the extension in lower case ("Spot_v3.MOV" -> "Spot_v3_GammaFixed.mov"),
/// shortened as fittedFileName does when that would be too long for the file system.
std::string fixedCopyName(const std::filesystem::path& movie);

/// Writes the target's triplet (and gamma, where a `gama` atom exists) into the movie
/// itself or into its corrected copy (fixedCopyName) beside it, adding a `colr` atom when
/// the sample entry has none. The movie stays locked against other fixes for the whole
/// call; a movie another fix holds is refused at once ("… is being fixed by another
/// run."), and so is a movie this process may not write ("… is read-only."). Bytes
/// changed in place are flushed to storage before the call returns. Tags that already
/// hold the target are not written again: the movie (bytes and modification time) stays
/// as it was, and the result reports the same tags before and after.
GammaPatchResult patchColorTags(const std::filesystem::path& url, GammaPatchTarget target, bool inPlace);
/// Writes earlier tags back over the existing atoms (undo of a patch that overwrote them),
/// under the same lock and with the same refusals.
GammaPatchResult restoreColorTags(const std::filesystem::path& url, const ColorMetadata& wanted);

/// Adds a `colr` atom to a movie whose primary video sample entry has none. The movie is
/// replaced only when the whole new file has been written and verified; it is locked
/// against other fixes meanwhile.
void insertMissingColrAtom(const std::filesystem::path& url, GammaPatchTarget target, bool isMP4);
/// Every check and the rebuilt `moov` of an insertion, with nothing written.
ColrInsertionPlan planColrInsertion(AtomByteSource& source, GammaPatchTarget target, bool isMP4);
/// The 18-byte "nclc" or 19-byte "nclx" atom for the target.
std::vector<std::uint8_t> makeColrAtom(GammaPatchTarget target, bool isMP4);
/// Adds delta to every `stco`/`co64` entry of a whole `moov` held in memory.
void shiftChunkOffsets(std::vector<std::uint8_t>& moov, std::uint64_t delta,
                       const InsertedAtomWording& wording = kColorTagWording);

/// Adds a complete atom (header included) as the last child of the primary video sample
/// entry, with the same checks and the same whole-file rewrite as the `colr` insertion.
/// `privateWorkFile` marks a file no one else sees yet (a copy still under its temporary
/// name): when its `moov` is the last atom the grown `moov` is written over it in place.
/// Any other file is locked against other fixes meanwhile, and refused when this process
/// may not write it or when it has more than one name (hard links). The new file keeps
/// the movie's owner (where permitted), permissions and extended attributes.
void insertSampleEntryAtom(const std::filesystem::path& url, std::span<const std::uint8_t> atom,
                           const InsertedAtomWording& wording, bool privateWorkFile = false);
/// Every check and the rebuilt `moov` of such an insertion, with nothing written.
SampleEntryInsertionPlan planSampleEntryAtomInsertion(AtomByteSource& source, std::span<const std::uint8_t> atom,
                                                      const InsertedAtomWording& wording);

void appendUInt16BE(std::vector<std::uint8_t>& bytes, std::uint16_t value);
void appendUInt32BE(std::vector<std::uint8_t>& bytes, std::uint32_t value);

/// The 16.16 fixed-point form of a gamma, or nothing when it does not fit 32 bits.
std::optional<std::uint32_t> gammaFixedPoint(double gamma);

}  // namespace QuickTimeAtomPatcher
}  // namespace lumivane
