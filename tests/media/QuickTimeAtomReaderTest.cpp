/*
 * Checks how colour tags are found in the atom tree, mostly in movies put together byte by byte in
 * memory, where bad sizes and rare layouts can be set exactly. The helpers nest a sample entry in
 * a track, the track in a moov and the moov in a file, and inspect reads the result through a
 * MemoryAtomSource. Other tests call readChildAtoms and readBytes directly to fix where a walk
 * stops and how a short read is reported. Fixtures written by ffmpeg then confirm the results on
 * real files.
 */
#include <gtest/gtest.h>

#include "AtomTestSupport.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

using namespace test;
namespace P = QuickTimeAtomPatcher;

// Major brand, minor version and one compatible brand: 12 bytes after the 8-byte header.
const Bytes kFtyp = atom("ftyp", join({text("qt  "), be32(0), text("qt  ")}));

// ftyp, moov with the given tracks, and a small mdat.
Bytes movieWith(const std::vector<Bytes>& traks) {
    // The mvhd stands before the tracks, so the reader has to step over a child that is not a
    // track.
    Bytes moovPayload = atom("mvhd", Bytes(100, 0));
    for (const auto& t : traks) moovPayload = join({moovPayload, t});
    return join({kFtyp, atom("moov", moovPayload), atom("mdat", Bytes(16, 0xAB))});
}

// One video track with a single sample entry, whose child atoms are the bytes under test.
Bytes videoMovie(const Bytes& entryChildren, const std::string& codec = "avc1") {
    return movieWith({trakAtom("vide", stsdAtom({videoEntry(codec, entryChildren)}))});
}

ColorMetadata inspect(const Bytes& bytes) {
    MemoryAtomSource source(bytes);
    return P::inspectColorMetadata(source);
}

