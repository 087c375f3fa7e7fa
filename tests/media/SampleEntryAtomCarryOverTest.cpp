// Adding and carrying whole child atoms of the primary video sample entry (the clean
// aperture of a copy) with the colour tag's insertion machinery.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AtomTestSupport.h"
#include "LumivaneKit/media/VideoSampleEntryCarryOver.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

using namespace test;
namespace fs = std::filesystem;
namespace P = QuickTimeAtomPatcher;

const InsertedAtomWording kClap{"a clean aperture", "the clean aperture"};

// 144x80 aperture, 2 px left of centre, 1.5 px down.
Bytes clapAtom() {
    return atom("clap", join({be32(144), be32(1), be32(80), be32(1), be32(0xFFFFFFFE), be32(1), be32(3), be32(2)}));
}

TEST(SampleEntryAtomCarryOver, AddsAnAtomLosslesslyWhereverTheHeaderSits) {
    for (const bool faststart : {false, true}) {
        SCOPED_TRACE(faststart ? "moov before mdat" : "moov last");
        const fs::path fixture = movieFixture({.tags = "1-1-1", .faststart = faststart, .audio = true});
        ASSERT_FALSE(P::readVideoSampleEntryAtom(fixture, "clap"));
        TempDir dir;
        const fs::path copied = scratchCopy(fixture, dir.path(), "copied.mov");
        const fs::path inPlace = scratchCopy(fixture, dir.path(), "in_place.mov");
        const Bytes clap = clapAtom();

        const auto inode = [](const fs::path& p) {
            struct stat info {};
            return ::stat(p.c_str(), &info) == 0 ? info.st_ino : 0;
        };
        const auto inPlaceInode = inode(inPlace);
        P::insertSampleEntryAtom(copied, clap, kClap);
        P::insertSampleEntryAtom(inPlace, clap, kClap, true);
        // Only a `moov` that ends the file is grown where it lies; otherwise the file is rebuilt.
        EXPECT_EQ(inode(inPlace) == inPlaceInode, !faststart);

        // Writing over a private work file gives the very bytes of the whole-file rewrite.
        EXPECT_EQ(readFile(inPlace), readFile(copied));
        EXPECT_EQ(readFile(copied).size(), readFile(fixture).size() + clap.size());
        EXPECT_EQ(P::readVideoSampleEntryAtom(copied, "clap"), clap);
        EXPECT_EQ(P::inspectColorMetadata(copied).colorPrimaries, std::optional<std::uint16_t>(1));
        EXPECT_EQ(packetHashes(copied), packetHashes(fixture));
        std::string complaint;
        EXPECT_TRUE(ffprobeReads(copied, &complaint)) << complaint;
        EXPECT_EQ(std::vector<std::string>(), [&] {
            std::vector<std::string> leftovers;
            for (const auto& e : fs::directory_iterator(dir.path())) {
                if (e.path().filename().string().front() == '.') leftovers.push_back(e.path().filename().string());
            }
            return leftovers;
        }());
    }
}

TEST(SampleEntryAtomCarryOver, OverwritesAnAtomOfTheSameSizeAndRefusesAnotherSize) {
    // ffmpeg writes a 1:1 `pasp` into every H.264 movie it makes.
    const fs::path fixture = movieFixture({.tags = "1-1-1"});
    const auto ownPasp = P::readVideoSampleEntryAtom(fixture, "pasp");
    ASSERT_TRUE(ownPasp);
    TempDir dir;
    const fs::path movie = scratchCopy(fixture, dir.path(), "movie.mov");

    const Bytes wide = atom("pasp", join({be32(4), be32(3)}));
    P::carryVideoSampleEntryAtom(movie, wide, {"a pixel aspect", "the pixel aspect"}, true);
    const Bytes after = readFile(movie);
    ASSERT_EQ(after.size(), readFile(fixture).size());
    EXPECT_EQ(differingBytes(readFile(fixture), after).size(), 2u);  // the two low bytes of 1:1 → 4:3
    EXPECT_EQ(P::readVideoSampleEntryAtom(movie, "pasp"), wide);

    const Bytes odd = atom("pasp", join({be32(4), be32(3), be32(0)}));
    try {
        P::carryVideoSampleEntryAtom(movie, odd, {"a pixel aspect", "the pixel aspect"}, true);
        FAIL() << "a pasp of another size was accepted";
    } catch (const AtomPatchError& error) {
        EXPECT_STREQ(error.what(),
                     "Failed to write patched container: The copy already has a pixel aspect of another size, so it "
                     "can't be replaced safely.");
    }
    EXPECT_EQ(readFile(movie), after);
}

}  // namespace
}  // namespace lumivane
