/*
 * Searches a movie for structural damage and describes the first problem in words; an empty result
 * means that none was found. The top-level atoms are listed first, then `walk` fills a Tree with
 * the children of the containers under `moov`, and the later checks look atoms up there. For each
 * sound or video track the declared duration is compared with the sample times, and the chunks are
 * tested against the `mdat` ranges. Sample tables that are absent or too large are left unjudged.
 * Tracks hold pointers into the tree, so it must be finished before they are taken.
 */
#include "LumivaneKit/media/QuickTimeContainerCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

namespace lumivane::QuickTimeContainerCheck {
namespace {

using QuickTimeAtomPatcher::readBytes;
using QuickTimeAtomPatcher::readUInt32BE;
using QuickTimeAtomPatcher::readUInt64BE;

/// Containers whose children are walked: the path to every sample table.
const std::set<std::string> kContainers = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "mvex"};
/// Atoms that only ever stand at the top of a file.
const std::set<std::string> kTopLevelOnly = {"ftyp", "moov", "mdat", "moof", "mfra", "styp", "sidx"};
/// Types a movie file starts with.
const std::set<std::string> kFirstAtoms = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid", "junk"};
/// Every type that may stand at the top of a movie file.
const std::set<std::string> kTopLevelTypes = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid", "junk",
                                              "moof", "mfra", "meta", "styp", "sidx", "pdin", "prft", "emsg", "ssix"};
/// No real sample is this large, and the media library refuses such a size.
constexpr std::uint64_t kLargestSample = 0x3FFFFFFF;
/// A sample table beyond this is not read into memory (4 million samples).
constexpr std::uint64_t kLargestTable = std::uint64_t{16} << 20;

std::string typeText(const std::vector<std::uint8_t>& header) {
    std::string type(4, '?');
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = header[4 + static_cast<std::size_t>(i)];
        if (b >= 128 || b < 32) return "????";
        type[static_cast<std::size_t>(i)] = static_cast<char>(b);
    }
    return type;
}

// Worded to fit the start or the middle of a sentence, as in "the 'moov' atom at byte 32"; the
// callers add the rest.
std::string name(const AtomHeader& atom) {
    return "the '" + atom.type + "' atom at byte " + std::to_string(atom.offset);
}

// The values come from 64-bit counts divided by a time scale of at least 1, so they have at most
// 20 digits before the point and fit the buffer.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// When damage is found, `atoms` still holds those accepted before it, which lets listLevel blame
// the one in front. `failedType` is set for every header read, so it means something only together
// with `damage`.
struct Level {
    std::vector<AtomHeader> atoms;
    std::optional<std::string> damage;
    std::string failedType;  // the type of the atom the damage is in
};

// A null `parent` stands for the top of the file, where a size of 0 is allowed and messages say
// "the file" instead of naming a container.
Level listAtoms(AtomByteSource& source, std::uint64_t start, std::uint64_t end, const AtomHeader* parent);

// Lists the atoms from `start` to `end`. Inside a parent every atom must fit and carry a
// real size; at the top of the file a size of 0 runs to its end. A few bytes too few for
// a header are padding.
Level listLevel(AtomByteSource& source, std::uint64_t start, std::uint64_t end, const AtomHeader* parent) {
    Level level = listAtoms(source, start, end, parent);
    // At the top of the file, garbage right after an atom usually means that atom's size
    // is wrong: name it.
    if (level.damage && !parent && !level.atoms.empty() && !kTopLevelTypes.count(level.failedType)) {
        // If an `mdat` states too small a size, the next header is read from the middle of its
        // media bytes and shows a meaningless type, so the `mdat` is named. A damaged atom of a
        // known top-level type keeps its own message.
        const AtomHeader& previous = level.atoms.back();
        level.damage = name(previous) + " is followed by bytes that are no atom (at byte " +
                       std::to_string(previous.end()) + "), so its size is likely wrong";
    }
    return level;
}

