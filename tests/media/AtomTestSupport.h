#pragma once
// Helpers of the container tests: hand-built atom trees, movie fixtures made with the
// ffmpeg command line, and whole-file comparisons.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivane::test {

using Bytes = std::vector<std::uint8_t>;

Bytes be16(std::uint16_t v);
Bytes be32(std::uint32_t v);
Bytes be64(std::uint64_t v);
Bytes text(const std::string& s);
Bytes join(std::initializer_list<Bytes> parts);
/// An atom with an 8-byte header, or the 16-byte extended form.
Bytes atom(const std::string& type, const Bytes& payload);
Bytes extendedAtom(const std::string& type, const Bytes& payload);
/// A full `hdlr` atom for a handler subtype ("vide", "soun").
Bytes hdlrAtom(const std::string& subtype);
/// A video sample entry: 78 bytes of image description followed by `children`.
Bytes videoEntry(const std::string& codec, const Bytes& children);
/// A `stsd` atom holding the given sample entries.
Bytes stsdAtom(const std::vector<Bytes>& entries);
/// trak > mdia > (hdlr, minf > stbl > (stsd, extra...)).
Bytes trakAtom(const std::string& handler, const Bytes& stsd, const Bytes& stblExtra = {});
Bytes stcoAtom(const std::vector<std::uint32_t>& offsets);
Bytes co64Atom(const std::vector<std::uint64_t>& offsets);
Bytes nclc(std::uint16_t p, std::uint16_t t, std::uint16_t m);
Bytes nclx(std::uint16_t p, std::uint16_t t, std::uint16_t m, std::uint8_t flags);
Bytes gama(std::uint32_t fixedPoint);

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& path);
/// Copies a fixture into a scratch folder under a new name, so a test may change it.
std::filesystem::path scratchCopy(const std::filesystem::path& fixture, const std::filesystem::path& folder,
                                  const std::string& name);
/// Positions at which two files of equal length differ.
std::vector<std::size_t> differingBytes(const Bytes& a, const Bytes& b);

/// H.264 (or ProRes) test movies, cached per build. `tags` is "1-1-1", "1-2-1", "1-13-1",
/// "9-16-9" or "" (untagged); ext is "mov" or "mp4"; faststart puts `moov` before `mdat`.
struct FixtureSpec {
    std::string tags;
    std::string ext = "mov";
    bool faststart = false;
    bool audio = false;
    bool gama = false;  // a `gama` atom (QuickTime files only)
    bool prores = false;
};
std::filesystem::path movieFixture(const FixtureSpec& spec);
/// Overwrites the value of the first `gama` atom of a file.
void setGamaValue(const std::filesystem::path& path, std::uint32_t fixedPoint);

/// Per-frame hashes of every decoded stream, and of every packet as stored.
std::string decodedFrameHashes(const std::filesystem::path& movie);
std::string packetHashes(const std::filesystem::path& movie);
/// `ffprobe` reads the file without complaint.
bool ffprobeReads(const std::filesystem::path& movie, std::string* output = nullptr);

/// Chunk offsets of every `stco`/`co64` table of a file, in file order.
std::vector<std::uint64_t> chunkOffsets(const std::filesystem::path& movie);

/// Rewrites a movie's `moov` in the test's own way: every `stco` becomes a `co64`
/// (when toCo64) and the `moov` header takes the 16-byte form (when extendedMoov); chunk
/// offsets after `moov` are moved by the growth.
void rewriteMoovForTest(const std::filesystem::path& movie, bool toCo64, bool extendedMoov);

}  // namespace lumivane::test
