// The reading half of QuickTimeAtomPatcher: atom listing, the path to the primary video
// sample entry, and the colour tags stored in that entry.

#include <algorithm>
#include <cstring>

#include "LumivaneKit/media/AtomFileSource.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"

namespace lumivane {

// Reading at or past the end gives 0, and a read that crosses the end is cut short: with 10 bytes
// held, offset 8 and count 8 copy 2. The first test also keeps the subtraction below it from
// wrapping.
std::size_t MemoryAtomSource::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
}

namespace QuickTimeAtomPatcher {
namespace {

// Largest single read the reader ever asks for by itself is a whole `moov` (below 256 MiB);
// anything beyond that is refused rather than allocated.
constexpr std::int64_t kLargestRead = std::int64_t{1} << 30;

// One byte of 128 or more replaces the whole type, so a caller never sees half a name. Control
// characters pass unchanged. The caller must supply four readable bytes.
std::string decodeType(const std::uint8_t* bytes) {
    std::string type(4, '?');
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] >= 128) return "????";
        type[static_cast<std::size_t>(i)] = static_cast<char>(bytes[i]);
    }
    return type;
}

std::optional<AtomHeader> firstOfType(const std::vector<AtomHeader>& atoms, const char* type) {
    for (const auto& atom : atoms) {
        if (atom.type == type) return atom;
    }
    return std::nullopt;
}

std::vector<AtomHeader> childrenOf(AtomByteSource& source, const AtomHeader& parent) {
    return readChildAtoms(source, parent.payloadOffset(), parent.end());
}

}  // namespace

// Turns a short read into an exception, so callers can index the result up to `count` without
// testing its length. Negative counts are refused before the cast, which would turn them into huge
// sizes.
std::vector<std::uint8_t> readBytes(AtomByteSource& source, std::uint64_t offset, std::int64_t count) {
    const auto eof = [&] {
        return AtomPatchError::unreadableFile("Unexpected EOF at offset " + std::to_string(offset) + " (needed " +
                                              std::to_string(count) + " bytes).");
    };
    if (count < 0 || count > kLargestRead) throw eof();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    const std::size_t n = source.readAt(offset, bytes.data(), bytes.size());
    if (n < bytes.size() || (count > 0 && n == 0)) throw eof();
    return bytes;
}

// Most significant byte first: 00 00 00 12 (hex) gives 18. There is no bounds check here, so the
// caller must make sure that four bytes exist from `index` on.
std::uint32_t readUInt32BE(std::span<const std::uint8_t> bytes, std::size_t index) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[index + i];
    return value;
}

std::uint64_t readUInt64BE(std::span<const std::uint8_t> bytes, std::size_t index) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | bytes[index + i];
    return value;
}

// Only malformed headers end the list quietly; a read that fails still throws from readBytes. Up
// to seven bytes left over at the end are ignored, being too few for a header.
std::vector<AtomHeader> readChildAtoms(AtomByteSource& source, std::uint64_t start, std::uint64_t end) {
    std::vector<AtomHeader> atoms;
    std::uint64_t cursor = start;
    // All arithmetic is on "bytes left" so that no sum can wrap.
    while (cursor <= end && end - cursor >= 8) {
        const std::uint64_t left = end - cursor;
        const auto header = readBytes(source, cursor, 8);
        const std::uint32_t size32 = readUInt32BE(header, 0);
        AtomHeader atom;
        atom.offset = cursor;
        atom.type = decodeType(header.data() + 4);
        if (size32 == 0) {
            // Eight zero bytes end the list. This is tested before the size-0 rule is applied, or
            // zero padding would be listed as an atom that covers the rest of the range.
            if (header[4] == 0 && header[5] == 0 && header[6] == 0 && header[7] == 0) break;
            atom.size = left;
            atom.headerSize = 8;
        } else if (size32 == 1) {
            if (left < 16) break;
            const auto extended = readBytes(source, cursor + 8, 8);
            atom.size = readUInt64BE(extended, 0);
            // A size smaller than the 16-byte header itself would make payloadSize() wrap to a
            // huge number. The `size32 < 8` branch guards the short form in the same way.
            if (atom.size <= 15) break;
            atom.headerSize = 16;
        } else if (size32 < 8) {
            break;
        } else {
            atom.size = size32;
            atom.headerSize = 8;
        }
        // Each listed atom therefore ends within the range, and since its size is at least 8 the
        // cursor always moves forward, so the loop must finish.
        if (atom.size > left) break;
        cursor += atom.size;
        atoms.push_back(std::move(atom));
    }
    return atoms;
}

