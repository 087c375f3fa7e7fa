// Movies whose names are as long as the file system allows: the command line writes and
// fixes them like any other, although it writes a hidden file beside each on the way,
// and a name the file system refuses is reported in the system's words, naming the
// user's file.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneProcess.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::runLumivane;
using test::SplitRun;

constexpr std::size_t kLongestName = 255;

// A movie name of exactly `bytes` bytes: `character` repeated, ASCII padding where the
// characters do not divide the room evenly, then ".mov".
std::string longNameOf(std::size_t bytes, const std::string& character) {
    const std::size_t room = bytes - 4;
    std::string name;
    for (std::size_t i = 0; i < room / character.size(); ++i) name += character;
    return name + std::string(room % character.size(), 'a') + ".mov";
}

std::vector<std::string> longNameEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// A one-second 160x90 movie without colour tags, its header before its media, so that
// adding the colour atom rewrites the whole file through a temporary copy.
fs::path longNameUntaggedMovie() {
    return test::ffmpegFixture("longname_untagged_faststart.mov",
                               {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
}

// The demo master under a 255-byte name of two-byte characters, then its colour tags
// fixed in place (the tags exist, so their bytes are overwritten).
TEST(LongNameCommand, TheDemoMasterIsWrittenAndFixedUnderTheLongestName) {
    test::TempDir dir;
    const std::string name = longNameOf(kLongestName, "\u00E9");
    ASSERT_EQ(name.size(), kLongestName);
    const fs::path movie = dir / name;

    const SplitRun made = runLumivane({"--make-demo", movie.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "Demo commercial master created at: " + movie.string() + "\n");
    EXPECT_EQ(made.err, "");
    EXPECT_GT(fs::file_size(movie), 100000u);
    EXPECT_EQ(longNameEntries(dir.path()), std::vector<std::string>{name});

    const auto size = fs::file_size(movie);
    const SplitRun fixed = runLumivane({"--fix-gamma", movie.string()});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ(fixed.err, "");
    EXPECT_EQ(fixed.out.rfind("\xE2\x9C\x85 Losslessly patched " + name + " (1-2-1 -> 1-1-1) in ", 0), 0u) << fixed.out;
    EXPECT_EQ(fs::file_size(movie), size);
    EXPECT_EQ(longNameEntries(dir.path()), std::vector<std::string>{name});
}

// An untagged movie gets its colour atom through a complete new copy written beside it:
// names of one-, two-, three- and four-byte characters at the longest length, and the
// shortest length whose temporary copy's name used to be too long.
TEST(LongNameCommand, AnUntaggedMovieUnderALongNameGetsItsColourTag) {
    const fs::path source = longNameUntaggedMovie();
    const auto size = fs::file_size(source);
    const std::vector<std::string> names = {longNameOf(kLongestName, "a"), longNameOf(kLongestName, "\u00E9"),
                                            longNameOf(kLongestName, "\u65E5"), longNameOf(kLongestName, "\U0001F3AC"),
                                            longNameOf(242, "\u00E9")};
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes: " + name);
        test::TempDir dir;
        const fs::path movie = dir / name;
        fs::copy_file(source, movie);

        const SplitRun run = runLumivane({"--fix-gamma", movie.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("\xE2\x9C\x85 Losslessly patched " + name + " (Untagged -> 1-1-1) in ", 0), 0u) << run.out;
        EXPECT_EQ(fs::file_size(movie), size + 18);
        EXPECT_EQ(longNameEntries(dir.path()), std::vector<std::string>{name}) << "nothing left beside the movie";
    }
}

// A name the file system cannot hold, as the whole name or as one folder on the way:
// the system's reason, about the name the user gave, and nothing written.
TEST(LongNameCommand, ANameTheFileSystemRefusesIsReportedInItsOwnWords) {
    test::TempDir dir;
    const std::string tooLong = longNameOf(kLongestName + 1, "\u00E9");
    const std::string reason = std::strerror(ENAMETOOLONG);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--make-demo", (dir / tooLong).string()},
         "Error creating demo video: Could not create \xE2\x80\x9C" + tooLong + "\xE2\x80\x9D: " + reason + "\n"},
        {{"--make-demo", (dir / tooLong / "demo.mov").string()},
         "Error creating demo video: Could not create \xE2\x80\x9C" "demo.mov\xE2\x80\x9D: " + reason + "\n"},
        {{"--fix-gamma", (dir / tooLong).string()},
         "Gamma patch failed: Could not open \xE2\x80\x9C" + tooLong + "\xE2\x80\x9D: " + reason + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const SplitRun run = runLumivane(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace lumivane
