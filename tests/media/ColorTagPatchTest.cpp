/*
 * Patches the colour tags of real and hand-built movies and checks the returned result against the
 * bytes on disk. Cached fixtures are never patched directly: each test works on a scratch copy,
 * takes its bytes before the call and compares them afterwards. Existing tags must be overwritten
 * without moving anything, whereas an untagged movie gets a new atom. The `previousMetadata` of a
 * result locates the bytes that were allowed to change and is also what a restore needs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "AtomTestSupport.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

using namespace test;
namespace fs = std::filesystem;
namespace P = QuickTimeAtomPatcher;

// The bytes a rewrite of existing tags may touch: the six code-point bytes after the colr
// parameter type and the four gama value bytes.
std::vector<std::size_t> tagBytes(const ColorMetadata& m, std::uint64_t colrHeader = 8) {
    std::vector<std::size_t> at;
    // With a colr atom at offset 1000 and a short header, the parameter type is at 1008 and the
    // codes take bytes 1012 to 1017. The atom offset must be present, so this is only for movies
    // that had tags.
    for (std::size_t i = 0; i < 6; ++i) at.push_back(static_cast<std::size_t>(*m.colrAtomFileOffset + colrHeader + 4 + i));
    if (m.gamaAtomFileOffset) {
        for (std::size_t i = 0; i < 4; ++i) at.push_back(static_cast<std::size_t>(*m.gamaAtomFileOffset + 8 + i));
    }
    return at;
}

// `previous` has to be the metadata from before the patch. Its offsets fit both versions, because
// an in-place rewrite moves nothing.
void expectOnlyTagBytesChanged(const Bytes& before, const Bytes& after, const ColorMetadata& previous) {
    // Needed first, because `differingBytes` compares only the common length and would miss bytes
    // added at the end.
    ASSERT_EQ(before.size(), after.size());
    const auto allowed = tagBytes(previous);
    for (std::size_t at : differingBytes(before, after)) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), at), allowed.end()) << "byte " << at << " changed";
    }
}

// Covers QuickTime and MP4, H.264 and ProRes, with `moov` before or after the media, and checks
// that picture data and all other atoms survive.
TEST(ColorTagPatch, RewritesExistingTagsInPlaceTouchingOnlyTheirBytes) {
    struct Case {
        FixtureSpec spec;
        GammaPatchTarget target;
        std::string before, after;
        // Empty when the movie has no gama atom, since the patch does not add one. 1.96 is stored
        // as 0x0001F5C3, and 128451 / 65536 is exactly 1.9600067138671875, so an equality check
        // works.
        std::optional<double> gammaAfter;
        GammaHealthStatus statusAfter;
    };
    const Case cases[] = {
        {{"1-2-1", "mov", false, true, true}, GammaPatchTarget::rec709QuickTime, "1-2-1", "1-1-1", 1.9600067138671875,
         GammaHealthStatus::matchedQuickTime},
        {{"1-1-1", "mov"}, GammaPatchTarget::rec709Broadcast, "1-1-1", "1-2-1", std::nullopt,
         GammaHealthStatus::macGammaShiftRisk},
        {{"9-16-9", "mov", false, false, false, true}, GammaPatchTarget::srgbWeb, "9-16-9", "1-13-1", std::nullopt,
         GammaHealthStatus::matchedQuickTime},
        {{"1-2-1", "mp4", true, true}, GammaPatchTarget::rec709QuickTime, "1-2-1", "1-1-1", std::nullopt,
         GammaHealthStatus::matchedQuickTime},
    };
    for (const auto& c : cases) {
        const fs::path fixture = movieFixture(c.spec);
        SCOPED_TRACE(fixture.filename().string());
        TempDir dir;
        const fs::path movie = scratchCopy(fixture, dir.path(), "Spot." + c.spec.ext);
        const Bytes before = readFile(movie);
        // Taken before the patch, so the comparison further down shows that the decoded frames
        // stay the same and not merely that the file still opens.
        const std::string frames = decodedFrameHashes(movie);

        const GammaPatchResult r = P::patchColorTags(movie, c.target, true);
        EXPECT_EQ(r.outputURL, movie);
        EXPECT_TRUE(r.patchedInPlace);
        EXPECT_FALSE(r.insertedNewAtom);
        EXPECT_EQ(r.previousMetadata.nclcTripletString(), c.before);
        EXPECT_EQ(r.updatedMetadata.nclcTripletString(), c.after);
        EXPECT_EQ(r.updatedMetadata.gamaAtomValue, c.gammaAfter);
        EXPECT_EQ(r.updatedMetadata.gammaStatus(), c.statusAfter);
        EXPECT_EQ(r.updatedMetadata.colrType, r.previousMetadata.colrType);
        // The full-range flag of an nclx atom directly follows the six code bytes, so writing one
        // byte too many would show here.
        EXPECT_EQ(r.updatedMetadata.fullRangeFlag, r.previousMetadata.fullRangeFlag);
        EXPECT_GE(r.elapsedMilliseconds, 0.0);

        const Bytes after = readFile(movie);
        expectOnlyTagBytesChanged(before, after, r.previousMetadata);
        EXPECT_EQ(decodedFrameHashes(movie), frames);

        // A second patch with the same target changes nothing at all.
        P::patchColorTags(movie, c.target, true);
        EXPECT_EQ(readFile(movie), after);
    }
}

// Tells "nothing to do" from "wrote the same bytes again", which a comparison of contents alone
// cannot do. The modification time decides.
TEST(ColorTagPatch, TagsThatAlreadyHoldTheTargetAreNotWrittenAgain) {
    struct Case {
        const char* name;
        FixtureSpec spec;
        std::optional<std::uint32_t> gamma;  // the gama value set before the patch
        GammaPatchTarget target;
        bool untouched;
    };
    const Case cases[] = {
        {"1-1-1 to 1-1-1", {"1-1-1", "mov"}, std::nullopt, GammaPatchTarget::rec709QuickTime, true},
        {"1-1-1 with gamma 1.96", {"1-1-1", "mov", false, false, true}, 0x0001F5C3, GammaPatchTarget::rec709QuickTime,
         true},
        {"1-2-1 nclx to 1-2-1", {"1-2-1", "mp4", true, true}, std::nullopt, GammaPatchTarget::rec709Broadcast, true},
        // Same triplet, other gamma: the gamma still has to be written.
        {"1-1-1 with gamma 2.2", {"1-1-1", "mov", false, false, true}, 0x00023333, GammaPatchTarget::rec709QuickTime,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path movie = scratchCopy(movieFixture(c.spec), dir.path(), "Spot." + c.spec.ext);
        // Has to come before the time stamp and the byte snapshot are taken, because it writes to
        // the movie itself.
        if (c.gamma) setGamaValue(movie, *c.gamma);
        // An old modification time, so that any write shows.
        fs::last_write_time(movie, fs::last_write_time(movie) - std::chrono::hours(1));
        struct stat before {};
        ASSERT_EQ(::stat(movie.c_str(), &before), 0);
        const Bytes bytesBefore = readFile(movie);

        const GammaPatchResult r = P::patchColorTags(movie, c.target, true);
        EXPECT_EQ(r.outputURL, movie);
        EXPECT_FALSE(r.insertedNewAtom);
        EXPECT_EQ(r.updatedMetadata.nclcTripletString(), r.previousMetadata.nclcTripletString());
        // A patch neither adds a gama atom to a movie without one nor removes an existing one.
        EXPECT_EQ(r.updatedMetadata.gamaAtomValue.has_value(), r.previousMetadata.gamaAtomValue.has_value());

        struct stat after {};
        ASSERT_EQ(::stat(movie.c_str(), &after), 0);
        // The same inode in both outcomes: even when the gamma is written, the file is changed and
        // not replaced by a new one.
        EXPECT_EQ(after.st_ino, before.st_ino);
        const bool sameTime =
            after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
        if (c.untouched) {
            EXPECT_TRUE(sameTime) << "the movie was written";
            EXPECT_EQ(readFile(movie), bytesBefore);
            EXPECT_EQ(r.updatedMetadata, r.previousMetadata);
        } else {
            EXPECT_FALSE(sameTime);
            expectOnlyTagBytesChanged(bytesBefore, readFile(movie), r.previousMetadata);
            ASSERT_TRUE(r.updatedMetadata.gamaAtomValue);
            // Compared with a tolerance, because fixed point moves in steps of 1/65536 and the
            // stored value is 1.9600067.
            EXPECT_NEAR(*r.updatedMetadata.gamaAtomValue, 1.96, 1e-4);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
    }
}

// Checks the raw bytes, so an error shared by the patcher's writer and reader cannot cancel itself
// out. The gamma values are about 1.96, 2.4 and 2.2 in 16.16 fixed point.
TEST(ColorTagPatch, WritesTheGammaBytesOfEachTarget) {
    const struct {
        GammaPatchTarget target;
        Bytes triplet, gamma;
    } cases[] = {
        {GammaPatchTarget::rec709QuickTime, Bytes{0, 1, 0, 1, 0, 1}, Bytes{0x00, 0x01, 0xF5, 0xC3}},
        {GammaPatchTarget::rec709Broadcast, Bytes{0, 1, 0, 2, 0, 1}, Bytes{0x00, 0x02, 0x66, 0x66}},
        {GammaPatchTarget::srgbWeb, Bytes{0, 1, 0, 0x0D, 0, 1}, Bytes{0x00, 0x02, 0x33, 0x33}},
    };
    const fs::path fixture = movieFixture({"1-2-1", "mov", false, false, true});
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path movie = scratchCopy(fixture, dir.path(), "g.mov");
        const GammaPatchResult r = P::patchColorTags(movie, c.target, true);
        const Bytes after = readFile(movie);
        // Offsets from before the patch are still valid afterwards, since tags that exist are
        // overwritten where they are.
        const auto colr = static_cast<long>(*r.previousMetadata.colrAtomFileOffset);
        const auto gama = static_cast<long>(*r.previousMetadata.gamaAtomFileOffset);
        // 12 is the 8-byte header plus the 4-byte parameter type. The gama value on the next line
        // follows its header directly.
        EXPECT_EQ(Bytes(after.begin() + colr + 12, after.begin() + colr + 18), c.triplet);
        EXPECT_EQ(Bytes(after.begin() + gama + 8, after.begin() + gama + 12), c.gamma);
    }
}

TEST(ColorTagPatch, CopyModeLeavesTheInputAloneAndReplacesAnOldCopy) {
    const fs::path fixture = movieFixture({"1-2-1", "mov", false, false, true});
    TempDir dir;
    const fs::path movie = scratchCopy(fixture, dir.path(), "Spot_v3.MOV");
    // The copy's name keeps the stem's case but has a lower-case extension, although the movie
    // ends in ".MOV".
    const fs::path copy = dir / "Spot_v3_GammaFixed.mov";
    writeFile(copy, text("an older, unrelated file"));
    const Bytes before = readFile(movie);

    const GammaPatchResult r = P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, false);
    EXPECT_EQ(r.outputURL, copy);
    EXPECT_FALSE(r.patchedInPlace);
    // The input must be identical to the last byte, while the copy may differ from it only in the
    // tag bytes.
    EXPECT_EQ(readFile(movie), before);
    EXPECT_EQ(P::inspectColorMetadata(copy).nclcTripletString(), "1-1-1");
    expectOnlyTagBytesChanged(before, readFile(copy), r.previousMetadata);
}

// Movies under names of the longest length (two-byte characters), whose copy names would
// be too long: each copy gets a shortened name of its own, ending as usual, also for two
// names alike up to their last character; tagged and untagged movies alike.
TEST(ColorTagPatch, CopiesOfMoviesWithTheLongestNamesGetShortenedNamesOfTheirOwn) {
    std::string stem;
    // The character takes two bytes in UTF-8, so the stem has 250 bytes and the full name 255.
    // Adding the 11 bytes of "_GammaFixed" would make 266.
    for (int i = 0; i < 125; ++i) stem += "\u00E9";
    const std::string names[] = {stem + "a.mov", stem + "b.MOV"};
    // The two specs take different routes: the tagged movie has its codes overwritten, while the
    // untagged one needs a new atom in a `moov` that lies before the media.
    for (const FixtureSpec& spec : {FixtureSpec{"1-2-1", "mov"}, FixtureSpec{"", "mov", true}}) {
        SCOPED_TRACE(spec.tags.empty() ? "untagged" : spec.tags);
        TempDir dir;
        std::vector<fs::path> copies;
        for (const std::string& name : names) {
            ASSERT_EQ(name.size(), 255u);
            const fs::path movie = scratchCopy(movieFixture(spec), dir.path(), name);
            const Bytes before = readFile(movie);
            const GammaPatchResult r = P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, false);
            const std::string copyName = r.outputURL.filename().string();
            SCOPED_TRACE(copyName);
            EXPECT_EQ(r.outputURL, dir / P::fixedCopyName(movie));
            EXPECT_LE(copyName.size(), 255u);
            // 15 is the length of "_GammaFixed.mov", so shortening must take bytes from the stem
            // and never from the ending.
            EXPECT_EQ(copyName.substr(copyName.size() - 15), "_GammaFixed.mov");
            // 200 bytes are 100 whole characters, well inside the part both movie names share.
            EXPECT_EQ(copyName.compare(0, 200, name, 0, 200), 0) << "the copy starts like the movie";
            EXPECT_EQ(P::inspectColorMetadata(r.outputURL).nclcTripletString(), "1-1-1");
            EXPECT_EQ(readFile(movie), before);
            copies.push_back(r.outputURL);
        }
        // The names differ only in the byte after the common 250, so merely cutting them off would
        // give both copies the same name and the second would replace the first.
        EXPECT_NE(copies[0], copies[1]);
        // The two movies and their two copies, nothing else.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 4);
    }
}

// Inserting a colr atom leaves the gama value alone. It stays at the fixture's 2.4, so the status
// is still a shift risk even though the triplet now reads 1-1-1.
TEST(ColorTagPatch, AddsAColrAtomWhenNoneExistsKeepingAGama) {
    TempDir dir;
    const fs::path movie = scratchCopy(movieFixture({"", "mov", false, false, true}), dir.path(), "g.qt");
    const GammaPatchResult r = P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);
    EXPECT_TRUE(r.insertedNewAtom);
    EXPECT_EQ(r.previousMetadata.nclcTripletString(), "Untagged");
    EXPECT_EQ(r.updatedMetadata.nclcTripletString(), "1-1-1");
    EXPECT_EQ(r.updatedMetadata.colrType, std::optional<std::string>("nclc"));
    ASSERT_TRUE(r.updatedMetadata.gamaAtomValue);
    EXPECT_NEAR(*r.updatedMetadata.gamaAtomValue, 2.4, 1e-4);
    EXPECT_EQ(r.updatedMetadata.gammaStatus(), GammaHealthStatus::macGammaShiftRisk);
}

// The error carries the extension without its dot and in lower case: "clip.MKV" gives "mkv" and
// "clip" gives an empty string.
TEST(ColorTagPatch, RefusesUnsupportedContainersBeforeReading) {
    TempDir dir;
    for (const char* name : {"clip.mxf", "clip", "clip.MKV"}) {
        SCOPED_TRACE(name);
        try {
            // Because the file is missing, a patcher that opened it first would report a different
            // kind of error.
            P::patchColorTags(dir / name, GammaPatchTarget::rec709QuickTime, true);  // the file does not even exist
            FAIL() << "no error";
        } catch (const AtomPatchError& e) {
            EXPECT_EQ(e.kind(), AtomPatchError::Kind::unsupportedContainer);
            std::string ext = fs::path(name).extension().string();
            if (!ext.empty()) ext.erase(0, 1);
            for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(e.payload(), ext);
        }
    }
}

// A restore needs all three code points and a gamma that can be stored. Otherwise it throws before
// writing, and the bytes must stay as they were.
TEST(ColorTagPatch, RestoreWritesEarlierTagsBackOrRefusesUntouched) {
    TempDir dir;
    const fs::path movie = scratchCopy(movieFixture({"1-2-1", "mov", false, false, true}), dir.path(), "r.mov");
    const GammaPatchResult patched = P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);
    const Bytes patchedBytes = readFile(movie);

    // Refusals: missing code points, or an impossible gamma; nothing is written.
    ColorMetadata lacking = patched.previousMetadata;
    lacking.matrixCoefficients.reset();
    ColorMetadata hugeGamma = patched.previousMetadata;
    // 16.16 fixed point ends just below 65536, so this value cannot be stored.
    hugeGamma.gamaAtomValue = 1e12;
    ColorMetadata nanGamma = patched.previousMetadata;
    // NaN makes every ordered comparison false, so a plain check against an upper limit would let
    // it through.
    nanGamma.gamaAtomValue = std::numeric_limits<double>::quiet_NaN();
    for (const ColorMetadata& wanted : {lacking, hugeGamma, nanGamma}) {
        EXPECT_THROW(P::restoreColorTags(movie, wanted), AtomPatchError);
        EXPECT_EQ(readFile(movie), patchedBytes);
    }
    // The loop above has already shown that this call throws. Here only the wording is checked.
    try {
        P::restoreColorTags(movie, lacking);
    } catch (const AtomPatchError& e) {
        EXPECT_STREQ(e.what(), "Failed to write patched container: Cannot restore previous NCLC triplet \xE2\x80\x94 "
                               "original tag values unavailable.");
    }

    const GammaPatchResult restored = P::restoreColorTags(movie, patched.previousMetadata);
    EXPECT_TRUE(restored.patchedInPlace);
    EXPECT_FALSE(restored.insertedNewAtom);
    EXPECT_EQ(restored.previousMetadata.nclcTripletString(), "1-1-1");
    // The whole metadata is equal, atom offsets included, because neither the patch nor the
    // restore moved anything.
    EXPECT_EQ(restored.updatedMetadata, patched.previousMetadata);
    // The cached fixture was never patched, so it serves as the original for a byte-by-byte
    // comparison.
    EXPECT_EQ(readFile(movie), readFile(movieFixture({"1-2-1", "mov", false, false, true})));

    // A patch that added the atom cannot be undone: the earlier tags had no code points.
    const fs::path untagged = scratchCopy(movieFixture({"", "mov"}), dir.path(), "u.mov");
    const GammaPatchResult added = P::patchColorTags(untagged, GammaPatchTarget::rec709QuickTime, true);
    const Bytes addedBytes = readFile(untagged);
    EXPECT_THROW(P::restoreColorTags(untagged, added.previousMetadata), AtomPatchError);
    // The added atom stays in place after the refusal; the movie is not taken back to its untagged
    // state.
    EXPECT_EQ(readFile(untagged), addedBytes);
}

TEST(ColorTagPatch, TripletLandsAfterAnExtendedColrHeader) {
    // A hand-built movie whose colr atom uses the 16-byte header form.
    const Bytes entry = videoEntry("avc1", join({atom("avcC", Bytes(8, 1)),
                                                 extendedAtom("colr", join({text("nclc"), be16(1), be16(2), be16(1)}))}));
    // The chunk table is empty and the media is filler: reading the tags needs only the path down
    // to the sample entry.
    const Bytes moov = atom("moov", trakAtom("vide", stsdAtom({entry}), stcoAtom({})));
    const Bytes file = join({atom("ftyp", text("qt  ")), moov, atom("mdat", Bytes(8, 0))});
    TempDir dir;
    writeFile(dir / "x.mov", file);
    const GammaPatchResult r = P::patchColorTags(dir / "x.mov", GammaPatchTarget::rec709QuickTime, true);
    const Bytes after = readFile(dir / "x.mov");
    // 20 is the 16-byte header plus the 4-byte parameter type. Assuming a short header would put
    // the codes 8 bytes too early.
    const auto at = static_cast<long>(*r.previousMetadata.colrAtomFileOffset) + 20;
    EXPECT_EQ(Bytes(after.begin() + at, after.begin() + at + 6), (Bytes{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(differingBytes(file, after).size(), 1u);  // only the transfer code's low byte
}

// Uses an untagged movie, so an atom has to be inserted, and checks that the link survives and the
// real file receives the tags.
TEST(ColorTagPatch, PatchingThroughALinkChangesTheTarget) {
    TempDir dir;
    const fs::path movie = scratchCopy(movieFixture({"", "mov"}), dir.path(), "real.mov");
    // A distinctive mode, so that a file recreated with default permissions would be noticed in
    // the last check.
    ASSERT_EQ(::chmod(movie.c_str(), 0640), 0);
    fs::create_symlink(movie, dir / "link.mov");
    P::patchColorTags(dir / "link.mov", GammaPatchTarget::rec709QuickTime, true);
    EXPECT_TRUE(fs::is_symlink(dir / "link.mov"));
    EXPECT_EQ(P::inspectColorMetadata(movie).nclcTripletString(), "1-1-1");
    EXPECT_EQ(fs::status(movie).permissions() & fs::perms::mask, fs::perms(0640));
}

}  // namespace
}  // namespace lumivane
