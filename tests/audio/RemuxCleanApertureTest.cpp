// The loudness-fixed copy keeps the source's clean aperture (`clap`), which the muxer
// neither reads nor writes for copied video, and its pixel aspect (`pasp`).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/media/VideoSampleEntryCarryOver.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/file/PosixFile.h"
#include "RemuxTestSupport.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
namespace P = QuickTimeAtomPatcher;
using Bytes = std::vector<std::uint8_t>;

// Appends the value with its most significant byte first, the byte order of QuickTime and MP4
// atoms.
void put32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A 144x80 aperture 2 px left of and 1.5 px below the centre of a 160x90 picture.
Bytes clapAtom() {
    Bytes atom;
    // The size counts the whole atom: 4 bytes of size, 4 of type and eight 32-bit values make 40.
    put32(atom, 40);
    for (char c : std::string("clap")) atom.push_back(static_cast<std::uint8_t>(c));
    // The values are numerator and denominator pairs for width, height, horizontal and vertical
    // offset: 144/1, 80/1, -2/1 and 3/2. 0xFFFFFFFE is -2 in two's complement.
    for (std::uint32_t v : {144u, 1u, 80u, 1u, 0xFFFFFFFEu, 1u, 3u, 2u}) put32(atom, v);
    return atom;
}

std::vector<std::string> movie(const std::string& videoCodec, const std::string& audioCodec) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=24:d=2", "-f", "lavfi", "-i",
                                     "aevalsrc=0.05*sin(2*PI*440*t)|0.05*sin(2*PI*660*t):s=48000:c=stereo:d=2",
                                     "-map", "0:v", "-map", "1:a", "-c:a", audioCodec};
    if (videoCodec == "v210") {
        args.insert(args.end(), {"-c:v", "v210"});
    } else {
        // setsar gives the picture non-square pixels, so there is a real pixel aspect to compare
        // later. Two B-frames make the packet order differ from the display order.
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-pix_fmt", "yuv420p", "-vf",
                                 "setsar=4/3"});
    }
    return args;
}

// The child atom types of the primary video sample entry, in order.
std::vector<std::string> entryChildren(const fs::path& file) {
    platform::PosixFile handle = platform::PosixFile::openForReading(file);
    // Lets the atom reader work on an open file. It keeps only a reference, so the handle above
    // has to outlive it.
    struct Source final : AtomByteSource {
        const platform::PosixFile& f;
        explicit Source(const platform::PosixFile& file) : f(file) {}
        std::size_t readAt(std::uint64_t o, std::uint8_t* b, std::size_t n) override { return f.readAt(o, b, n); }
        std::uint64_t size() override { return f.sizeBySeekingToEnd(); }
    } source(handle);
    const auto location = P::locatePrimaryVideoSampleEntry(source, source.size());
    if (!location) throw std::runtime_error("no video sample entry in " + file.string());
    std::vector<std::string> types;
    const AtomHeader& entry = location->sampleEntry;
    // The child atoms of a video sample entry follow 78 bytes of fixed fields, counted from the
    // end of its 8-byte header. Starting anywhere else would read field data as atom headers.
    for (const auto& child : P::readChildAtoms(source, entry.payloadOffset() + 78, entry.end())) types.push_back(child.type);
    return types;
}