std::optional<VideoEntryLocation> locatePrimaryVideoSampleEntry(AtomByteSource& source, std::uint64_t fileSize) {
    const auto top = readChildAtoms(source, 0, fileSize);
    const auto moov = firstOfType(top, "moov");
    if (!moov) return std::nullopt;

    // A track that lacks any needed atom is passed over and the search goes on, so the result is
    // the first video track whose path is complete, not simply the first one.
    for (const auto& trak : childrenOf(source, *moov)) {
        if (trak.type != "trak") continue;
        const auto mdia = firstOfType(childrenOf(source, trak), "mdia");
        if (!mdia) continue;
        const auto mdiaChildren = childrenOf(source, *mdia);
        const auto hdlr = firstOfType(mdiaChildren, "hdlr");
        if (!hdlr) continue;
        // The handler type fills payload bytes 8 to 11, after the version, flags and one other
        // 4-byte field, so a shorter payload cannot hold it.
        if (hdlr->payloadSize() < 12) continue;
        const auto handler = readBytes(source, hdlr->payloadOffset(), 12);
        if (decodeType(handler.data() + 8) != "vide") continue;

        const auto minf = firstOfType(mdiaChildren, "minf");
        if (!minf) continue;
        const auto stbl = firstOfType(childrenOf(source, *minf), "stbl");
        if (!stbl) continue;
        const auto stsd = firstOfType(childrenOf(source, *stbl), "stsd");
        if (!stsd) continue;
        // Sixteen bytes are the version, flags and entry count (8) plus the header of at least one
        // entry (8). The stored count is not used: entries are found by walking them as atoms, and
        // the first one is taken.
        if (stsd->payloadSize() < 16) continue;
        const auto entries = readChildAtoms(source, stsd->payloadOffset() + 8, stsd->end());
        if (entries.empty()) continue;

        return VideoEntryLocation{*moov, trak, *mdia, *minf, *stbl, *stsd, entries.front(), entries.front().type};
    }
    return std::nullopt;
}

std::vector<AtomHeader> readSampleEntryChildren(AtomByteSource& source, const AtomHeader& entry) {
    // An entry of 86 bytes with an 8-byte header has a payload of exactly 78, so it has no
    // children. This test also keeps the start of the child list from passing the entry's end.
    if (entry.payloadSize() <= kImageDescriptionSize) return {};
    return readChildAtoms(source, entry.payloadOffset() + kImageDescriptionSize, entry.end());
}

ColorMetadata inspectColorMetadata(AtomByteSource& source) {
    ColorMetadata metadata;
    const std::uint64_t fileSize = source.size();
    const auto location = locatePrimaryVideoSampleEntry(source, fileSize);
    if (!location) return metadata;
    metadata.videoSampleEntryFourCC = location->codecFourCC;

    for (const auto& child : readSampleEntryChildren(source, location->sampleEntry)) {
        // Ten bytes hold the 4-byte kind and three 16-bit codes. When several usable tags exist,
        // each overwrites the fields it sets, so the last one in file order wins.
        if (child.type == "colr" && child.payloadSize() >= 10) {
            const auto payload = readBytes(source, child.payloadOffset(),
                                           static_cast<std::int64_t>(std::min<std::uint64_t>(child.payloadSize(), 16)));
            const std::string kind(payload.begin(), payload.begin() + 4);
            if (kind != "nclc" && kind != "nclx") continue;
            metadata.hasColrAtom = true;
            metadata.colrType = kind;
            metadata.colorPrimaries = static_cast<std::uint16_t>(payload[4] << 8 | payload[5]);
            metadata.transferFunction = static_cast<std::uint16_t>(payload[6] << 8 | payload[7]);
            metadata.matrixCoefficients = static_cast<std::uint16_t>(payload[8] << 8 | payload[9]);
            metadata.colrAtomFileOffset = child.offset;
            // The flag is the top bit of the eleventh payload byte, which "nclc" does not have. An
            // "nclx" tag of only ten bytes leaves the field as it was.
            if (kind == "nclx" && payload.size() >= 11) metadata.fullRangeFlag = (payload[10] & 0x80) != 0;
        } else if (child.type == "gama" && child.payloadSize() >= 4) {
            const auto payload = readBytes(source, child.payloadOffset(), 4);
            metadata.hasGamaAtom = true;
            // The value is 16.16 fixed point, so dividing by 65536 restores the fraction:
            // 0x00023333 is 144179, which gives about 2.2.
            metadata.gamaAtomValue = static_cast<double>(readUInt32BE(payload, 0)) / 65536.0;
            metadata.gamaAtomFileOffset = child.offset;
        }
    }
    return metadata;
}

ColorMetadata inspectColorMetadata(const std::filesystem::path& url) {
    platform::PosixFile file = platform::PosixFile::openForReading(url);
    FileAtomSource source(file);
    return inspectColorMetadata(source);
    // The file closes when it goes out of scope, on every path, ignoring close errors.
}

}  // namespace QuickTimeAtomPatcher
}  // namespace lumivane
