// Adding an atom (a missing `colr`, a carried-over `clap`) to the primary video sample
// entry: the `moov` atom is rebuilt in memory (new atom, grown enclosing sizes, shifted
// chunk offsets), a complete new file is written beside the movie under a hidden
// temporary name, verified, and renamed over the movie. Every check runs before the first
// byte is written, and the movie is untouched unless all succeed.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "LumivaneKit/media/AtomFileSource.h"
#include "LumivaneKit/media/MovieFixLock.h"
#include "LumivaneKit/media/QuickTimeAtomInsertionChecks.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/model/TextFormat.h"
#include "LumivaneKit/platform/process/SignalCleanup.h"

namespace lumivane {
namespace QuickTimeAtomPatcher {
namespace {

constexpr const char* kNotChanged = " Your video was not changed.";
constexpr std::uint64_t kCopyChunk = 16'777'216;
// moov > trak > mdia > minf > stbl is five levels; anything far deeper is crafted.
constexpr int kMaxWalkDepth = 32;

AtomPatchError refusal(const std::string& reason) { return AtomPatchError::writeFailed(reason + kNotChanged); }

void writeUInt32BE(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
}

void writeUInt64BE(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 7; i >= 0; --i, value >>= 8) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
}

// One chunk-offset table entry: its byte position in the buffer and its width (4 or 8).
struct ChunkOffsetEntry {
    std::size_t position;
    int width;
};

enum class WalkControl { proceed, stop };

// Visits every `stco`/`co64` entry inside moov/trak/mdia/minf/stbl containers of the buffer.
template <typename Visitor>
WalkControl walk(std::vector<std::uint8_t>& buffer, std::size_t start, std::size_t end, int depth,
                 const InsertedAtomWording& wording, Visitor& visit) {
    if (depth > kMaxWalkDepth) {
        throw refusal("The movie's atoms are nested too deeply to add " + wording.indefinite + " safely.");
    }
    std::size_t cursor = start;
    while (cursor <= end && end - cursor >= 8) {
        const std::size_t left = end - cursor;
        const std::uint32_t size32 = readUInt32BE(buffer, cursor);
        std::uint64_t size;
        std::size_t header;
        if (size32 == 0) {
            size = left;
            header = 8;
        } else if (size32 == 1) {
            if (left < 16) break;
            size = readUInt64BE(buffer, cursor + 8);
            header = 16;
            if (size < 16) break;
        } else if (size32 < 8) {
            break;
        } else {
            size = size32;
            header = 8;
        }
        if (size > left) break;
        const std::string type(buffer.begin() + static_cast<std::ptrdiff_t>(cursor + 4),
                               buffer.begin() + static_cast<std::ptrdiff_t>(cursor + 8));
        const std::size_t atomEnd = cursor + static_cast<std::size_t>(size);
        const std::size_t payload = cursor + header;
        if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
            if (walk(buffer, payload, atomEnd, depth + 1, wording, visit) == WalkControl::stop) return WalkControl::stop;
        } else if ((type == "stco" || type == "co64") && atomEnd - payload >= 8) {
            const int width = type == "stco" ? 4 : 8;
            const std::uint64_t count = readUInt32BE(buffer, payload + 4);
            const std::uint64_t room = (atomEnd - payload - 8) / static_cast<std::size_t>(width);
            const std::uint64_t entries = std::min(count, room);
            for (std::uint64_t i = 0; i < entries; ++i) {
                const std::size_t at = payload + 8 + static_cast<std::size_t>(i) * static_cast<std::size_t>(width);
                if (visit(ChunkOffsetEntry{at, width}) == WalkControl::stop) return WalkControl::stop;
            }
        }
        cursor = atomEnd;
    }
    return WalkControl::proceed;
}

template <typename Visitor>
void walkChunkOffsets(std::vector<std::uint8_t>& buffer, const InsertedAtomWording& wording, Visitor visit) {
    walk(buffer, 0, buffer.size(), 0, wording, visit);
}

std::uint64_t entryValue(const std::vector<std::uint8_t>& buffer, ChunkOffsetEntry entry) {
    return entry.width == 4 ? readUInt32BE(buffer, entry.position) : readUInt64BE(buffer, entry.position);
}

bool isZeroType(const AtomHeader& atom) { return atom.type == std::string(4, '\0'); }

// Writes `length` bytes of `source` from `offset` into `destination` at `destinationOffset`,
// 16 MiB at a time; stops quietly at the end of the source. Returns the bytes written.
std::uint64_t copyRange(const platform::PosixFile& source, const platform::PosixFile& destination,
                        std::uint64_t offset, std::uint64_t length, std::uint64_t destinationOffset,
                        std::vector<std::uint8_t>& chunk) {
    std::uint64_t done = 0;
    while (done < length) {
        const std::size_t want = static_cast<std::size_t>(std::min(length - done, kCopyChunk));
        if (chunk.size() < want) chunk.resize(want);
        const std::size_t n = source.readAt(offset + done, chunk.data(), want);
        if (n == 0) break;
        destination.writeAt(destinationOffset + done, chunk.data(), n);
        done += n;
    }
    return done;
}

}  // namespace

