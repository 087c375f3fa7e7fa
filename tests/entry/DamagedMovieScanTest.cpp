// No damaged master scans as clean, and no clean one fails: each damaged movie (damage
// written by the test into a clean fixture) makes `--scan` exit 1 with one line on
// standard error saying what is wrong, and every clean layout scans with a report.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// Three seconds at 24 frames per second give 72 pictures. The packet arithmetic further down
// relies on there being plenty of them.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=3"};
const std::vector<std::string> kSound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3"};
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-g", "24", "-pix_fmt", "yuv420p"};

// Joins the parts in the order given. ffmpeg reads its options by position, so inputs such as
// kPicture and kSound must come before the codec options for the output.
fs::path fixture(const std::string& name, std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> args;
    for (const auto& part : parts) args.insert(args.end(), part.begin(), part.end());
    return test::ffmpegFixture(name, args);
}

// Clean movies the damage is written into.
fs::path h264WithPcm() { return fixture("damage_h264_pcm.mov", {kPicture, kSound, kH264, {"-c:a", "pcm_s16le"}}); }
// The faststart flag moves the moov atom in front of the media data, so a wrong moov size here
// also misplaces everything behind it.
fs::path h264WithPcmHeaderFirst() {
    return fixture("damage_h264_pcm_faststart.mov",
                   {kPicture, kSound, kH264, {"-c:a", "pcm_s16le", "-movflags", "+faststart"}});
}
fs::path h264Alone() { return fixture("damage_h264_alone.mov", {kPicture, kH264}); }
fs::path h264WithAac() { return fixture("damage_h264_aac.mp4", {kPicture, kSound, kH264, {"-c:a", "aac"}}); }
// ProRes codes each picture on its own, so a zeroed packet cannot show up through later pictures
// that depend on it.
fs::path proRes10() {
    return fixture("damage_prores10.mov",
                   {kPicture, {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}});
}

// Atom fields are big-endian. The cast to unsigned char keeps bytes of 0x80 and above from being
// sign-extended into the upper bits. The bytes 00 00 01 2C give 300.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Fills the four bytes from the last to the first, taking the low byte of v each time. The field
// is overwritten in place, so no other atom moves.
void putBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
}

// The offset points at the header and the size includes it. The payload starts 8 bytes on, after
// the 4-byte size and the 4-byte type.
struct Atom {
    std::size_t offset = 0, size = 0;
    std::size_t payload() const { return offset + 8; }
};

// The n-th atom of `type` among the children of [start, end) (8-byte headers only).
Atom child(const Bytes& b, std::size_t start, std::size_t end, const std::string& type, int n = 0) {
    for (std::size_t at = start; at + 8 <= end;) {
        const std::size_t size = be32(b, at);
        // A size below 8 cannot cover its own header, and 0 would keep the loop on the same spot.
        // The search ends there and the function throws.
        if (size < 8) break;
        // n is counted down only when the type matches, because && stops at the first false part.
        // Atoms of other types in between do not use up the index.
        if (b.compare(at + 4, 4, type) == 0 && n-- == 0) return {at, size};
        at += size;
    }
    throw std::runtime_error("no '" + type + "' atom in the fixture");
}

// Follows a path of atom types from the top of the file; "trak" takes the track index.
Atom path(const Bytes& b, const std::vector<std::string>& types, int track = 0) {
    Atom atom;
    std::size_t start = 0, end = b.size();
    for (const auto& type : types) {
        // Each search is confined to the payload of the atom found before it. The track index
        // applies to "trak" alone; with the picture as first input, track 0 is video and track 1
        // is sound.
        atom = child(b, start, end, type, type == "trak" ? track : 0);
        start = atom.payload();
        end = atom.offset + atom.size;
    }
    return atom;
}

// Size and byte position of every packet of one stream, as ffprobe reads them.
std::vector<std::pair<std::size_t, std::size_t>> packets(const fs::path& movie, const std::string& stream) {
    // This output format puts one packet on a line as key=value fields separated by bars. The
    // parser below looks at the keys, so the order of the fields does not matter.
    const auto r = test::runCommand({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                     "packet=pos,size", "-of", "compact=p=0", movie.string()});
    if (r.exitCode != 0) throw std::runtime_error(r.output);
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        std::size_t pos = 0, size = 0;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            if (field.rfind("pos=", 0) == 0) pos = std::stoull(field.substr(4));
            if (field.rfind("size=", 0) == 0) size = std::stoull(field.substr(5));
        }
        // A packet without a size has nothing to overwrite, and this also skips blank lines.
        if (size) out.emplace_back(pos, size);
    }
    return out;
}

