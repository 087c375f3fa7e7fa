/*
 * Builds QuickTime atoms byte by byte, makes movie fixtures with ffmpeg and reads or rewrites the
 * atom tree of whole files. The small builders nest: each returns complete bytes, and `atom` adds
 * the size and type around a payload, so trees are assembled from the inside out. Rewriting goes
 * through `parse`, edits on `Node` values and `serialize`, which computes the sizes afresh. This
 * parser is the tests' own, so results can be checked without relying on the patcher under test.
 */
#include "AtomTestSupport.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "support/TestSupport.h"

namespace lumivane::test {
namespace fs = std::filesystem;

// Atom fields are big-endian, so the high byte comes first whatever the host's byte order: 0x0102
// becomes 01 02.
Bytes be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}
Bytes be64(std::uint64_t v) { return join({be32(static_cast<std::uint32_t>(v >> 32)), be32(static_cast<std::uint32_t>(v))}); }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The size field counts its own 8-byte header, so a 10-byte payload gives 18. The type must be
// exactly four characters, or everything after it shifts.
Bytes atom(const std::string& type, const Bytes& payload) {
    return join({be32(static_cast<std::uint32_t>(payload.size() + 8)), text(type), payload});
}
// A 32-bit size of 1 announces that the real size follows the type as 64 bits. The header is then
// 16 bytes, so a 10-byte payload gives 26.
Bytes extendedAtom(const std::string& type, const Bytes& payload) {
    return join({be32(1), text(type), be64(payload.size() + 16), payload});
}
// The subtype sits 8 bytes into the payload, after version and flags and "mhlr". The last zero
// byte is an empty name.
Bytes hdlrAtom(const std::string& subtype) {
    return atom("hdlr", join({be32(0), text("mhlr"), text(subtype), Bytes(12, 0), Bytes{0}}));
}
// The children start 86 bytes into the entry: 8 of header and 78 of description.
Bytes videoEntry(const std::string& codec, const Bytes& children) { return atom(codec, join({Bytes(78, 0), children})); }
// The payload opens with 4 bytes of version and flags and the entry count, which has to match the
// entries appended after it.
Bytes stsdAtom(const std::vector<Bytes>& entries) {
    Bytes payload = join({be32(0), be32(static_cast<std::uint32_t>(entries.size()))});
    for (const auto& e : entries) payload.insert(payload.end(), e.begin(), e.end());
    return atom("stsd", payload);
}
Bytes trakAtom(const std::string& handler, const Bytes& stsd, const Bytes& stblExtra) {
    return atom("trak", atom("mdia", join({hdlrAtom(handler), atom("minf", atom("stbl", join({stsd, stblExtra})))})));
}
// The offsets start at payload byte 8, after version and flags and the count. Two offsets give a
// 16-byte payload and a 24-byte atom.
Bytes stcoAtom(const std::vector<std::uint32_t>& offsets) {
    Bytes payload = join({be32(0), be32(static_cast<std::uint32_t>(offsets.size()))});
    for (auto o : offsets) payload = join({payload, be32(o)});
    return atom("stco", payload);
}
// Same layout as `stco`, with 8 bytes per offset in place of 4.
Bytes co64Atom(const std::vector<std::uint64_t>& offsets) {
    Bytes payload = join({be32(0), be32(static_cast<std::uint32_t>(offsets.size()))});
    for (auto o : offsets) payload = join({payload, be64(o)});
    return atom("co64", payload);
}
// An 18-byte atom: 8 of header, 4 of parameter type and three 16-bit codes in the order they are
// passed.
Bytes nclc(std::uint16_t p, std::uint16_t t, std::uint16_t m) {
    return atom("colr", join({text("nclc"), be16(p), be16(t), be16(m)}));
}
// Differs from `nclc` by one flags byte after the codes, so the codes sit at the same positions in
// both forms.
Bytes nclx(std::uint16_t p, std::uint16_t t, std::uint16_t m, std::uint8_t flags) {
    return atom("colr", join({text("nclx"), be16(p), be16(t), be16(m), Bytes{flags}}));
}
// The value is 16.16 fixed point, the gamma times 65536: 0x00023333 is 144179, or about 2.2.
Bytes gama(std::uint32_t fixedPoint) { return atom("gama", be32(fixedPoint)); }

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked once after the write, which also catches a file that could not be opened, since
    // writing to it leaves the stream failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes readFile(const fs::path& path) {
    const std::string s = readFileBytes(path);
    return Bytes(s.begin(), s.end());
}