// Follows the same layout rules as the reader's readChildAtoms, but reports a bad header where
// that function quietly stops. The list ends without damage when fewer than eight bytes remain or
// eight zero bytes are met.
Level listAtoms(AtomByteSource& source, std::uint64_t start, std::uint64_t end, const AtomHeader* parent) {
    Level level;
    const std::string where = parent ? "its parent " + name(*parent) : "the file";
    std::uint64_t cursor = start;
    while (cursor < end && end - cursor >= 8) {
        const std::uint64_t left = end - cursor;
        const auto header = readBytes(source, cursor, 8);
        const std::uint32_t size32 = readUInt32BE(header, 0);
        AtomHeader atom;
        atom.offset = cursor;
        atom.type = typeText(header);
        atom.headerSize = 8;
        // Recorded before any size is tested, so that every early return below leaves the type of
        // the failing atom behind.
        level.failedType = atom.type;
        if (size32 == 0) {
            if (header[4] == 0 && header[5] == 0 && header[6] == 0 && header[7] == 0) break;  // end of the list
            if (parent) {
                level.damage = name(atom) + " has a size of 0 inside " + where;
                return level;
            }
            // Reached only at the top of the file. The atom takes everything that is left, so the
            // cursor lands on `end` and the loop stops after it.
            atom.size = left;
        } else if (size32 == 1) {
            if (left < 16) {
                level.damage = name(atom) + " is cut off inside its header";
                return level;
            }
            atom.size = readUInt64BE(readBytes(source, cursor + 8, 8), 0);
            atom.headerSize = 16;
            if (atom.size < 16) {
                level.damage = name(atom) + " has an impossible size of " + std::to_string(atom.size) + " bytes";
                return level;
            }
        } else if (size32 < 8) {
            level.damage = name(atom) + " has an impossible size of " + std::to_string(size32) + " bytes";
            return level;
        } else {
            atom.size = size32;
        }
        // Comparing with `left` avoids adding a 64-bit size from the file to the cursor, which
        // could wrap. With 100 bytes left, a claim of 120 is damage while exactly 100 is accepted.
        if (atom.size > left) {
            level.damage = name(atom) + " claims " + std::to_string(atom.size) + " bytes, but only " +
                           std::to_string(left) + " are left in " + where;
            return level;
        }
        level.atoms.push_back(atom);
        cursor += atom.size;
    }
    return level;
}

// The result points into the given vector, so that vector must outlive it and stay unchanged while
// the pointer is in use.
const AtomHeader* first(const std::vector<AtomHeader>& atoms, const char* type) {
    for (const auto& atom : atoms) {
        if (atom.type == type) return &atom;
    }
    return nullptr;
}

// An atom's offset is unique within the file, which makes it a usable key even when many tracks
// contain containers of the same type.
struct Tree {
    std::vector<AtomHeader> top;
    // Children of every walked container, by the container's offset.
    std::map<std::uint64_t, std::vector<AtomHeader>> children;
    std::optional<std::string> damage;
};

// Goes depth first. Damage found anywhere below is kept in the tree, and each caller checks it
// after the recursive call, so the first problem ends the whole walk.
void walk(AtomByteSource& source, const AtomHeader& container, Tree& tree, int depth) {
    if (tree.damage) return;
    // The usual path from `moov` to `stbl` reaches only depth 4. The limit bounds the recursion
    // when a file nests containers inside each other again and again.
    if (depth > 12) {
        tree.damage = name(container) + " is nested too deeply";
        return;
    }
    Level level = listLevel(source, container.payloadOffset(), container.end(), &container);
    if (level.damage) {
        tree.damage = level.damage;
        return;
    }
    for (const auto& child : level.atoms) {
        if (kContainers.count(child.type)) walk(source, child, tree, depth + 1);
        if (tree.damage) return;
    }
    // Stored only after the loop, which still reads `level.atoms`; moving the list earlier would
    // leave nothing to iterate over.
    tree.children[container.offset] = std::move(level.atoms);
}

// Accepts null and answers with a shared empty list, so lookups can be chained through atoms that
// may be absent. The list is static because a reference to it is returned.
const std::vector<AtomHeader>& childrenOf(const Tree& tree, const AtomHeader* atom) {
    static const std::vector<AtomHeader> none;
    if (!atom) return none;
    const auto found = tree.children.find(atom->offset);
    return found == tree.children.end() ? none : found->second;
}

/// The payload of a full atom, read whole (at most kLargestTable bytes).
std::optional<std::vector<std::uint8_t>> payload(AtomByteSource& source, const AtomHeader& atom) {
    // No value here means too large to load, which is not damage in itself. A payload that cannot
    // be read in full throws instead.
    if (atom.payloadSize() > kLargestTable) return std::nullopt;
    return readBytes(source, atom.payloadOffset(), static_cast<std::int64_t>(atom.payloadSize()));
}

/// Time scale and duration of an `mvhd` or `mdhd` payload.
struct Timing {
    std::uint32_t timeScale = 0;
    std::uint64_t duration = 0;
    bool durationUnknown = false;  // all ones: the writer did not know it
};