TEST(QuickTimeAtomReader, ReadsTagsOfHandBuiltSampleEntries) {
    struct Case {
        const char* name;
        Bytes children;
        std::optional<std::string> type;
        std::optional<std::uint16_t> p, t, m;
        // Empty means that no flag byte was read, which differs from a flag that says limited
        // range. An nclc atom has no such byte, so when it follows an nclx it replaces the three
        // numbers and leaves the flag as it was.
        std::optional<bool> fullRange;
        std::optional<double> gamma;
    };
    // A colr payload is a 4-byte type and three 16-bit numbers, 10 bytes in all; nclx may add a
    // byte whose top bit means full range. "nclc" plus 5 bytes is one short, so the whole atom is
    // ignored. gama is 16.16 fixed point: 0x00026666 is 157286, and 157286 / 65536 = 2.39999.
    const Case cases[] = {
        {"nclc 1-1-1", nclc(1, 1, 1), "nclc", 1, 1, 1, std::nullopt, std::nullopt},
        {"nclx with full-range bit", nclx(9, 16, 9, 0x80), "nclx", 9, 16, 9, true, std::nullopt},
        {"nclx limited", nclx(1, 2, 1, 0x00), "nclx", 1, 2, 1, false, std::nullopt},
        {"nclx without flag byte",
         atom("colr", join({text("nclx"), be16(1), be16(13), be16(1)})), "nclx", 1, 13, 1, std::nullopt, std::nullopt},
        {"ICC profile ignored", atom("colr", join({text("prof"), Bytes(20, 1)})), std::nullopt, {}, {}, {}, {}, {}},
        {"nclc with 9-byte payload ignored", atom("colr", join({text("nclc"), Bytes(5, 1)})), std::nullopt, {}, {}, {}, {}, {}},
        {"second nclc wins", join({nclc(1, 1, 1), nclc(6, 6, 6)}), "nclc", 6, 6, 6, std::nullopt, std::nullopt},
        {"nclx then nclc keeps the flag", join({nclx(1, 1, 1, 0x80), nclc(1, 2, 1)}), "nclc", 1, 2, 1, true, std::nullopt},
        {"gama 1.96", join({nclc(1, 1, 1), gama(0x0001F5C3)}), "nclc", 1, 1, 1, std::nullopt, 1.9600067138671875},
        {"gama 2.4 without colr", gama(0x00026666), std::nullopt, {}, {}, {}, {}, 2.399993896484375},
        {"3-byte gama ignored", atom("gama", Bytes{0, 2, 0x66}), std::nullopt, {}, {}, {}, {}, {}},
        {"extended colr header", extendedAtom("colr", join({text("nclc"), be16(1), be16(2), be16(1)})), "nclc", 1, 2, 1,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unrelated atom comes first, so the tags are found only if the reader walks on through
        // the entry's children.
        const Bytes avcC = atom("avcC", Bytes(10, 7));
        const Bytes file = videoMovie(join({avcC, c.children}));
        const ColorMetadata m = inspect(file);
        EXPECT_EQ(m.hasColrAtom, c.type.has_value());
        EXPECT_EQ(m.colrType, c.type);
        EXPECT_EQ(m.colorPrimaries, c.p);
        EXPECT_EQ(m.transferFunction, c.t);
        EXPECT_EQ(m.matrixCoefficients, c.m);
        EXPECT_EQ(m.fullRangeFlag, c.fullRange);
        EXPECT_EQ(m.hasGamaAtom, c.gamma.has_value());
        EXPECT_EQ(m.gamaAtomValue, c.gamma);
        EXPECT_EQ(m.videoSampleEntryFourCC, std::optional<std::string>("avc1"));
        // Offsets point at the first header byte of the atoms.
        if (m.colrAtomFileOffset) {
            // The type follows the 4-byte size field. This holds for the extended header too,
            // where the 64-bit size comes after the type.
            EXPECT_EQ(std::string(file.begin() + static_cast<long>(*m.colrAtomFileOffset) + 4,
                                  file.begin() + static_cast<long>(*m.colrAtomFileOffset) + 8),
                      "colr");
        }
        if (m.gamaAtomFileOffset) {
            EXPECT_EQ(std::string(file.begin() + static_cast<long>(*m.gamaAtomFileOffset) + 4,
                                  file.begin() + static_cast<long>(*m.gamaAtomFileOffset) + 8),
                      "gama");
        }
    }
}

TEST(QuickTimeAtomReader, FilesWithoutAVideoEntryGiveEmptyTags) {
    // This entry does carry 1-2-1 tags. In the rows with a sound track or a second moov they could
    // be found, so an empty result shows that such places are not searched.
    const Bytes entry = videoEntry("avc1", nclc(1, 2, 1));
    struct Case {
        const char* name;
        Bytes file;
    };
    // In the plain text row, the first four letters "This" read as an atom size of 0x54686973, far
    // more than the file holds, so the walk ends at once.
    const Case cases[] = {
        {"empty file", {}},
        {"shorter than a header", Bytes{0, 0, 0, 8, 'f'}},
        {"no moov", join({kFtyp, atom("mdat", Bytes(32, 1))})},
        {"only a sound track", movieWith({trakAtom("soun", stsdAtom({entry}))})},
        {"empty stsd", movieWith({trakAtom("vide", stsdAtom({}))})},
        {"not a movie", text("This is a plain text file, not a movie at all.\n")},
        {"video only in a second moov", join({kFtyp, atom("moov", atom("mvhd", Bytes(100, 0))),
                                              atom("moov", trakAtom("vide", stsdAtom({entry})))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared with a default object as a whole, so the codec code and the offsets must be
        // unset too.
        EXPECT_EQ(inspect(c.file), ColorMetadata{});
    }
}

TEST(QuickTimeAtomReader, FirstUsableVideoTrackWins) {
    const Bytes first = trakAtom("vide", stsdAtom({videoEntry("apch", nclc(1, 2, 1))}));
    const Bytes second = trakAtom("vide", stsdAtom({videoEntry("avc1", nclc(1, 1, 1))}));
    const Bytes emptyVideo = trakAtom("vide", stsdAtom({}));
    // Tagged 9-9-9 and placed first, so picking a track by position instead of by its handler type
    // would show.
    const Bytes sound = trakAtom("soun", stsdAtom({videoEntry("mp4a", nclc(9, 9, 9))}));

    ColorMetadata m = inspect(movieWith({sound, first, second}));
    EXPECT_EQ(m.nclcTripletString(), "1-2-1");
    EXPECT_EQ(m.videoSampleEntryFourCC, std::optional<std::string>("apch"));

    // A video track without a sample entry is passed over and does not end the search.
    m = inspect(movieWith({emptyVideo, second}));
    EXPECT_EQ(m.nclcTripletString(), "1-1-1");
    EXPECT_EQ(m.videoSampleEntryFourCC, std::optional<std::string>("avc1"));

    // Only the first sample entry of the winning track counts.
    m = inspect(movieWith({trakAtom("vide", stsdAtom({videoEntry("avc1", {}), videoEntry("avc1", nclc(1, 2, 1))}))}));
    // The second entry's 1-2-1 is not used to fill the gap left by the first.
    EXPECT_FALSE(m.hasColrAtom);
}

TEST(QuickTimeAtomReader, ListsAtomsAndStopsQuietlyOnMalformedOnes) {
    // A size-0 mdat at the end runs to the end of the file.
    {
        const Bytes file = join({kFtyp, be32(0), text("mdat"), Bytes(40, 1)});
        MemoryAtomSource s(file);
        const auto atoms = P::readChildAtoms(s, 0, file.size());
        ASSERT_EQ(atoms.size(), 2u);
        EXPECT_EQ(atoms[1].type, "mdat");
        // The 8-byte header plus the 40 bytes up to the end of the file.
        EXPECT_EQ(atoms[1].size, 48u);
    }
    // A size-0 atom with zero type ends the list; a child overrunning its range is not
    // listed and neither is anything after it; a non-ASCII type reads as "????".
    {
        const Bytes file = join({atom("free", {}), be32(0), be32(0), atom("skip", Bytes(4, 0))});
        MemoryAtomSource s(file);
        EXPECT_EQ(P::readChildAtoms(s, 0, file.size()).size(), 1u);
    }
    {
        // The second atom claims 100 bytes where only 16 are left, its own header included.
        const Bytes file = join({atom("free", {}), be32(100), text("skip"), atom("wide", {})});
        MemoryAtomSource s(file);
        EXPECT_EQ(P::readChildAtoms(s, 0, file.size()).size(), 1u);
    }
    {
        // A size of 4 is less than the 8-byte header and ends the list before "wide". The atom in
        // front of it is well formed and stays listed; only its type is masked.
        const Bytes file = join({be32(8), Bytes{0xA9, 'n', 'a', 'm'}, be32(4), text("bad!"), atom("wide", {})});
        MemoryAtomSource s(file);
        const auto atoms = P::readChildAtoms(s, 0, file.size());
        ASSERT_EQ(atoms.size(), 1u);
        EXPECT_EQ(atoms[0].type, "????");
    }
    // Extended sizes: 15 or less ends the list; a size that cannot fit does too.
    {
        // An extended header takes 16 bytes: 4 of size, 4 of type and 8 of real size. With 15 the
        // atom could not even hold its own header.
        const Bytes file = join({be32(1), text("mdat"), be64(15), Bytes(16, 0)});
        MemoryAtomSource s(file);
        EXPECT_TRUE(P::readChildAtoms(s, 0, file.size()).empty());
        // The largest 64-bit size, in a file of 32 bytes.
        const Bytes huge = join({be32(1), text("mdat"), be64(~std::uint64_t{0}), Bytes(16, 0)});
        MemoryAtomSource h(huge);
        EXPECT_TRUE(P::readChildAtoms(h, 0, huge.size()).empty());
        // 16 bytes of header and 8 of payload make 24, which fits exactly and is accepted.
        const Bytes fine = join({be32(1), text("mdat"), be64(24), Bytes(8, 0)});
        MemoryAtomSource f(fine);
        const auto atoms = P::readChildAtoms(f, 0, fine.size());
        ASSERT_EQ(atoms.size(), 1u);
        EXPECT_EQ(atoms[0].headerSize, 16u);
        EXPECT_EQ(atoms[0].size, 24u);
    }
}

TEST(QuickTimeAtomReader, ShortReadsAreUnreadableFileErrors) {
    const Bytes data(10, 1);
    MemoryAtomSource s(data);
    try {
        // Bytes 4 to 11 are wanted but the data ends at byte 9. The message gives the offset and
        // the full length asked for, not the number of bytes that were missing.
        P::readBytes(s, 4, 8);
        FAIL() << "no error";
    } catch (const AtomPatchError& e) {
        EXPECT_EQ(e.kind(), AtomPatchError::Kind::unreadableFile);
        EXPECT_STREQ(e.what(), "Could not read media container: Unexpected EOF at offset 4 (needed 8 bytes).");
    }
}

TEST(QuickTimeAtomReader, ErrorTexts) {
    EXPECT_STREQ(AtomPatchError::unsupportedContainer("mxf").what(),
                 "Lossless atom patching supports .mov, .mp4, and .m4v containers (got .mxf).");
    // The refusals expected in the MovieFixSafety tests start with this same prefix, so a change
    // of wording affects both.
    EXPECT_STREQ(AtomPatchError::writeFailed("x").what(), "Failed to write patched container: x");
    EXPECT_STREQ(AtomPatchError::noMoovAtom().what(), "No QuickTime/MP4 'moov' atom found in file.");
    EXPECT_STREQ(AtomPatchError::noVideoSampleEntry().what(), "No video sample description ('stsd') found in file.");
}

TEST(QuickTimeAtomReader, ReadsTheTagsFfmpegWrote) {
    struct Case {
        FixtureSpec spec;
        std::string triplet;
        std::string kind;
        std::string codec;
        bool gamma;
    };
    // The same 1-2-1 tags are stored as nclc in the mov and as nclx in the mp4, so both kinds are
    // covered by real files. An untagged movie has no colr type, which value_or turns into the
    // empty string expected here.
    const Case cases[] = {
        {{"1-1-1", "mov"}, "1-1-1", "nclc", "avc1", false},
        {{"1-2-1", "mov", false, false, true}, "1-2-1", "nclc", "avc1", true},
        {{"1-13-1", "mov"}, "1-13-1", "nclc", "avc1", false},
        {{"9-16-9", "mov", false, false, false, true}, "9-16-9", "nclc", "apch", false},
        {{"1-2-1", "mp4"}, "1-2-1", "nclx", "avc1", false},
        {{"", "mov"}, "Untagged", "", "avc1", false},
        {{"", "mp4", true, true}, "Untagged", "", "avc1", false},
    };
    for (const auto& c : cases) {
        const auto path = movieFixture(c.spec);
        SCOPED_TRACE(path.filename().string());
        const ColorMetadata m = P::inspectColorMetadata(path);
        EXPECT_EQ(m.nclcTripletString(), c.triplet);
        EXPECT_EQ(m.colrType.value_or(""), c.kind);
        EXPECT_EQ(m.videoSampleEntryFourCC.value_or(""), c.codec);
        EXPECT_EQ(m.hasGamaAtom, c.gamma);
        if (c.gamma) {
            // 16.16 fixed point cannot hold 2.4 exactly; the nearest stored values are off by less
            // than 0.00002.
            EXPECT_NEAR(*m.gamaAtomValue, 2.4, 1e-4);
        }
    }
}

TEST(QuickTimeAtomReader, MissingFileIsAPlatformError) {
    TempDir dir;
    // A missing file must throw, whereas an empty one only gives empty tags, as checked above.
    EXPECT_THROW(P::inspectColorMetadata(dir / "missing.mov"), LumivaneError);
}

}  // namespace
}  // namespace lumivane