void appendUInt16BE(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void appendUInt32BE(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    appendUInt16BE(bytes, static_cast<std::uint16_t>(value >> 16));
    appendUInt16BE(bytes, static_cast<std::uint16_t>(value));
}

std::vector<std::uint8_t> makeColrAtom(GammaPatchTarget target, bool isMP4) {
    const NclcTriplet triplet = target.nclcTriplet();
    std::vector<std::uint8_t> atom;
    appendUInt32BE(atom, isMP4 ? 19 : 18);
    for (char c : std::string("colr")) atom.push_back(static_cast<std::uint8_t>(c));
    for (char c : std::string(isMP4 ? "nclx" : "nclc")) atom.push_back(static_cast<std::uint8_t>(c));
    appendUInt16BE(atom, triplet.primaries);
    appendUInt16BE(atom, triplet.transfer);
    appendUInt16BE(atom, triplet.matrix);
    if (isMP4) atom.push_back(0);  // limited range, reserved bits zero
    return atom;
}

void shiftChunkOffsets(std::vector<std::uint8_t>& moov, std::uint64_t delta, const InsertedAtomWording& wording) {
    bool overflow32 = false;
    bool overflow64 = false;
    walkChunkOffsets(moov, wording, [&](ChunkOffsetEntry entry) {
        const std::uint64_t value = entryValue(moov, entry);
        if (entry.width == 4) {
            if (value + delta > std::numeric_limits<std::uint32_t>::max() || value + delta < value) {
                overflow32 = true;
                return WalkControl::stop;
            }
            writeUInt32BE(moov, entry.position, static_cast<std::uint32_t>(value + delta));
        } else {
            if (value > std::numeric_limits<std::uint64_t>::max() - delta) {
                overflow64 = true;  // only a damaged table gets here
                return WalkControl::stop;
            }
            writeUInt64BE(moov, entry.position, value + delta);
        }
        return WalkControl::proceed;
    });
    if (overflow32) {
        throw refusal("This file is right at the 4 GB limit of its format, so " + wording.indefinite +
                      " can't be added safely.");
    }
    if (overflow64) {
        throw refusal("This movie's chunk offsets are damaged, so " + wording.indefinite + " can't be added safely.");
    }
}

ColrInsertionPlan planColrInsertion(AtomByteSource& source, GammaPatchTarget target, bool isMP4) {
    return planSampleEntryAtomInsertion(source, makeColrAtom(target, isMP4), kColorTagWording);
}

SampleEntryInsertionPlan planSampleEntryAtomInsertion(AtomByteSource& source, std::span<const std::uint8_t> atom,
                                                      const InsertedAtomWording& wording) {
    SampleEntryInsertionPlan plan;
    plan.fileSize = source.size();
    const auto top = readChildAtoms(source, 0, plan.fileSize);
    const auto location = locatePrimaryVideoSampleEntry(source, plan.fileSize);
    if (!location) throw AtomPatchError::noVideoSampleEntry();
    const AtomHeader& moov = location->moov;
    plan.moovOffset = moov.offset;
    plan.oldMoovSize = moov.size;

    // Movie fragments carry absolute offsets of their own that nothing here rewrites.
    for (const auto& atom : top) {
        if (atom.type == "moof" || atom.type == "mfra") {
            throw refusal("This movie is fragmented, so " + wording.indefinite + " can't be added safely.");
        }
    }
    // Media data on both sides of the header cannot be told apart by one rule.
    bool mdatBefore = false, mdatAfter = false;
    for (const auto& atom : top) {
        if (atom.type != "mdat") continue;
        (atom.offset < moov.offset ? mdatBefore : mdatAfter) = true;
    }
    if (mdatBefore && mdatAfter) {
        throw refusal("This movie keeps media data both before and after its header, so " + wording.indefinite +
                      " can't be added safely.");
    }
    const auto firstMdat = std::find_if(top.begin(), top.end(), [](const AtomHeader& a) { return a.type == "mdat"; });
    plan.mediaFollowsHeader = firstMdat != top.end() && firstMdat->offset > moov.offset;

    plan.delta = atom.size();

    if (moov.size >= kMoovSizeBound) throw AtomPatchError::writeFailed("moov atom exceeds 256 MB safety bound.");
    std::vector<std::uint8_t> buffer = readBytes(source, moov.offset, static_cast<std::int64_t>(moov.size));

    // Every chunk must lie on the side of the header the rule above decided, or the
    // rewrite would move (or fail to follow) media that the tables point at.
    const std::uint64_t moovEnd = moov.end();
    bool misplaced = false;
    walkChunkOffsets(buffer, wording, [&](ChunkOffsetEntry entry) {
        const std::uint64_t value = entryValue(buffer, entry);
        misplaced = plan.mediaFollowsHeader ? value < moovEnd : value >= moov.offset;
        return misplaced ? WalkControl::stop : WalkControl::proceed;
    });
    if (misplaced) {
        throw refusal("This movie's sample tables point at media data on the other side of its header, so " +
                      wording.indefinite + " can't be added safely.");
    }

    // Insertion point: after the entry's last real child atom.
    const AtomHeader& entry = location->sampleEntry;
    const std::uint64_t childStart = entry.payloadOffset() + kImageDescriptionSize;
    std::uint64_t point = entry.end();
    if (entry.payloadSize() > kImageDescriptionSize) {
        const auto children = readSampleEntryChildren(source, entry);
        const auto last = std::find_if(children.rbegin(), children.rend(), [](const AtomHeader& a) { return !isZeroType(a); });
        if (last != children.rend()) {
            point = last->end();
        } else if (entry.end() - childStart == 4 && readUInt32BE(readBytes(source, childStart, 4), 0) == 0) {
            point = childStart;
        }
    }
    plan.insertionPoint = point;
    if (point < moov.offset || point - moov.offset > buffer.size()) throw AtomPatchError::noVideoSampleEntry();
    buffer.insert(buffer.begin() + static_cast<std::ptrdiff_t>(point - moov.offset), atom.begin(), atom.end());

    // Grow the seven enclosing atoms; all of them begin before the insertion point.
    for (const AtomHeader* h : {&location->moov, &location->trak, &location->mdia, &location->minf, &location->stbl,
                                &location->stsd, &location->sampleEntry}) {
        const std::size_t at = static_cast<std::size_t>(h->offset - moov.offset);
        const std::uint64_t grown = h->size + plan.delta;
        if (h->headerSize == 16) {
            writeUInt64BE(buffer, at + 8, grown);
        } else {
            if (grown > std::numeric_limits<std::uint32_t>::max()) {
                throw AtomPatchError::writeFailed("moov atom exceeds 256 MB safety bound.");
            }
            writeUInt32BE(buffer, at, static_cast<std::uint32_t>(grown));
        }
    }

    if (plan.mediaFollowsHeader) shiftChunkOffsets(buffer, plan.delta, wording);
    plan.newMoov = std::move(buffer);
    return plan;
}

std::optional<std::string> freeSpaceRefusal(std::uint64_t newFileSize, std::optional<std::uint64_t> capacity,
                                            const std::string& definiteSubject) {
    if (!capacity || *capacity < 1) return std::nullopt;
    const std::uint64_t need = newFileSize > std::numeric_limits<std::uint64_t>::max() - kFreeSpaceMargin
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : newFileSize + kFreeSpaceMargin;
    if (*capacity >= need) return std::nullopt;
    const auto text = [](std::uint64_t n) {
        return formatByteCount(static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max())));
    };
    return "Not enough free space on this drive. Adding " + definiteSubject + " needs " + text(need) + " free, but only " +
           text(*capacity) + " is free." + kNotChanged;
}