// Version 1 has two 64-bit dates after the version and flags, which puts the time scale at byte 20
// and a 64-bit duration at 24. Otherwise the dates are 32-bit and the fields sit at 12 and 16. The
// minimum lengths, 32 and 20, are where the duration ends.
std::optional<Timing> readTiming(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4) return std::nullopt;
    Timing timing;
    if (bytes[0] == 1) {
        if (bytes.size() < 32) return std::nullopt;
        timing.timeScale = readUInt32BE(bytes, 20);
        timing.duration = readUInt64BE(bytes, 24);
        timing.durationUnknown = timing.duration == std::numeric_limits<std::uint64_t>::max();
    } else {
        if (bytes.size() < 20) return std::nullopt;
        timing.timeScale = readUInt32BE(bytes, 12);
        timing.duration = readUInt32BE(bytes, 16);
        timing.durationUnknown = timing.duration == std::numeric_limits<std::uint32_t>::max();
    }
    return timing;
}

/// The number of entries a table header announces, checked against the room it has.
std::optional<std::string> tableRoom(const AtomHeader& atom, const std::vector<std::uint8_t>& bytes,
                                     std::size_t headerBytes, std::uint64_t entries, std::uint64_t entryBytes) {
    // A table of 32 bytes with an 8-byte header and 12-byte entries has room for 2. Once this
    // check passes, callers index every announced entry without further bounds tests. A table
    // shorter than its header counts as room 0, so the subtraction cannot wrap.
    const std::uint64_t room = bytes.size() < headerBytes ? 0 : (bytes.size() - headerBytes) / entryBytes;
    if (bytes.size() < headerBytes || entries > room) {
        return name(atom) + " lists " + std::to_string(entries) + " entries but has room for " + std::to_string(room);
    }
    return std::nullopt;
}

// The pointers are borrowed from the Tree. `kind` stays empty for handlers other than video and
// sound, and such tracks get no sample checks.
struct Track {
    std::string kind;  // "video track", "sound track"
    const AtomHeader* mdhd = nullptr;
    const AtomHeader* stbl = nullptr;
    bool selfContained = true;
};

/// Whether the track's media lies in this file: its first data reference has the
/// self-reference flag (or it has none).
bool dataIsInThisFile(AtomByteSource& source, const Tree& tree, const AtomHeader* minf) {
    const AtomHeader* dref = first(childrenOf(tree, first(childrenOf(tree, minf), "dinf")), "dref");
    // Eight bytes are the version, flags and entry count; twelve are the first reference's size,
    // type and its own version and flags.
    if (!dref || dref->payloadSize() < 8 + 12) return true;
    const auto bytes = readBytes(source, dref->payloadOffset(), 8 + 12);
    if (readUInt32BE(bytes, 4) == 0) return true;
    // The word at byte 16 is the first reference's version and flags, after 8 bytes of table
    // header and 8 of atom header. Its lowest bit marks media held in the same file.
    return (readUInt32BE(bytes, 16) & 1) != 0;
}