fs::path scratchCopy(const fs::path& fixture, const fs::path& folder, const std::string& name) {
    const fs::path out = folder / name;
    fs::copy_file(fixture, out, fs::copy_options::overwrite_existing);
    return out;
}

// Looks only at the length both have in common and does not report extra bytes at the end. Callers
// that care must compare the sizes first.
std::vector<std::size_t> differingBytes(const Bytes& a, const Bytes& b) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) out.push_back(i);
    }
    return out;
}

fs::path movieFixture(const FixtureSpec& spec) {
    // Every field of the spec goes into the name, so two different fixtures cannot share a cached
    // file. A 1-2-1 H.264 QuickTime movie with gamma becomes `container_h264_1_2_1_gama.mov`.
    std::string name = std::string("container_") + (spec.prores ? "prores" : "h264") + "_" +
                       (spec.tags.empty() ? "untagged" : spec.tags) + (spec.gama ? "_gama" : "") +
                       (spec.audio ? "_audio" : "") + (spec.faststart ? "_faststart" : "") + "." + spec.ext;
    std::replace(name.begin(), name.end(), '-', '_');
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1"};
    if (spec.audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
    if (spec.prores) {
        args.insert(args.end(), {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    }
    if (spec.audio) args.insert(args.end(), {"-c:a", spec.ext == "mov" ? "pcm_s16le" : "aac"});
    // Without colour options ffmpeg writes no colr atom; with +write_colr it would write 2-2-2.
    std::string movflags = spec.tags.empty() ? "" : "+write_colr";
    // The four tag strings below are the only ones that add colour options. Any other non-empty
    // string would get `+write_colr` without them and end up as 2-2-2.
    if (spec.tags == "1-1-1") args.insert(args.end(), {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"});
    if (spec.tags == "1-2-1") args.insert(args.end(), {"-color_primaries", "bt709", "-color_trc", "unknown", "-colorspace", "bt709"});
    if (spec.tags == "1-13-1")
        args.insert(args.end(), {"-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-colorspace", "bt709"});
    if (spec.tags == "9-16-9")
        args.insert(args.end(), {"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"});
    if (spec.gama) {
        // Each flag carries its own plus sign, so the pieces can simply be appended, as in
        // `+write_colr+write_gama+faststart`.
        movflags += "+write_gama";
        args.insert(args.end(), {"-mov_gamma", "2.4"});
    }
    if (spec.faststart) movflags += "+faststart";
    // Left out when empty, so that ffmpeg is not handed an option with a blank value.
    if (!movflags.empty()) args.insert(args.end(), {"-movflags", movflags});
    return ffmpegFixture(name, args);
}

// Searches the raw bytes for the first "gama" and does not walk the atom tree. The file keeps its
// length, because four bytes replace four.
void setGamaValue(const fs::path& path, std::uint32_t fixedPoint) {
    Bytes bytes = readFile(path);
    const Bytes tag = text("gama");
    auto it = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    if (it == bytes.end()) throw std::runtime_error("no gama atom in " + path.string());
    const Bytes value = be32(fixedPoint);
    // The match begins at the type, not at the atom's size field, so the value lies 4 bytes
    // further on.
    std::copy(value.begin(), value.end(), it + 4);
    writeFile(path, bytes);
}

namespace {

// Turns a failed tool run into an exception carrying its output, so a broken ffmpeg call is not
// mistaken for a hash.
std::string runOrThrow(const std::vector<std::string>& argv) {
    const CommandResult r = runCommand(argv);
    if (r.exitCode != 0) throw std::runtime_error(argv[0] + " failed: " + r.output);
    return r.output;
}

// A tiny model of the atom tree, enough to rewrite sample tables in tests.
struct Node {
    std::string type;
    // Remembers the 16-byte header form, so that an unedited atom is written back with a header of
    // the same length.
    bool extended = false;
    Bytes payload;                // leaves
    std::vector<Node> children;   // containers
    bool container = false;
};

// Does no bounds check: the caller must have four bytes available from `i`.
std::uint32_t rd32(const Bytes& b, std::size_t i) {
    return static_cast<std::uint32_t>(b[i]) << 24 | static_cast<std::uint32_t>(b[i + 1]) << 16 |
           static_cast<std::uint32_t>(b[i + 2]) << 8 | b[i + 3];
}
std::uint64_t rd64(const Bytes& b, std::size_t i) { return static_cast<std::uint64_t>(rd32(b, i)) << 32 | rd32(b, i + 4); }

// Only the atoms on the way to the chunk tables are opened. Everything else, `stsd` included,
// stays an opaque payload and is copied through unchanged.
bool isContainer(const std::string& t) {
    return t == "moov" || t == "trak" || t == "mdia" || t == "minf" || t == "stbl";
}

// Reads the atoms in the half-open range from `start` to `end` and recurses into containers.
// Offsets are absolute positions in `b`, also in nested calls. Fewer than 8 bytes left over at the
// end are ignored.
std::vector<Node> parse(const Bytes& b, std::size_t start, std::size_t end) {
    std::vector<Node> out;
    std::size_t c = start;
    while (c + 8 <= end) {
        std::uint64_t size = rd32(b, c);
        std::size_t header = 8;
        Node n;
        n.type = std::string(b.begin() + static_cast<long>(c) + 4, b.begin() + static_cast<long>(c) + 8);
        if (size == 1) {
            size = rd64(b, c + 8);
            header = 16;
            n.extended = true;
        } else if (size == 0) {
            // A size of 0 means the atom runs to the end of the enclosing range. It is written
            // back later with its actual size.
            size = end - c;
        }
        // A size smaller than the header would give a negative payload range and, at zero, stop
        // the loop from advancing.
        if (size < header || c + size > end) throw std::runtime_error("bad atom in test rewrite");
        if (isContainer(n.type)) {
            n.container = true;
            n.children = parse(b, c + header, c + size);
        } else {
            n.payload.assign(b.begin() + static_cast<long>(c + header), b.begin() + static_cast<long>(c + size));
        }
        out.push_back(std::move(n));
        c += size;
    }
    return out;
}

// Works from the leaves up and derives each size from the bytes actually produced, so a changed
// table updates the sizes of all its parents without further bookkeeping.
Bytes serialize(const Node& n) {
    Bytes payload;
    if (n.container) {
        for (const auto& child : n.children) {
            const Bytes s = serialize(child);
            payload.insert(payload.end(), s.begin(), s.end());
        }
    } else {
        payload = n.payload;
    }
    return n.extended ? extendedAtom(n.type, payload) : atom(n.type, payload);
}

// Calls `f` on the chunk tables in file order. `f` may change the type and payload of the node it
// gets.
void visitTables(Node& n, const std::function<void(Node&)>& f) {
    if (n.type == "stco" || n.type == "co64") f(n);
    for (auto& c : n.children) visitTables(c, f);
}

}  // namespace

// `-map 0` takes in all streams, where ffmpeg would otherwise pick one per type.
std::string decodedFrameHashes(const fs::path& movie) {
    return runOrThrow({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", movie.string(), "-map", "0",
                       "-f", "framemd5", "-"});
}

std::string packetHashes(const fs::path& movie) {
    // With `-c copy` nothing is decoded, so the hashes cover the stored bytes. A wrong chunk
    // offset shows up here because other bytes are read.
    return runOrThrow({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", movie.string(), "-map", "0",
                       "-c", "copy", "-f", "framemd5", "-"});
}

bool ffprobeReads(const fs::path& movie, std::string* output) {
    const CommandResult r = runCommand({"ffprobe", "-v", "error", "-show_streams", "-count_packets", movie.string()});
    if (output) *output = r.output;
    // The exit code is not enough, since ffprobe can report a problem and still end with 0. "rror"
    // matches both "Error" and "error".
    return r.exitCode == 0 && r.output.find("[STREAM]") != std::string::npos &&
           r.output.find("rror") == std::string::npos;
}

std::vector<std::uint64_t> chunkOffsets(const fs::path& movie) {
    const Bytes b = readFile(movie);
    std::vector<std::uint64_t> out;
    for (Node& top : parse(b, 0, b.size())) {
        visitTables(top, [&](Node& t) {
            // The count is at payload byte 4 and the entries start at 8, each 4 bytes wide in
            // `stco` and 8 in `co64`.
            const std::uint32_t count = rd32(t.payload, 4);
            for (std::uint32_t i = 0; i < count; ++i) {
                out.push_back(t.type == "stco" ? rd32(t.payload, 8 + 4 * i) : rd64(t.payload, 8 + 8 * i));
            }
        });
    }
    return out;
}

// Works in two passes over the tables: the first changes their format, the second moves the
// offsets. The growth of `moov` is known only once the first is complete. The movie is overwritten
// in place.
void rewriteMoovForTest(const fs::path& movie, bool toCo64, bool extendedMoov) {
    const Bytes b = readFile(movie);
    std::vector<Node> top = parse(b, 0, b.size());
    std::size_t moovIndex = 0, at = 0, moovOffset = 0, moovSize = 0;
    bool mdatAfter = false;
    for (std::size_t i = 0, off = 0; i < top.size(); ++i) {
        const std::size_t size = serialize(top[i]).size();
        if (top[i].type == "moov") {
            moovIndex = i;
            moovOffset = off;
            moovSize = size;
        }
        // A non-zero `moovSize` tells that `moov` has already been passed, so this is true only
        // for media data stored behind it.
        if (top[i].type == "mdat" && off > moovOffset && moovSize) mdatAfter = true;
        off += size;
    }
    (void)at;
    Node& moov = top[moovIndex];
    moov.extended = extendedMoov;
    if (toCo64) {
        visitTables(moov, [](Node& t) {
            if (t.type != "stco") return;
            const std::uint32_t count = rd32(t.payload, 4);
            // Keeps version, flags and count, because the number of entries stays the same and
            // only their width changes.
            Bytes p(t.payload.begin(), t.payload.begin() + 8);
            for (std::uint32_t i = 0; i < count; ++i) p = join({p, be64(rd32(t.payload, 8 + 4 * i))});
            t.type = "co64";
            t.payload = p;
        });
    }
    // Converting 25 entries adds 100 bytes and the long header 8, so the media moves by 108.
    // Signed, because going back to the short header shrinks `moov`.
    const std::int64_t growth = static_cast<std::int64_t>(serialize(moov).size()) - static_cast<std::int64_t>(moovSize);
    if (mdatAfter) {
        visitTables(moov, [&](Node& t) {
            const std::uint32_t count = rd32(t.payload, 4);
            for (std::uint32_t i = 0; i < count; ++i) {
                if (t.type == "stco") {
                    // Written back at the same width, so `moov` keeps the size the growth was
                    // computed from. With a growth of 108, offset 1000 becomes 1108.
                    const Bytes v = be32(static_cast<std::uint32_t>(rd32(t.payload, 8 + 4 * i) + growth));
                    std::copy(v.begin(), v.end(), t.payload.begin() + 8 + 4 * i);
                } else {
                    const Bytes v = be64(static_cast<std::uint64_t>(static_cast<std::int64_t>(rd64(t.payload, 8 + 8 * i)) + growth));
                    std::copy(v.begin(), v.end(), t.payload.begin() + 8 + 8 * i);
                }
            }
        });
    }
    Bytes out;
    for (const auto& n : top) {
        const Bytes s = serialize(n);
        out.insert(out.end(), s.begin(), s.end());
    }
    writeFile(movie, out);
}

}  // namespace lumivane::test