TEST(RemuxCleanAperture, TheCopyKeepsTheSourcesCleanApertureAndPixelAspect) {
    struct Case {
        const char* what;
        std::string fixture;
        std::vector<std::string> args;
        std::string stagedName;
        bool withClap;
    };
    const Case cases[] = {
        {"h264 mov", "remux_clap_h264.mov", movie("h264", "pcm_s16le"), "Clip.mov", true},
        {"h264 mp4", "remux_clap_h264.mp4", movie("h264", "aac"), "Clip.mp4", true},
        // The muxer writes a full-picture aperture of its own for uncompressed video.
        {"v210 mov", "remux_clap_v210.mov", movie("v210", "pcm_s24le"), "Clip.mov", true},
        {"h264 mov without clap", "remux_clap_h264.mov", movie("h264", "pcm_s16le"), "Clip.mov", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path source = dir / c.stagedName;
        // The case works on a copy because two of the cases use the same fixture, one with an
        // aperture added and one without. Changing the fixture itself would spoil the case
        // without.
        fs::copy_file(test::ffmpegFixture(c.fixture, c.args), source);
        if (c.withClap) {
            // Over the muxer's own full-picture aperture where there is one, else added.
            P::carryVideoSampleEntryAtom(source, clapAtom(), {"a clean aperture", "the clean aperture"}, false);
            const auto sourceChildren = entryChildren(source);
            // Exactly one, which shows that a muxer's own aperture was overwritten and not joined
            // by a second.
            ASSERT_EQ(std::count(sourceChildren.begin(), sourceChildren.end(), "clap"), 1);
        }
        // This also guards the case without an aperture: if the fixture already had one, that case
        // would prove nothing.
        ASSERT_EQ(P::readVideoSampleEntryAtom(source, "clap").has_value(), c.withClap);
        // Taken after the aperture went in, so the comparison below covers only what the fix does.
        const std::string sourceBytes = test::readFileBytes(source);

        const ScanReport report = test::reportFor(source, DeliveryPreset::youtube, {-30.0, -20.0});
        // The last argument stands in for the measurement of the finished copy and returns default
        // figures. Loudness is not checked here, so the time for a real measurement is saved.
        const AudioFixResult result = AudioRemuxNormalizer::normalizeAudioLosslessVideo(
            report, false, {}, [](const fs::path&, DeliveryPreset, std::stop_token) { return LoudnessFigures{}; });

        EXPECT_EQ(test::readFileBytes(source), sourceBytes) << "the source changed";
        const auto children = entryChildren(result.outputURL);
        // Counting catches both a second aperture beside the muxer's own and one made up for a
        // source that had none.
        EXPECT_EQ(std::count(children.begin(), children.end(), "clap"), c.withClap ? 1 : 0);
        if (c.withClap) {
            // Compares the complete atom, size and type included, so a rewritten but equivalent
            // fraction would fail too.
            EXPECT_EQ(P::readVideoSampleEntryAtom(result.outputURL, "clap"), clapAtom());
        }
        // Both sides are optional, so this also holds when neither file has the atom.
        EXPECT_EQ(P::readVideoSampleEntryAtom(result.outputURL, "pasp"), P::readVideoSampleEntryAtom(source, "pasp"));
        EXPECT_EQ(test::videoPacketHashes(result.outputURL), test::videoPacketHashes(source));
        // At this log level ffprobe stays silent about a file it can read without complaint, so
        // any output points to a damaged structure.
        const test::CommandResult probe = test::runCommand({"ffprobe", "-v", "error", result.outputURL.string()});
        EXPECT_EQ(probe.exitCode, 0);
        EXPECT_EQ(probe.output, "");
        // Working files carry a name with a leading dot, and none may be left beside the copy.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        }
    }
}

TEST(RemuxCleanAperture, AnApertureThatCannotBeCarriedFailsTheFixAndLeavesNoOutput) {
    // The muxer's own 40-byte aperture of uncompressed video cannot be overwritten by a
    // longer one, so the fix fails rather than hand over a copy without the source's.
    test::TempDir dir;
    const fs::path source = dir / "Clip.mov";
    fs::copy_file(test::ffmpegFixture("remux_clap_v210.mov", movie("v210", "pcm_s24le")), source);
    {
        // The source's own aperture becomes padding, and a 44-byte one is added.
        std::string bytes = test::readFileBytes(source);
        const std::size_t at = bytes.find("clap");
        ASSERT_NE(at, std::string::npos);
        // The new type has the same four characters in length, so no atom size or offset in the
        // file changes.
        bytes.replace(at, 4, "skip");
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the atom is inserted below.
        std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes;
    }
    Bytes longer = clapAtom();
    // The size is big-endian, so byte 3 is its lowest one. 44 matches the 40 bytes so far plus the
    // four zero bytes added next.
    longer[3] = 44;
    put32(longer, 0);
    P::insertSampleEntryAtom(source, longer, {"a clean aperture", "the clean aperture"});
    // Makes sure the reader now finds the added 44-byte aperture and passes over the one turned
    // into padding.
    ASSERT_EQ(P::readVideoSampleEntryAtom(source, "clap"), longer);
    const std::string sourceBytes = test::readFileBytes(source);

    const ScanReport report = test::reportFor(source, DeliveryPreset::youtube, {-30.0, -20.0});
    try {
        AudioRemuxNormalizer::normalizeAudioLosslessVideo(
            report, false, {}, [](const fs::path&, DeliveryPreset, std::stop_token) { return LoudnessFigures{}; });
        // Reached only when nothing was thrown, since without this line a successful fix would
        // pass the test unnoticed.
        FAIL() << "the fix succeeded";
    } catch (const LumivaneError& error) {
        EXPECT_EQ(error.domain(), "Lumivane.AudioFix");
        EXPECT_EQ(error.code(), 10);
        EXPECT_STREQ(error.what(),
                     "Failed to write patched container: The copy already has a clean aperture of another size, so it "
                     "can't be replaced safely.");
    }
    EXPECT_EQ(test::readFileBytes(source), sourceBytes);
    // The source is the only entry left, which rules out both a finished copy and a hidden working
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace lumivane