class MediaData {
public:
    explicit MediaData(const Tree& tree) {
        for (const auto& atom : tree.top) {
            if (atom.type == "mdat") ranges_.emplace_back(atom.payloadOffset(), atom.end());
        }
    }
    bool contains(std::uint64_t start, std::uint64_t bytes) const {
        for (const auto& [begin, end] : ranges_) {
            // The stretch must fit within a single `mdat`; one that spans two neighbours is not
            // contained. Testing `start <= end` first keeps `end - start` from wrapping, and no
            // sum of file values is formed. A length of 0 tests only the start.
            if (start >= begin && start <= end && bytes <= end - start) return true;
        }
        return false;
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

// Every chunk of the track lies inside the media data, every sample size is possible.
std::optional<std::string> checkSamples(AtomByteSource& source, const Tree& tree, const Track& track,
                                        const MediaData& media) {
    const auto& stblChildren = childrenOf(tree, track.stbl);
    const AtomHeader* stsz = first(stblChildren, "stsz");
    const AtomHeader* stz2 = first(stblChildren, "stz2");
    const AtomHeader* stsc = first(stblChildren, "stsc");
    const AtomHeader* stco = first(stblChildren, "stco");
    const AtomHeader* co64 = first(stblChildren, "co64");
    const AtomHeader* offsets = stco ? stco : co64;
    // A track without sizes, a chunk map or offsets cannot be checked here, so it is passed over
    // and not reported. When both offset tables exist, `stco` is the one used.
    if ((!stsz && !stz2) || !stsc || !offsets) return std::nullopt;

    // Sample sizes: one for all, or one each.
    std::uint64_t fixedSize = 0;
    std::vector<std::uint32_t> sizes;
    std::uint64_t sampleCount = 0;
    if (stsz) {
        const auto bytes = payload(source, *stsz);
        if (!bytes) return std::nullopt;
        if (bytes->size() < 12) return name(*stsz) + " is too short";
        fixedSize = readUInt32BE(*bytes, 4);
        sampleCount = readUInt32BE(*bytes, 8);
        if (fixedSize == 0) {
            // The count is tested against the real table length before `resize`, so a false count
            // near 2^32 is reported and never becomes an allocation of many gigabytes.
            if (auto damage = tableRoom(*stsz, *bytes, 12, sampleCount, 4)) return damage;
            sizes.resize(static_cast<std::size_t>(sampleCount));
            for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i] = readUInt32BE(*bytes, 12 + 4 * i);
        }
    } else {
        const auto bytes = payload(source, *stz2);
        if (!bytes) return std::nullopt;
        if (bytes->size() < 12) return name(*stz2) + " is too short";
        // The field size in bits is the last byte of the word that `stsz` uses for its common
        // sample size; the count follows at byte 8 in both tables.
        const unsigned field = (*bytes)[7];
        sampleCount = readUInt32BE(*bytes, 8);
        if (field != 4 && field != 8 && field != 16) return name(*stz2) + " has an impossible field size";
        // The room is measured in bytes because 4-bit sizes share them: 5 samples of 4 bits are 20
        // bits, which rounds up to 3 bytes.
        if (auto damage = tableRoom(*stz2, *bytes, 12, (sampleCount * field + 7) / 8, 1)) return damage;
        sizes.resize(static_cast<std::size_t>(sampleCount));
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (field == 16) {
                sizes[i] = static_cast<std::uint32_t>((*bytes)[12 + 2 * i]) << 8 | (*bytes)[13 + 2 * i];
            } else if (field == 8) {
                sizes[i] = (*bytes)[12 + i];
            } else {
                const std::uint8_t b = (*bytes)[12 + i / 2];
                // The high half of a byte belongs to the earlier sample: 0x5A gives 5 for sample 0
                // and 10 for sample 1.
                sizes[i] = i % 2 == 0 ? b >> 4 : b & 0x0F;
            }
        }
    }
    // With each size below 2^30 and the count below 2^32, the byte totals summed further down stay
    // below 2^62 and cannot overflow.
    if (fixedSize > kLargestSample) {
        return "every sample of the " + track.kind + " claims " + std::to_string(fixedSize) + " bytes";
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] > kLargestSample) {
            return "sample " + std::to_string(i) + " of the " + track.kind + " claims " + std::to_string(sizes[i]) +
                   " bytes";
        }
    }

    // Chunk offsets.
    const auto offsetBytes = payload(source, *offsets);
    if (!offsetBytes) return std::nullopt;
    if (offsetBytes->size() < 8) return name(*offsets) + " is too short";
    const std::uint64_t chunkCount = readUInt32BE(*offsetBytes, 4);
    // Tells the two tables apart by pointer: `stco` holds 32-bit offsets and `co64` 64-bit ones,
    // and all indexing below depends on this width.
    const std::uint64_t width = offsets == stco ? 4 : 8;
    if (auto damage = tableRoom(*offsets, *offsetBytes, 8, chunkCount, width)) return damage;

    // Samples per chunk.
    const auto stscBytes = payload(source, *stsc);
    if (!stscBytes) return std::nullopt;
    if (stscBytes->size() < 8) return name(*stsc) + " is too short";
    const std::uint64_t runs = readUInt32BE(*stscBytes, 4);
    if (auto damage = tableRoom(*stsc, *stscBytes, 8, runs, 12)) return damage;

    // A sound track with one size for all samples may count them in a unit of its own
    // (frames of several bytes, packets of many samples): only where its chunks start is
    // checked then.
    const bool bytesKnown = fixedSize == 0 || track.kind == "video track";
    std::uint64_t sample = 0;
    std::uint64_t previousFirst = 0;
    for (std::uint64_t run = 0; run < runs && sample < sampleCount; ++run) {
        const std::size_t at = 8 + static_cast<std::size_t>(run) * 12;
        const std::uint64_t firstChunk = readUInt32BE(*stscBytes, at);
        const std::uint64_t perChunk = readUInt32BE(*stscBytes, at + 4);
        // Chunk numbers start at 1. A 0 would make `chunk - 1` wrap when the offset entry is
        // computed.
        if (firstChunk < 1 || firstChunk <= previousFirst) return name(*stsc) + " lists its chunks out of order";
        previousFirst = firstChunk;
        // A run lasts until the chunk before the next run's first, and the last run until the
        // final chunk. With 10 chunks and runs starting at 1 and 4, they cover 1 to 3 and 4 to 10.
        // Limiting the end to `chunkCount` keeps lookups inside the offset table.
        std::uint64_t lastChunk = chunkCount;
        if (run + 1 < runs) {
            const std::uint64_t nextFirst = readUInt32BE(*stscBytes, at + 12);
            if (nextFirst <= firstChunk) return name(*stsc) + " lists its chunks out of order";
            lastChunk = std::min(nextFirst - 1, chunkCount);
        }
        for (std::uint64_t chunk = firstChunk; chunk <= lastChunk && sample < sampleCount; ++chunk) {
            const std::size_t entry = 8 + static_cast<std::size_t>((chunk - 1) * width);
            const std::uint64_t start =
                width == 4 ? readUInt32BE(*offsetBytes, entry) : readUInt64BE(*offsetBytes, entry);
            // The last chunk may hold fewer samples than its run states: 12 samples at 5 per chunk
            // give 5, 5 and 2. This also keeps the index into `sizes` in bounds.
            const std::uint64_t inChunk = std::min(perChunk, sampleCount - sample);
            std::uint64_t bytes = 0;
            if (bytesKnown) {
                if (fixedSize != 0) {
                    bytes = inChunk * fixedSize;  // both below 2^32
                } else {
                    for (std::uint64_t k = 0; k < inChunk; ++k) bytes += sizes[static_cast<std::size_t>(sample + k)];
                }
            }
            // The offset of a chunk that holds no samples is not judged. Sample numbers in the
            // message count from 0 and name the first sample of the chunk.
            if (inChunk > 0 && !media.contains(start, bytes)) {
                return "sample " + std::to_string(sample) + " of the " + track.kind + " (bytes " +
                       std::to_string(start) + " to " + std::to_string(start + bytes) + ") lies outside the media data";
            }
            sample += inChunk;
        }
    }
    return std::nullopt;
}

