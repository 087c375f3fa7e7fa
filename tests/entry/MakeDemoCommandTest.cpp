/*
 * Runs the built executable with `--make-demo` and checks exit code, printed text and folder
 * contents together, because a failed run must also leave no stray files behind. Each test works
 * in a temporary folder of its own, so an exact entry count is enough to show leftovers. Success
 * is exit 0 and a file above 100000 bytes, while a failure is exit 1 with a single line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// Counts direct children only. A symbolic link and the file it leads to count as two entries when
// both lie in the folder.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

TEST(MakeDemoCommand, WritesTheMasterAndPrintsItsPath) {
    test::TempDir dir;
    const auto out = dir / "demo.mov";
    const auto r = test::runCommand({test::lumivaneExecutable().string(), "--make-demo", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "Demo commercial master created at: " + out.string() + "\n");
    EXPECT_GT(std::filesystem::file_size(out), 100000u);
}

TEST(MakeDemoCommand, AnUnwritableLocationIsNamedAsTheUserGaveIt) {
    test::TempDir dir;
    { std::ofstream(dir / "notes.txt") << "a file, not a folder"; }
    const struct {
        fs::path location;
        std::string reason;
    } cases[] = {
        {dir / "no-such-folder" / "demo.mov",
         "the folder \xE2\x80\x9C" + (dir / "no-such-folder").string() + "\xE2\x80\x9D does not exist"},
        {dir / "a" / "b" / "demo.mov", "the folder \xE2\x80\x9C" + (dir / "a" / "b").string() + "\xE2\x80\x9D does not exist"},
        {dir / "notes.txt" / "demo.mov", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const auto r = test::runCommand({test::lumivaneExecutable().string(), "--make-demo", c.location.string()});
        EXPECT_EQ(r.exitCode, 1);
        // The literal is split after `\x9C` because a hex escape takes every hex digit that
        // follows, and the "de" of "demo.mov" would be read as part of it.
        EXPECT_EQ(r.output, "Error creating demo video: Could not create \xE2\x80\x9C" "demo.mov\xE2\x80\x9D: " + c.reason + "\n");
    }
    // Only notes.txt remains: the missing folders were not created on the way to failing.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(MakeDemoCommand, AFullDiskLeavesTheOldFileAndNoPartialOne) {
    test::TempDir dir;
    const fs::path out = dir / "demo.mov";
    { std::ofstream(out) << "the master we already had"; }
    // A file-size limit of about 2 MB stands in for a full disk; with SIGXFSZ ignored the
    // writes fail with an error instead of ending the process.
    const auto r = test::runCommand({"sh", "-c", "ulimit -f 4096; trap '' XFSZ; exec \"$0\" --make-demo \"$1\"",
                                     test::lumivaneExecutable().string(), out.string()});
    // `exec` replaces the shell, so the file-size limit and the ignored signal carry over and this
    // is the program's own exit code.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output.rfind("Error creating demo video: ", 0), 0u) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_EQ(test::readFileBytes(out), "the master we already had");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(MakeDemoCommand, ReplacesTheFileALinkLeadsToAndLeavesNothingElse) {
    test::TempDir dir;
    const fs::path real = dir / "master.mov";
    const fs::path link = dir / "demo.mov";
    { std::ofstream(real) << "old"; }
    fs::create_symlink(real, link);
    const auto r = test::runCommand({test::lumivaneExecutable().string(), "--make-demo", link.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_GT(fs::file_size(real), 100000u);
    // The link and its target, with no temporary file beside them.
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

}  // namespace
}  // namespace lumivane