std::filesystem::path temporaryPathFor(const std::filesystem::path& file) {
    return temporaryPathBeside(file, ".lumivane.tmp");
}

void insertMissingColrAtom(const std::filesystem::path& url, GammaPatchTarget target, bool isMP4) {
    const MovieFixLock lock = MovieFixLock::acquire(url);
    insertSampleEntryAtomLocked(url, makeColrAtom(target, isMP4), kColorTagWording, false);
}

void insertSampleEntryAtom(const std::filesystem::path& url, std::span<const std::uint8_t> atom,
                           const InsertedAtomWording& wording, bool privateWorkFile) {
    std::optional<MovieFixLock> lock;
    if (!privateWorkFile) lock.emplace(MovieFixLock::acquire(url));
    insertSampleEntryAtomLocked(url, atom, wording, privateWorkFile);
}

std::string readOnlyRefusal(const std::filesystem::path& movie) {
    return "\xE2\x80\x9C" + movie.filename().string() + "\xE2\x80\x9D is read-only." + kNotChanged;
}

void insertSampleEntryAtomLocked(const std::filesystem::path& url, std::span<const std::uint8_t> atom,
                                 const InsertedAtomWording& wording, bool privateWorkFile) {
    // A link is followed: the file it points at is rewritten and the link stays a link.
    const std::filesystem::path file = platform::resolvedFilePath(url);
    platform::PosixFile input = privateWorkFile ? platform::PosixFile::openForUpdating(file)
                                                : platform::PosixFile::openForReading(file);
    const struct stat original = input.status();
    if (!privateWorkFile) {
        // The new file replaces the movie's name, so a movie we may not write would be
        // replaced all the same, and other names of it would keep the old movie.
        if (!platform::isWritable(file)) throw AtomPatchError::writeFailed(readOnlyRefusal(url));
        if (original.st_nlink > 1) {
            throw refusal("\xE2\x80\x9C" + url.filename().string() + "\xE2\x80\x9D has more than one name (hard links), so " +
                          wording.indefinite + " can't be added without splitting them.");
        }
    }
    FileAtomSource source(input);
    const SampleEntryInsertionPlan plan = planSampleEntryAtomInsertion(source, atom, wording);
    const std::uint64_t expectedSize = plan.fileSize + plan.delta;
    if (privateWorkFile && !plan.mediaFollowsHeader && plan.moovOffset + plan.oldMoovSize == plan.fileSize) {
        // Nobody else sees this file yet and a failure discards it, so when `moov` is its
        // last atom and no chunk offset moves, the grown `moov` simply overwrites the old.
        input.writeAt(plan.moovOffset, plan.newMoov.data(), plan.newMoov.size());
        input.sync();
        const auto actual = static_cast<std::uint64_t>(input.status().st_size);
        input.close();
        if (actual != expectedSize) {
            throw AtomPatchError::writeFailed("The new copy came out the wrong size (" + std::to_string(actual) +
                                              " of " + std::to_string(expectedSize) + " bytes).");
        }
        return;
    }

    const std::filesystem::path folder = file.parent_path();
    const std::filesystem::path temporary = temporaryPathFor(file);
    // A leftover of an interrupted run is ours to remove while we hold the movie's lock
    // (it is unlinked, never followed), and the space it took counts as free below.
    try {
        platform::removeEntry(temporary);
    } catch (const platform::FileError&) {
    }
    if (auto message = freeSpaceRefusal(expectedSize, availableCapacityQuery()(folder), wording.definite)) {
        throw AtomPatchError::writeFailed(*message);
    }

    // An interrupt, a termination or a hang-up takes the half-written copy with it.
    const platform::RemoveOnSignal removeOnSignal(temporary, platform::RemoveOnSignal::Kind::file);
    // If anything reappears at the name before the exclusive create, the create fails and
    // nothing of ours is written anywhere else.
    platform::PosixFile output;
    try {
        output = platform::PosixFile::createExclusive(temporary, S_IRUSR | S_IWUSR);
    } catch (const platform::FileError& error) {
        const int reason = error.errorNumber();
        // The folder takes no new file from us, or something we may not remove holds the name.
        if (reason == EACCES || reason == EPERM || reason == EROFS || reason == EEXIST) {
            throw AtomPatchError::writeFailed(std::string("Can't write in this folder.") + kNotChanged);
        }
        // Anything else (a path the system finds too long, a full disk) in the system's
        // words, about the user's movie rather than a hidden name they never chose.
        throw refusal("Could not create the new copy of \xE2\x80\x9C" + url.filename().string() +
                      "\xE2\x80\x9D: " + std::strerror(reason) + ".");
    }

    bool temporaryIsOurs = true;
    try {
        // Same owner where we may, the same permissions and extended attributes as the movie.
        if (::fchown(output.descriptor(), original.st_uid, original.st_gid) != 0) {
            // Not permitted for other users' files; the permissions below still apply.
        }
        if (::fchmod(output.descriptor(), original.st_mode & 07777) != 0) {
            throw platform::FileError("set the permissions of", temporary, errno);
        }
        input.copyExtendedAttributesTo(output);
        std::vector<std::uint8_t> chunk;
        std::uint64_t written = copyRange(input, output, 0, plan.moovOffset, 0, chunk);
        output.writeAt(written, plan.newMoov.data(), plan.newMoov.size());
        written += plan.newMoov.size();
        const std::uint64_t oldMoovEnd = plan.moovOffset + plan.oldMoovSize;
        if (oldMoovEnd < plan.fileSize) {
            written += copyRange(input, output, oldMoovEnd, plan.fileSize - oldMoovEnd, written, chunk);
        }
        output.sync();
        const auto actual = static_cast<std::uint64_t>(output.status().st_size);
        if (actual != expectedSize) {
            throw AtomPatchError::writeFailed("The new copy came out the wrong size (" + std::to_string(actual) + " of " +
                                              std::to_string(expectedSize) + " bytes)." + kNotChanged);
        }
        if (const auto& hook = temporaryFileWrittenHook()) hook(temporary);
        // Only the file this run wrote may take the movie's name.
        if (!output.isFileAt(temporary)) {
            temporaryIsOurs = false;
            throw refusal("The new copy was replaced by another file before it could take the movie's place.");
        }
        output.close();
        input.close();
        platform::replaceByRenaming(temporary, file);
    } catch (...) {
        output.closeQuietly();
        if (temporaryIsOurs) {
            try {
                platform::removeEntry(temporary);
            } catch (const platform::FileError&) {
            }
        }
        throw;
    }
    platform::syncFolderQuietly(folder);
}

TemporaryFileHook& temporaryFileWrittenHook() {
    static TemporaryFileHook hook;
    return hook;
}

CapacityQuery& availableCapacityQuery() {
    static CapacityQuery query = [](const std::filesystem::path& folder) { return platform::availableCapacity(folder); };
    return query;
}

}  // namespace QuickTimeAtomPatcher
}  // namespace lumivane