/// The samples' total duration in media time units, from the time-to-sample table.
std::optional<std::uint64_t> sampleDuration(AtomByteSource& source, const Tree& tree, const Track& track) {
    const AtomHeader* stts = first(childrenOf(tree, track.stbl), "stts");
    if (!stts) return std::nullopt;
    const auto bytes = payload(source, *stts);
    if (!bytes || bytes->size() < 8) return std::nullopt;
    const std::uint64_t entries = readUInt32BE(*bytes, 4);
    // A table that announces more than it holds gives no duration, so the caller skips the
    // comparison and reports nothing about it.
    if (tableRoom(*stts, *bytes, 8, entries, 8)) return std::nullopt;
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t at = 8 + static_cast<std::size_t>(i) * 8;
        // Each entry is a sample count and the duration of each of those samples: 300 samples of
        // 1001 units add 300300. Widening one factor first matters, since 100000 times 90000 no
        // longer fits 32 bits.
        total += static_cast<std::uint64_t>(readUInt32BE(*bytes, at)) * readUInt32BE(*bytes, at + 4);
    }
    return total;
}

}  // namespace

bool looksLikeMovie(AtomByteSource& source) {
    if (source.size() < 8) return false;
    std::vector<std::uint8_t> header(8);
    // Calls readAt directly and not readBytes, so that a short read answers false instead of
    // throwing.
    if (source.readAt(0, header.data(), 8) != 8) return false;
    const std::uint32_t size = readUInt32BE(header, 0);
    // Sizes 0 and 1 are the special forms, running to the end and extended size; 2 to 7 are
    // smaller than a header and rule a movie out.
    return (size == 0 || size == 1 || size >= 8) && kFirstAtoms.count(typeText(header)) > 0;
}

