// The container damage check over hand-built movies: a sound structure passes, and each
// kind of damage is found and named.

#include <gtest/gtest.h>

#include <functional>

#include "AtomTestSupport.h"
#include "LumivaneKit/media/QuickTimeContainerCheck.h"

namespace lumivane {
namespace {

using namespace test;

// The defaults agree with each other: four samples of 100 bytes fill the 400-byte mdat, two chunks
// hold two samples each, and 4 x 300 gives the duration of 1200. A test changes one value and so
// breaks one relation.
struct MovieSpec {
    std::uint32_t timeScale = 600;
    std::uint32_t duration = 1200;  // the track's, in its time scale: four samples of 300
    std::vector<std::uint32_t> sizes = {100, 100, 100, 100};
    std::vector<std::uint32_t> stscFirstChunks = {1};  // two samples per chunk from there on
    // Kept apart from sizes so that the table can claim more entries than it holds.
    std::uint32_t stszCount = 4;
    std::function<void(Bytes& moov)> damageMoov;  // applied to the finished moov
    Bytes trailer;                                // bytes after the moov
    bool moovFirst = false;
};

Bytes fullAtom(const std::string& type, const Bytes& payload) { return atom(type, join({be32(0), payload})); }

Bytes movie(const MovieSpec& spec) {
    const Bytes ftyp = atom("ftyp", join({text("qt  "), be32(0), text("qt  ")}));
    const Bytes mdat = atom("mdat", Bytes(400, 0x5A));
    Bytes stsc;
    for (auto first : spec.stscFirstChunks) stsc = join({stsc, be32(first), be32(2), be32(1)});
    // The leading zero is the common sample size; zero means that each sample has its own entry in
    // the table.
    Bytes stsz = join({be32(0), be32(spec.stszCount)});
    for (auto size : spec.sizes) stsz = join({stsz, be32(size)});
    // Built twice: the chunk offsets depend on where the media data ends up.
    auto build = [&](std::uint32_t mediaStart) {
        const Bytes stbl = atom("stbl", join({stsdAtom({videoEntry("avc1", {})}),
                                             fullAtom("stts", join({be32(1), be32(4), be32(300)})),
                                             fullAtom("stsc", join({be32(static_cast<std::uint32_t>(spec.stscFirstChunks.size())), stsc})),
                                             fullAtom("stsz", stsz), stcoAtom({mediaStart, mediaStart + 200})}));
        const Bytes mdhd = fullAtom("mdhd", join({be32(0), be32(0), be32(spec.timeScale), be32(spec.duration), be32(0)}));
        const Bytes trak = atom("trak", atom("mdia", join({mdhd, hdlrAtom("vide"), atom("minf", stbl)})));
        const Bytes mvhd = fullAtom("mvhd", join({be32(0), be32(0), be32(600), be32(1200), Bytes(80, 0)}));
        Bytes moov = atom("moov", join({mvhd, trak}));
        if (spec.damageMoov) spec.damageMoov(moov);
        return moov;
    };
    if (spec.moovFirst) {
        // Offsets are fixed-width, so a moov built with 0 has the same size as the final one. That
        // size plus ftyp and the 8-byte mdat header gives the first media byte.
        const Bytes probe = build(0);
        const Bytes moov = build(static_cast<std::uint32_t>(ftyp.size() + probe.size() + 8));
        return join({ftyp, moov, mdat, spec.trailer});
    }
    // With the media in front, the first media byte is 20 + 8 = 28, whatever the size of moov.
    return join({ftyp, mdat, build(static_cast<std::uint32_t>(ftyp.size() + 8)), spec.trailer});
}

std::string damageOf(const Bytes& file) {
    MemoryAtomSource source(file);
    return QuickTimeContainerCheck::findDamage(source).value_or("(sound)");
}

// Overwrites four bytes in place, so the file keeps its length. The caller must make sure that at
// + 4 lies within the buffer.
void putBe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    const Bytes v = be32(value);
    std::copy(v.begin(), v.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Position of the first occurrence of a four-character type in a buffer.
std::size_t find(const Bytes& bytes, const std::string& type) {
    // Gives the position of the type, so callers subtract 4 to reach the size field. A type that
    // is absent yields bytes.size().
    const Bytes t = text(type);
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), t.begin(), t.end()) - bytes.begin());
}