// Starts at the middle packet and clears the given share, but at least one. With 72 packets and
// 0.05, 3.6 is cut to 3 and packets 36 to 38 go. The stream needs at least one packet and the
// share must stay at or below one half, or the index runs past the end.
void zeroVideoPackets(Bytes& b, const fs::path& movie, double share) {
    const auto video = packets(movie, "v:0");
    const std::size_t count = std::max<std::size_t>(1, static_cast<std::size_t>(video.size() * share));
    for (std::size_t i = video.size() / 2; i < video.size() / 2 + count; ++i) {
        // The file keeps its length and its sample tables still fit, so the container looks intact
        // and only decoding can show the damage.
        std::memset(b.data() + video[i].first, 0, video[i].second);
    }
}

// One row of the table: the clean fixture, a function that alters its bytes in memory, and the
// start of the expected message. The function also gets the clean file's path, since ffprobe needs
// a file to find the packets.
struct Damage {
    const char* name;
    std::function<fs::path()> clean;
    std::function<void(Bytes&, const fs::path& clean)> write;
    std::string message;  // what the failure line says after "Scan failed: "
};

std::vector<Damage> damages() {
    // The expected text stops before the byte or sample number, which depends on how the fixture
    // was encoded.
    auto container = [](const std::string& file, const std::string& where) {
        return "The movie container of " + file + " is damaged: " + where;
    };
    return {
        {"5 % of the video packets zeroed, sound intact", h264WithPcm,
         [](Bytes& b, const fs::path& m) { zeroVideoPackets(b, m, 0.05); }, "Video "},
        {"8 KB of zeros in a video-only movie", h264Alone,
         [](Bytes& b, const fs::path& m) {
             // The zeros start at the middle packet and may run on into the ones after it, since
             // 8192 bytes need not match a packet's size.
             const auto video = packets(m, "v:0");
             std::memset(b.data() + video[video.size() / 2].first, 0, 8192);
         },
         "Video "},
        {"zeroed packets in 10-bit ProRes", proRes10, [](Bytes& b, const fs::path& m) { zeroVideoPackets(b, m, 0.05); },
         "Video "},
        {"moov size 0 before the media data", h264WithPcmHeaderFirst,
         [](Bytes& b, const fs::path&) { putBe32(b, path(b, {"moov"}).offset, 0); },
         container("damage_h264_pcm_faststart.mov", "the 'moov' atom at byte ")},
        {"moov size 100 too large at the end", h264WithPcm,
         [](Bytes& b, const fs::path&) {
             // With moov at the end of the file, the size now claims 100 bytes that do not exist.
             const Atom moov = path(b, {"moov"});
             putBe32(b, moov.offset, static_cast<std::uint32_t>(moov.size + 100));
         },
         container("damage_h264_pcm.mov", "the 'moov' atom at byte ")},
        {"moov size 100 too large before the media data", h264WithPcmHeaderFirst,
         [](Bytes& b, const fs::path&) {
             // Here the false end still lies inside the file, 100 bytes into what follows moov.
             // Comparing it with the file length alone would not find it.
             const Atom moov = path(b, {"moov"});
             putBe32(b, moov.offset, static_cast<std::uint32_t>(moov.size + 100));
         },
         container("damage_h264_pcm_faststart.mov", "the 'moov' atom at byte ")},
        {"huge 64-bit moov size", h264WithPcm,
         [](Bytes& b, const fs::path&) {
             // moov is the last atom: give it the 16-byte header with a size of 2^62.
             const Atom moov = path(b, {"moov"});
             const Bytes body = b.substr(moov.payload());
             // The body was saved first, because this cuts it off. The new header is 8 bytes
             // longer: a 32-bit size of 1 says that a 64-bit size follows the type. The string
             // needs its explicit length of 16, since the literal contains zero bytes.
             b.resize(moov.offset);
             b += std::string("\0\0\0\1moov\x40\0\0\0\0\0\0\0", 16) + body;
         },
         container("damage_h264_pcm.mov", "the 'moov' atom at byte ")},
        {"video time scale 0", h264WithPcm,
         [](Bytes& b, const fs::path&) { putBe32(b, path(b, {"moov", "trak", "mdia", "mdhd"}).payload() + 12, 0); },
         container("damage_h264_pcm.mov", "the 'mdhd' atom at byte ")},
        {"huge video duration", h264WithPcm,
         [](Bytes& b, const fs::path&) {
             // In a version 0 mdhd, the version and two dates take 12 bytes, the time scale
             // follows at 12 and the duration at 16.
             putBe32(b, path(b, {"moov", "trak", "mdia", "mdhd"}).payload() + 16, 0x7FFFFFFF);
         },
         container("damage_h264_pcm.mov", "the 'mdhd' atom at byte ")},
        {"one huge sound sample", h264WithAac,
         [](Bytes& b, const fs::path&) {
             // The stsz payload has its sample count at byte 8 and one 4-byte size per sample from
             // byte 12. With 140 samples, the middle entry is number 70, at 12 + 280 = 292.
             const Atom stsz = path(b, {"moov", "trak", "mdia", "minf", "stbl", "stsz"}, 1);
             putBe32(b, stsz.payload() + 12 + 4 * (be32(b, stsz.payload() + 8) / 2), 0x40000000);
         },
         container("damage_h264_aac.mp4", "sample ")},
        {"the last sound sample runs past the media data", h264WithAac,
         [](Bytes& b, const fs::path&) {
             const Atom stsz = path(b, {"moov", "trak", "mdia", "minf", "stbl", "stsz"}, 1);
             // The last entry has index count - 1, so with 140 samples it sits at 12 + 4 * 139 =
             // 568. Its sample is made 5000 bytes longer, while the media data stays as it was.
             const std::size_t last = stsz.payload() + 12 + 4 * (be32(b, stsz.payload() + 8) - 1);
             putBe32(b, last, be32(b, last) + 5000);
         },
         container("damage_h264_aac.mp4", "sample ")},
        {"no movie header at all", h264WithPcm,
         [](Bytes& b, const fs::path&) { b.resize(path(b, {"moov"}).offset); },
         // FFmpeg's own words go into the one line.
         "Could not open \"damage_h264_pcm.mov\": Invalid data found when processing input (moov atom not found)"},
    };
}

