/*
 * Exercises the insertion of a 'colr' atom at two levels. The in-memory tests build small movies
 * from atoms, ask planColrInsertion for a plan, splice its new moov over the old one and parse the
 * result again, so a plan is judged by the file it yields. The on-disk tests run patchColorTags on
 * real files and compare bytes, chunk offsets, packets or decoded frames taken before the call
 * with those after it. Refusals are compared as message text, and the failure tests also require
 * an unchanged movie with no temporary file left beside it.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "AtomTestSupport.h"
#include "LumivaneKit/media/QuickTimeAtomInsertionChecks.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

using namespace test;
namespace fs = std::filesystem;
namespace P = QuickTimeAtomPatcher;

// 8 header bytes and 12 of payload make 20, so the next atom starts at byte 20. No brand here may
// read avc1, because one test finds the sample entry by the first avc1 in the file.
const Bytes kFtyp = atom("ftyp", join({text("isom"), be32(0), text("isom")}));

// Tests pass stco or co64 atoms as stblExtra to choose the chunk offsets the planner sees, without
// having to lay out matching media.
Bytes moovWith(const Bytes& entry, const Bytes& stblExtra = {}) {
    return atom("moov", join({atom("mvhd", Bytes(100, 0)), trakAtom("vide", stsdAtom({entry}), stblExtra)}));
}

// isMP4 picks the form of the atom: false gives the 18-byte nclc form, true the 19-byte nclx form
// with its extra full-range byte. The growth and the offset shifts expected below are therefore 18
// or 19.
ColrInsertionPlan plan(const Bytes& file, bool isMP4 = false) {
    MemoryAtomSource source(file);
    return P::planColrInsertion(source, GammaPatchTarget::rec709QuickTime, isMP4);
}

// The new file the plan describes.
Bytes applied(const Bytes& file, const ColrInsertionPlan& p) {
    Bytes out(file.begin(), file.begin() + static_cast<long>(p.moovOffset));
    out.insert(out.end(), p.newMoov.begin(), p.newMoov.end());
    // Skips by the old moov size because the plan's offsets refer to the old file. Using the new
    // size would drop the first 18 or 19 bytes behind moov.
    out.insert(out.end(), file.begin() + static_cast<long>(p.moovOffset + p.oldMoovSize), file.end());
    return out;
}

// Returns a marker text when nothing is thrown, so a missing refusal shows up as a readable
// mismatch. An exception of another type is not caught and fails the test through gtest.
std::string refusalText(const std::function<void()>& action) {
    try {
        action();
    } catch (const AtomPatchError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ColrInsertion, PicksTheInsertionPointInTheSampleEntry) {
    const Bytes avcC = atom("avcC", Bytes(12, 3));
    const Bytes pasp = atom("pasp", join({be32(1), be32(1)}));
    struct Case {
        const char* name;
        Bytes children;
        std::size_t pointFromChildStart;  // where the atom goes, counted from the first child byte
    };
    // avcC is 8 + 12 = 20 bytes and pasp 8 + 8 = 16, so the first and third cases expect 36 and
    // the last expects 20. Zero bytes can end the list of children, and a reader that stops there
    // would miss an atom placed behind them. be32(8), be32(0) is a complete 8-byte child of type
    // zero and must count as the end just like four bare zeros.
    const Case cases[] = {
        {"after the last child", join({avcC, pasp}), avcC.size() + pasp.size()},
        {"before four closing zero bytes", Bytes(4, 0), 0},
        {"before a zero-type child", join({avcC, pasp, be32(8), be32(0)}), avcC.size() + pasp.size()},
        {"no children at all", {}, 0},
        {"before zero bytes after a child", join({avcC, Bytes(4, 0)}), avcC.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = join({kFtyp, atom("mdat", Bytes(8, 9)), moovWith(videoEntry("avc1", c.children))});
        const ColrInsertionPlan p = plan(file);
        const Bytes out = applied(file, p);
        ASSERT_EQ(out.size(), file.size() + 18);
        // The entry's children start 8 + 78 bytes after the entry; find the entry by its type.
        const Bytes avc1 = text("avc1");
        // Steps back 4 from the type to the size field, where the entry begins. Neither ftyp nor
        // the mdat filled with nines contains avc1, so the first match is the entry.
        const auto entryAt = static_cast<std::size_t>(std::search(file.begin(), file.end(), avc1.begin(), avc1.end()) - file.begin()) - 4;
        const std::size_t childStart = entryAt + 8 + 78;
        EXPECT_EQ(p.insertionPoint, childStart + c.pointFromChildStart);
        const Bytes expectedAtom = join({be32(18), text("colr"), text("nclc"), be16(1), be16(1), be16(1)});
        // insertionPoint is an offset in the old file, yet it can index the new one: the sizes
        // before it are rewritten in place, so nothing in front of it moves.
        EXPECT_EQ(Bytes(out.begin() + static_cast<long>(p.insertionPoint), out.begin() + static_cast<long>(p.insertionPoint) + 18),
                  expectedAtom);
        // Parsing the result again reaches the new atom only if the sizes of the atoms around it
        // have grown to match.
        MemoryAtomSource result(out);
        const ColorMetadata m = P::inspectColorMetadata(result);
        EXPECT_EQ(m.nclcTripletString(), "1-1-1");
        EXPECT_EQ(m.colrType, std::optional<std::string>("nclc"));
    }
}

// An atom's size counts its children, so the 19 new bytes must be added at each of the seven
// levels from moov down to the sample entry. A level left out would end before its last child
// does.
TEST(ColrInsertion, GrowsEveryEnclosingAtomIncludingExtendedHeaders) {
    // moov and stsd in the 16-byte form, the rest in the 8-byte form; mdat before moov.
    const Bytes entry = videoEntry("avc1", atom("avcC", Bytes(6, 1)));
    const Bytes stsdPayload = join({be32(0), be32(1), entry});
    // ftyp takes 20 bytes and the mdat header 8, so 28 is the first media byte. It lies before
    // moov and does not move when moov grows.
    const Bytes stbl = atom("stbl", join({extendedAtom("stsd", stsdPayload), stcoAtom({28})}));
    const Bytes trak = atom("trak", atom("mdia", join({hdlrAtom("vide"), atom("minf", stbl)})));
    const Bytes moov = extendedAtom("moov", join({atom("mvhd", Bytes(100, 0)), trak}));
    const Bytes file = join({kFtyp, atom("mdat", Bytes(8, 9)), moov});
    const ColrInsertionPlan p = plan(file, true);
    EXPECT_EQ(p.delta, 19u);
    EXPECT_FALSE(p.mediaFollowsHeader);
    const Bytes out = applied(file, p);
    MemoryAtomSource source(out);
    const auto location = P::locatePrimaryVideoSampleEntry(source, out.size());
    ASSERT_TRUE(location);
    MemoryAtomSource original(file);
    const auto before = P::locatePrimaryVideoSampleEntry(original, file.size());
    for (auto [now, was] : {std::pair{location->moov, before->moov}, {location->trak, before->trak},
                            {location->mdia, before->mdia}, {location->minf, before->minf},
                            {location->stbl, before->stbl}, {location->stsd, before->stsd},
                            {location->sampleEntry, before->sampleEntry}}) {
        SCOPED_TRACE(was.type);
        EXPECT_EQ(now.size, was.size + 19);
        EXPECT_EQ(now.headerSize, was.headerSize);
        // In the extended form the real size is the 64-bit field behind the type, and a 1 in the
        // first four bytes announces it. Writing the grown size there instead would make a reader
        // take the 64-bit field for payload.
        if (now.headerSize == 16) {
            EXPECT_EQ(P::readUInt32BE(out, static_cast<std::size_t>(now.offset)), 1u);  // the 32-bit field stays 1
        }
    }
    const ColorMetadata m = P::inspectColorMetadata(source);
    EXPECT_EQ(m.colrType, std::optional<std::string>("nclx"));
    EXPECT_EQ(m.fullRangeFlag, std::optional<bool>(false));
    // Chunk offsets stay when the media lies before moov.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(p.moovOffset)),
              Bytes(file.begin(), file.begin() + static_cast<long>(p.moovOffset)));
}

// With moov in front, the media moves back by the 18 inserted bytes, and each chunk offset has to
// grow by the same amount or it would point 18 bytes too early.
TEST(ColrInsertion, ShiftsChunkOffsetsUpToTheFourGigabyteLimit) {
    const Bytes entry = videoEntry("avc1", {});
    auto fileWith = [&](const Bytes& table) {
        return join({kFtyp, moovWith(entry, table), atom("mdat", Bytes(8, 9))});
    };
    // An offset that just fits, and a co64 entry far past 4 GB.
    {
        // 4294967277 + 18 = 4294967295, the largest value a 32-bit stco entry can hold. The
        // offsets point far beyond this small file, and the plan accepts that when the media
        // follows moov.
        const Bytes file = fileWith(join({stcoAtom({1000, 4294967277u}), co64Atom({5'000'000'000ull})}));
        const ColrInsertionPlan p = plan(file);
        EXPECT_TRUE(p.mediaFollowsHeader);
        const Bytes out = applied(file, p);
        // chunkOffsets reads from a path, so the result goes through a file. Its list keeps the
        // order of the tables in stbl: the two stco values, then the co64 one.
        TempDir dir;
        writeFile(dir / "o.mov", out);
        EXPECT_EQ(chunkOffsets(dir / "o.mov"), (std::vector<std::uint64_t>{1018, 4294967295u, 5'000'000'018ull}));
    }
    // One more overflows 32 bits: refused.
    EXPECT_EQ(refusalText([&] { plan(fileWith(stcoAtom({1000, 4294967278u}))); }),
              "Failed to write patched container: This file is right at the 4 GB limit of its format, so a color tag "
              "can't be added safely. Your video was not changed.");
    // A damaged co64 entry near 2^64 is refused, not wrapped.
    EXPECT_NE(refusalText([&] { plan(fileWith(co64Atom({~std::uint64_t{0} - 3}))); }).find("Your video was not changed."),
              std::string::npos);
}

TEST(ColrInsertion, RefusesLayoutsItCannotRewriteSafely) {
    const Bytes entry = videoEntry("avc1", {});
    const Bytes mdat = atom("mdat", Bytes(8, 9));
    const std::string notChanged = "Your video was not changed.";
    struct Case {
        const char* name;
        Bytes file;
        std::string expected;  // a part of the message
    };
    // Containers nested far deeper than any movie.
    Bytes deep = trakAtom("vide", stsdAtom({entry}));
    for (int i = 0; i < 200; ++i) deep = atom("trak", deep);
    // One shift cannot suit media on both sides of moov; there, 30 lies in the first mdat, whose
    // payload spans bytes 28 to 36. Offsets 4 and 100000 point to the side of moov that holds no
    // mdat. In the deep case a valid video track comes first, so finding a usable entry must not
    // hide the nesting behind it.
    const Case cases[] = {
        {"fragmented", join({kFtyp, moovWith(entry), atom("moof", Bytes(8, 0)), mdat}), "fragmented"},
        {"movie fragment random access", join({kFtyp, mdat, moovWith(entry), atom("mfra", Bytes(8, 0))}), "fragmented"},
        {"media on both sides", join({kFtyp, mdat, moovWith(entry, stcoAtom({30})), mdat}), "both before and after"},
        {"offsets before a leading header", join({kFtyp, moovWith(entry, stcoAtom({4})), mdat}), "other side"},
        {"offsets past a trailing header", join({kFtyp, mdat, moovWith(entry, stcoAtom({100000}))}), "other side"},
        {"deep nesting", join({kFtyp, atom("moov", join({trakAtom("vide", stsdAtom({entry})), deep})), mdat}),
         "nested too deeply"},
        {"no video entry", join({kFtyp, atom("moov", trakAtom("soun", stsdAtom({entry}))), mdat}),
         "No video sample description ('stsd') found in file."},
        {"no moov", join({kFtyp, mdat}), "No video sample description ('stsd') found in file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = refusalText([&] { plan(c.file); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // The assurance about the unchanged video is required of the layout refusals, but not of
        // the message about a missing 'stsd'.
        if (c.expected.find("stsd") == std::string::npos) {
            EXPECT_EQ(message.substr(message.size() - notChanged.size()), notChanged);
        }
    }
}

TEST(ColrInsertion, FreeSpaceCheck) {
    const std::uint64_t newSize = 1'000'000;
    // The reserve of 67108864 bytes is 64 MiB on top of the new file's size, so 1000000 needs
    // 68108864. Exactly that much is enough, and one byte less is refused.
    const std::uint64_t need = newSize + 67'108'864;
    EXPECT_FALSE(P::freeSpaceRefusal(newSize, need));
    // An unknown amount and a reported zero both let the patch go on; neither is taken as proof of
    // a full drive.
    EXPECT_FALSE(P::freeSpaceRefusal(newSize, std::nullopt));
    EXPECT_FALSE(P::freeSpaceRefusal(newSize, 0));
    const auto refusal = P::freeSpaceRefusal(newSize, need - 1);
    ASSERT_TRUE(refusal);
    // Both figures are rounded for display: 68108864 needed and 68108863 free each read 68.1 MB.
    EXPECT_EQ(*refusal, "Not enough free space on this drive. Adding the color tag needs 68.1 MB free, but only 68.1 MB "
                        "is free. Your video was not changed.");
    // 2000000000 + 67108864 = 2067108864, shown in decimal units as 2.07 GB.
    EXPECT_EQ(*P::freeSpaceRefusal(2'000'000'000, 5'000'000),
              "Not enough free space on this drive. Adding the color tag needs 2.07 GB free, but only 5 MB is free. "
              "Your video was not changed.");
}

// Whole files: the new file differs from the old one only by the inserted atom, the grown
// sizes and the shifted chunk offsets, and decodes exactly as before.
TEST(ColrInsertion, RewritesRealMoviesLosslessly) {
    // delta is 18 for mov and 19 for mp4. shifted says whether the media sits behind moov, in
    // which case the chunk offsets and the mdat itself must move by delta.
    struct Case {
        FixtureSpec spec;
        bool co64 = false;
        bool extendedMoov = false;
        std::uint64_t delta;
        bool shifted;
    };
    const Case cases[] = {
        {{"", "mov", true, true}, false, false, 18, true},
        {{"", "mp4", false, true}, false, false, 19, false},
        {{"", "mp4", true, true}, true, true, 19, true},
        {{"", "mov", false, false, false, true}, true, false, 18, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path movie = scratchCopy(movieFixture(c.spec), dir.path(), "Spot." + c.spec.ext);
        // Has to run before the baselines are read, or its own changes to moov would be counted as
        // the patch's.
        if (c.co64 || c.extendedMoov) rewriteMoovForTest(movie, c.co64, c.extendedMoov);
        SCOPED_TRACE(movieFixture(c.spec).filename().string() + (c.co64 ? " co64" : "") + (c.extendedMoov ? " ext" : ""));
        ASSERT_TRUE(ffprobeReads(movie));
        // 0604 is an unusual mode, so finding it again at the end shows that the patched movie
        // kept the old permissions and did not get those of a new file.
        ASSERT_EQ(::chmod(movie.c_str(), 0604), 0);
        // The patch works on this same path, so the old state must be captured now.
        const Bytes before = readFile(movie);
        const auto offsetsBefore = chunkOffsets(movie);
        const std::string packets = packetHashes(movie);
        const std::string frames = decodedFrameHashes(movie);

        const GammaPatchResult r = P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);
        EXPECT_TRUE(r.insertedNewAtom);
        EXPECT_EQ(r.updatedMetadata.nclcTripletString(), "1-1-1");
        EXPECT_EQ(r.updatedMetadata.colrType, std::optional<std::string>(c.delta == 19 ? "nclx" : "nclc"));

        const Bytes after = readFile(movie);
        ASSERT_EQ(after.size(), before.size() + c.delta);
        auto offsetsAfter = chunkOffsets(movie);
        ASSERT_EQ(offsetsAfter.size(), offsetsBefore.size());
        // Without this an empty offset list would let the loop below pass while checking nothing.
        ASSERT_FALSE(offsetsBefore.empty());
        for (std::size_t i = 0; i < offsetsBefore.size(); ++i) {
            EXPECT_EQ(offsetsAfter[i], offsetsBefore[i] + (c.shifted ? c.delta : 0));
        }
        // Media bytes: identical, at the same place or moved by delta.
        MemoryAtomSource oldSource(before);
        const auto top = P::readChildAtoms(oldSource, 0, before.size());
        for (const auto& a : top) {
            if (a.type != "mdat") continue;
            const std::uint64_t moved = c.shifted ? c.delta : 0;
            EXPECT_TRUE(std::equal(before.begin() + static_cast<long>(a.offset), before.begin() + static_cast<long>(a.end()),
                                   after.begin() + static_cast<long>(a.offset + moved)));
        }
        std::string probe;
        EXPECT_TRUE(ffprobeReads(movie, &probe)) << probe;
        // An offset wrong by a few bytes can leave the container readable while packets start in
        // the wrong place; the hashes catch that.
        EXPECT_EQ(packetHashes(movie), packets);
        EXPECT_EQ(decodedFrameHashes(movie), frames);
        EXPECT_EQ(fs::status(movie).permissions() & fs::perms::mask, fs::perms(0604));
        EXPECT_FALSE(fs::exists(P::temporaryPathFor(movie)));
    }
}

// Opening the temporary name for writing while the link is there would write the copy into the
// victim, so the link itself has to go first.
TEST(ColrInsertion, ALeftoverAtTheTemporaryNameIsUnlinkedNotFollowed) {
    TempDir dir;
    const fs::path movie = scratchCopy(movieFixture({"", "mov"}), dir.path(), "Spot.mov");
    EXPECT_EQ(P::temporaryPathFor(movie), dir / ".Spot.mov.lumivane.tmp");
    writeFile(dir / "victim", text("keep me"));
    fs::create_symlink(dir / "victim", dir / ".Spot.mov.lumivane.tmp");
    P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);
    EXPECT_EQ(readFile(dir / "victim"), text("keep me"));
    // symlink_status looks at the link and not at its target, so a leftover link is seen whatever
    // it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".Spot.mov.lumivane.tmp")));
    EXPECT_EQ(P::inspectColorMetadata(movie).nclcTripletString(), "1-1-1");
}

TEST(ColrInsertion, FailuresLeaveTheMovieByteIdenticalAndNoTemporaryFile) {
    TempDir dir;
    const fs::path movie = scratchCopy(movieFixture({"", "mov", true, true}), dir.path(), "Spot.mov");
    const Bytes before = readFile(movie);

    // Something that cannot be removed sits at the temporary name.
    fs::create_directory(dir / ".Spot.mov.lumivane.tmp");
    EXPECT_EQ(refusalText([&] { P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true); }),
              "Failed to write patched container: Can't write in this folder. Your video was not changed.");
    EXPECT_EQ(readFile(movie), before);
    // Frees the temporary name, so that the second half gets past its creation and fails on
    // writing.
    fs::remove(dir / ".Spot.mov.lumivane.tmp");

    // The disk "fills up" half way through the copy (a file-size limit in a child process).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ kills the process. Ignored, it lets the write past the
        // limit fail with an error that the patcher can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(before.size() / 2);
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);
        } catch (const LumivaneError& e) {
            // Exit codes carry the outcome to the parent: 0 patched, 3 a file error, 4 another
            // LumivaneError, 5 something else. _exit skips the exit handlers and destructors
            // inherited from the parent, which still needs its state.
            _exit(e.domain() == "Lumivane.File" ? 3 : 4);
        } catch (...) {
            _exit(5);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);  // the write error passes through
    EXPECT_EQ(readFile(movie), before);
    // One entry means the movie alone, so the half-written copy has been removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

// A movie whose path is as long as the system takes: the copy beside it cannot be
// named, and the refusal gives the system's reason and the movie's name, not a folder
// that could not be written.
TEST(ColrInsertion, APathTooLongForTheCopyIsRefusedInTheSystemsWords) {
    TempDir dir;
    const std::string name = "Spot.mov";
    constexpr std::size_t kLongestPath = 4095;  // PATH_MAX less the terminating zero
    fs::path folder = fs::canonical(dir.path());
    // Folders of 250 bytes while a byte or more is left for the last one, which then
    // makes the movie's path exactly as long as allowed.
    while (kLongestPath - folder.string().size() > 1 + 250 + 1 + 1 + name.size()) folder /= std::string(250, 'd');
    folder /= std::string(kLongestPath - folder.string().size() - 1 - 1 - name.size(), 'e');
    fs::create_directories(folder);
    const fs::path movie = scratchCopy(movieFixture({"", "mov", true}), folder, name);
    ASSERT_EQ(movie.string().size(), kLongestPath);
    const Bytes before = readFile(movie);

    // The temporary name adds 14 bytes to Spot.mov, which would make a path of 4109 bytes where
    // 4095 are allowed.
    EXPECT_EQ(refusalText([&] { P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true); }),
              "Failed to write patched container: Could not create the new copy of \u201CSpot.mov\u201D: " +
                  std::string(std::strerror(ENAMETOOLONG)) + ". Your video was not changed.");
    EXPECT_EQ(readFile(movie), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

TEST(ColrInsertion, RefusesAnOversizedMoovBeforeReadingIt) {
    TempDir dir;
    const fs::path movie = dir / "big.mov";
    // A sparse file whose moov claims 256 MiB; the video entry sits at its start.
    const Bytes entryTrak = trakAtom("vide", stsdAtom({videoEntry("avc1", {})}));
    const std::uint64_t moovSize = 268'435'456;
    // The free atom claims what remains of moov after its 8-byte header and the track, so the
    // children fill moov exactly and only its size gives cause to refuse.
    Bytes head = join({kFtyp, be32(static_cast<std::uint32_t>(moovSize)), text("moov"), entryTrak,
                       be32(static_cast<std::uint32_t>(moovSize - 8 - entryTrak.size())), text("free")});
    writeFile(movie, head);
    fs::resize_file(movie, kFtyp.size() + moovSize);
    // Read after resize_file, which itself changes the time.
    const auto modified = fs::last_write_time(movie);
    EXPECT_EQ(refusalText([&] { P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true); }),
              "Failed to write patched container: moov atom exceeds 256 MB safety bound.");
    EXPECT_EQ(fs::file_size(movie), kFtyp.size() + moovSize);
    EXPECT_EQ(fs::last_write_time(movie), modified);
    // Only the written head is compared; the rest of the file is a hole of zeros, and reading it
    // would cost 256 MiB.
    std::ifstream in(movie, std::ios::binary);
    Bytes start(head.size());
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, head);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace lumivane