std::optional<std::string> findDamage(AtomByteSource& source) {
    const std::uint64_t fileSize = source.size();
    Tree tree;
    Level top = listLevel(source, 0, fileSize, nullptr);
    if (top.damage) return top.damage;
    // The list moves to its final place before `first` takes pointers into it.
    tree.top = std::move(top.atoms);

    const AtomHeader* moov = first(tree.top, "moov");
    if (!moov) return std::nullopt;  // not ours to judge: the media library says what is missing
    walk(source, *moov, tree, 0);
    if (tree.damage) return tree.damage;
    // A size of 0 runs to the end of the file, which only the last atom may do: atoms
    // that belong at the top of the file inside `moov` show that it swallowed them.
    for (const auto& child : childrenOf(tree, moov)) {
        if (kTopLevelOnly.count(child.type)) {
            return name(*moov) + " runs into " + name(child) + " that follows it (its size field is wrong)";
        }
    }

    const auto& moovChildren = childrenOf(tree, moov);
    std::optional<Timing> movieTiming;
    if (const AtomHeader* mvhd = first(moovChildren, "mvhd")) {
        if (const auto bytes = payload(source, *mvhd)) movieTiming = readTiming(*bytes);
        if (!movieTiming) return name(*mvhd) + " is too short";
        // The time scale divides the duration at the end of this function, so 0 has to be ruled
        // out here.
        if (movieTiming->timeScale == 0) return name(*mvhd) + " gives a time scale of 0";
    }

    const MediaData media(tree);
    // Grows only from sound and video tracks with a readable `stts`. If it stays 0 there is
    // nothing to compare with, and the check of the movie's duration is skipped.
    double longestTrack = 0;
    for (const auto& trak : moovChildren) {
        if (trak.type != "trak") continue;
        const AtomHeader* mdia = first(childrenOf(tree, &trak), "mdia");
        const auto& mdiaChildren = childrenOf(tree, mdia);
        Track track;
        track.mdhd = first(mdiaChildren, "mdhd");
        const AtomHeader* minf = first(mdiaChildren, "minf");
        track.stbl = first(childrenOf(tree, minf), "stbl");
        if (const AtomHeader* hdlr = first(mdiaChildren, "hdlr"); hdlr && hdlr->payloadSize() >= 12) {
            const auto bytes = readBytes(source, hdlr->payloadOffset(), 12);
            const std::string handler(bytes.begin() + 8, bytes.begin() + 12);
            if (handler == "vide") track.kind = "video track";
            if (handler == "soun") track.kind = "sound track";
        }
        std::optional<Timing> timing;
        if (track.mdhd) {
            if (const auto bytes = payload(source, *track.mdhd)) timing = readTiming(*bytes);
            if (!timing) return name(*track.mdhd) + " is too short";
            if (timing->timeScale == 0) {
                return name(*track.mdhd) + " gives " + (track.kind.empty() ? "a track" : "the " + track.kind) +
                       " a time scale of 0";
            }
        }
        // Placed after the `mdhd` checks, so a bad time scale is reported for every kind of track,
        // while sample tables are examined only for video and sound.
        if (track.kind.empty() || !track.stbl) continue;
        if (timing) {
            if (const auto samples = sampleDuration(source, tree, track)) {
                const double sampleSeconds = static_cast<double>(*samples) / timing->timeScale;
                const double declared = static_cast<double>(timing->duration) / timing->timeScale;
                longestTrack = std::max(longestTrack, sampleSeconds);
                // The margin is generous: samples lasting 60 s allow a declared duration of up to
                // 130 s. Only a declaration that is too long is reported. An empty table is not
                // compared, as in a fragmented movie whose samples are described elsewhere.
                if (*samples > 0 && !timing->durationUnknown && declared > 2 * sampleSeconds + 10) {
                    return name(*track.mdhd) + " says the " + track.kind + " lasts " + seconds(declared) +
                           " s, but its samples last " + seconds(sampleSeconds) + " s";
                }
            }
        }
        // Offsets of a track whose media lies in another file refer to that file, so comparing
        // them with the `mdat` ranges here would report false damage.
        if (dataIsInThisFile(source, tree, minf)) {
            if (auto damage = checkSamples(source, tree, track, media)) return damage;
        }
    }
    if (movieTiming && longestTrack > 0 && !movieTiming->durationUnknown) {
        const double declared = static_cast<double>(movieTiming->duration) / movieTiming->timeScale;
        // Movie and tracks may use different time scales, so both sides are in seconds. A longest
        // track of 5 s allows a declared 20 s.
        if (declared > 2 * longestTrack + 10) {
            return name(*first(moovChildren, "mvhd")) + " says the movie lasts " + seconds(declared) +
                   " s, but its longest track lasts " + seconds(longestTrack) + " s";
        }
    }
    return std::nullopt;
}

}  // namespace lumivane::QuickTimeContainerCheck