TEST(DamagedMovieScan, EveryDamagedMovieFailsWithOneLine) {
    test::TempDir dir;
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        const fs::path clean = damage.clean();
        Bytes bytes = test::readFileBytes(clean);
        damage.write(bytes, clean);
        // Guards the table itself: a row whose function changed nothing would be scanning a clean
        // movie.
        ASSERT_NE(bytes, test::readFileBytes(clean));
        // The copy keeps the fixture's file name, because the expected messages contain it.
        const fs::path movie = dir / clean.filename();
        {
            // The inner block closes the stream, so all bytes are on disk before the program opens
            // the movie.
            std::ofstream out(movie, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const auto run = test::runCommand({test::lumivaneExecutable().string(), "--scan", movie.string()});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // One line, ours: nothing of FFmpeg's own log reaches the terminal.
        EXPECT_EQ(run.output.rfind("Scan failed: " + damage.message, 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
}

TEST(DamagedMovieScan, CleanLayoutsStillScan) {
    const std::vector<std::string> bframes = {"-c:v", "libx264", "-preset", "medium", "-bf", "3", "-pix_fmt", "yuv420p"};
    // Made first because two of the layouts below are stream copies of it. B-frames give it
    // packets whose decoding order differs from their display order.
    const fs::path base = fixture("clean_bframes_aac.mp4", {kPicture, kSound, bframes, {"-c:a", "aac"}});
    // These are unusual but valid structures that a strict container check could mistake for
    // damage, such as samples spread over fragments, or a cut at 0.7 s that hides pictures kept
    // only for decoding.
    const std::pair<const char*, fs::path> layouts[] = {
        {"mov, header last", h264WithPcm()},
        {"mov, header first", h264WithPcmHeaderFirst()},
        {"mp4 with B-frames", base},
        {"fragmented mp4", test::ffmpegFixture("clean_fragmented.mp4", {"-i", base.string(), "-c", "copy", "-movflags",
                                                                       "frag_keyframe+empty_moov"})},
        {"edit list dropping the first frames", test::ffmpegFixture("clean_editlist.mp4",
                                                                    {"-ss", "0.7", "-i", base.string(), "-c", "copy"})},
        {"ProRes 10-bit", proRes10()},
        {"HEVC", fixture("clean_hevc.mp4", {kPicture, {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                       "log-level=error", "-tag:v", "hvc1", "-pix_fmt", "yuv420p"}})},
        {"sound starting late", fixture("clean_late_audio.mov",
                                        {kPicture, {"-itsoffset", "1"}, kSound, {"-map", "0:v", "-map", "1:a"}, kH264,
                                         {"-c:a", "pcm_s16le"}})},
    };
    for (const auto& [layout, movie] : layouts) {
        SCOPED_TRACE(layout);
        const auto run = test::runCommand({test::lumivaneExecutable().string(), "--scan", movie.string()});
        // Only exit code 1 stands for a scan that failed. Other codes are accepted, because this
        // test asks for a report and not for a particular verdict.
        EXPECT_NE(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.rfind("Lumivane Pre-Flight Report: ", 0), 0u) << run.output;
    }
}

}  // namespace
}  // namespace lumivane