TEST(ContainerDamage, ASoundMovieInEitherLayoutPasses) {
    EXPECT_EQ(damageOf(movie({})), "(sound)");
    MovieSpec first;
    first.moovFirst = true;
    EXPECT_EQ(damageOf(movie(first)), "(sound)");
    // Padding too short for an atom, and an end-of-list marker, are no damage.
    MovieSpec padded;
    padded.trailer = Bytes(4, 0);
    EXPECT_EQ(damageOf(movie(padded)), "(sound)");
    padded.trailer = Bytes(8, 0);
    EXPECT_EQ(damageOf(movie(padded)), "(sound)");
}

TEST(ContainerDamage, EachKindOfDamageIsFoundAndNamed) {
    struct Case {
        const char* name;
        std::function<void(MovieSpec&)> damage;
        std::function<void(Bytes&)> afterwards;  // on the whole file
        std::string expected;                    // the start of the description
    };
    // A size of 0 means "to the end of the file", so a moov in front would swallow the mdat. A
    // size of 5 is less than the 8-byte header. With sizes[3] at 150, the second chunk runs from
    // 200 to 200 + 100 + 150 = 450, beyond the 400 media bytes; sample 2, counted from zero, is
    // the first in that chunk. A count of 400 needs 1600 bytes of table where 16 exist. Garbage
    // behind the last atom is reported under the moov before it.
    const Case cases[] = {
        {"moov size too large by 100", nullptr,
         [](Bytes& f) { const std::size_t at = find(f, "moov") - 4; putBe32(f, at, static_cast<std::uint32_t>(f.size() - at + 100)); },
         "the 'moov' atom at byte "},
        {"moov size 0 before the media data", [](MovieSpec& s) { s.moovFirst = true; },
         [](Bytes& f) { putBe32(f, find(f, "moov") - 4, 0); }, "the 'moov' atom at byte 20 runs into the 'mdat' atom"},
        {"a size of 0 inside a container", nullptr,
         [](Bytes& f) { putBe32(f, find(f, "stts") - 4, 0); }, "the 'stts' atom at byte "},
        {"an impossible size", nullptr, [](Bytes& f) { putBe32(f, find(f, "stsc") - 4, 5); },
         "the 'stsc' atom at byte "},
        {"garbage after the last atom", [](MovieSpec& s) { s.trailer = join({be32(0x7FFFFFFF), text("\x01\x02\x03\x04")}); },
         nullptr, "the 'moov' atom at byte "},
        {"time scale 0", [](MovieSpec& s) { s.timeScale = 0; }, nullptr, "the 'mdhd' atom at byte "},
        {"a duration far beyond the samples", [](MovieSpec& s) { s.duration = 0x7FFFFFFF; }, nullptr,
         "the 'mdhd' atom at byte "},
        {"a sample past the media data", [](MovieSpec& s) { s.sizes[3] = 150; }, nullptr,
         "sample 2 of the video track (bytes "},
        {"a sample of more than a gigabyte", [](MovieSpec& s) { s.sizes[1] = 0x40000000; }, nullptr,
         "sample 1 of the video track claims 1073741824 bytes"},
        {"a sample table longer than its atom", [](MovieSpec& s) { s.stszCount = 400; }, nullptr,
         "the 'stsz' atom at byte "},
        {"chunk runs out of order (next first chunk 0)", [](MovieSpec& s) { s.stscFirstChunks = {1, 0}; }, nullptr,
         "the 'stsc' atom at byte "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieSpec spec;
        // Changes to the spec come before the build, so offsets and sizes are computed around
        // them; afterwards patches finished bytes that nothing recomputes. A null function skips
        // its step.
        if (c.damage) c.damage(spec);
        Bytes file = movie(spec);
        if (c.afterwards) c.afterwards(file);
        const std::string damage = damageOf(file);
        // rfind with position 0 tests for a prefix, which leaves the byte positions later in the
        // description open.
        EXPECT_EQ(damage.rfind(c.expected, 0), 0u) << damage;
    }
}

TEST(ContainerDamage, OnlyMovieLikeStartsAreLookedAt) {
    const auto looks = [](const Bytes& bytes) {
        MemoryAtomSource source(bytes);
        return QuickTimeContainerCheck::looksLikeMovie(source);
    };
    EXPECT_TRUE(looks(movie({})));
    // A movie may lack ftyp and start directly with its media data.
    EXPECT_TRUE(looks(atom("mdat", Bytes(16, 0))));
    // The length of 16 is given because the literal contains zero bytes, at which a plain C string
    // would end.
    EXPECT_FALSE(looks(text(std::string("RIFF\x10\0\0\0WAVEfmt ", 16))));
    // Four bytes are too few for an atom header.
    EXPECT_FALSE(looks(text("junk")));
}

}  // namespace
}  // namespace lumivane
