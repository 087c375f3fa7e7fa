// `--fix-gamma` never destroys a movie: a read-only movie and a movie another run is
// fixing are refused untouched, overlapping runs leave the original or the patched movie,
// and changed bytes reach storage before success is reported.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/TestSupport.h"

namespace lumivane {
namespace {

using test::runCommand;
namespace fs = std::filesystem;

// 2 s of busy picture with sound, so that a rewrite copies a few megabytes.
fs::path untaggedMovie() {
    return test::ffmpegFixture("safety_untagged.mov",
                               {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "4",
                                "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-movflags", "+faststart"});
}

fs::path taggedMovie() {
    return test::ffmpegFixture("safety_121.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1",
                                                  "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                                  "-color_primaries", "bt709", "-color_trc", "unknown", "-colorspace",
                                                  "bt709", "-movflags", "+write_colr"});
}

std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

std::string fixGammaLine(const std::string& reason) {
    return "Gamma patch failed: Failed to write patched container: " + reason + "\n";
}

TEST(FixGammaSafety, AReadOnlyMovieIsRefusedBeforeAnythingIsWritten) {
    test::TempDir dir;
    // The folder is writable by everyone: only the movie's own permission protects it.
    fs::permissions(dir.path(), fs::perms::all);
    for (const auto& [name, fixture] : {std::pair<std::string, fs::path>{"Untagged.mov", untaggedMovie()},
                                        std::pair<std::string, fs::path>{"Tagged.mov", taggedMovie()}}) {
        SCOPED_TRACE(name);
        const fs::path movie = dir / name;
        fs::copy_file(fixture, movie);
        fs::permissions(movie, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const std::string before = test::readFileBytes(movie);

        // As an ordinary user: root may write any file, so a root run drops to "nobody".
        std::vector<std::string> argv;
        if (geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        argv.insert(argv.end(), {test::lumivaneExecutable().string(), "--fix-gamma", movie.string()});
        const auto run = runCommand(argv);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, fixGammaLine("\xE2\x80\x9C" + name + "\xE2\x80\x9D is read-only. Your video was not changed."));
        EXPECT_EQ(test::readFileBytes(movie), before);
        EXPECT_EQ(fs::status(movie).permissions(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(FixGammaSafety, AMovieAnotherRunIsFixingIsRefusedAtOnce) {
    test::TempDir dir;
    const fs::path movie = dir / "Spot.mov";
    fs::copy_file(untaggedMovie(), movie);
    const std::string before = test::readFileBytes(movie);
    // This test holds the lock a running fix holds.
    const int fd = ::open(movie.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto run = runCommand({"timeout", "20", test::lumivaneExecutable().string(), "--fix-gamma", movie.string()});
    ::close(fd);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, fixGammaLine("\xE2\x80\x9CSpot.mov\xE2\x80\x9D is being fixed by another run. Your video was "
                                       "not changed."));
    EXPECT_EQ(test::readFileBytes(movie), before);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(FixGammaSafety, OverlappingRunsLeaveTheOriginalOrThePatchedMovie) {
    test::TempDir dir;
    const std::string original = test::readFileBytes(untaggedMovie());
    // The movie as one run alone makes it.
    const fs::path reference = dir / "Reference.mov";
    fs::copy_file(untaggedMovie(), reference);
    ASSERT_EQ(runCommand({test::lumivaneExecutable().string(), "--fix-gamma", reference.string()}).exitCode, 0);
    const std::string patched = test::readFileBytes(reference);
    ASSERT_NE(patched, original);

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const fs::path folder = dir / ("round" + std::to_string(round));
        fs::create_directory(folder);
        const fs::path movie = folder / "Reference.mov";
        fs::copy_file(untaggedMovie(), movie);
        // Two runs started together; each writes its lines to a file of its own.
        const auto both = runCommand(
            {"sh", "-c",
             "{ \"$0\" --fix-gamma \"$1\" >\"$2\" 2>&1; echo $? >>\"$2\"; } & "
             "{ \"$0\" --fix-gamma \"$1\" >\"$3\" 2>&1; echo $? >>\"$3\"; } & wait",
             test::lumivaneExecutable().string(), movie.string(), (dir / "a.txt").string(), (dir / "b.txt").string()});
        ASSERT_EQ(both.exitCode, 0) << both.output;
        for (const char* log : {"a.txt", "b.txt"}) {
            const std::string text = test::readFileBytes(dir / log);
            const bool patchedIt = std::regex_search(text, std::regex("Losslessly patched Reference.mov \\(.*\\)[^\n]*\n0\n$"));
            const bool refused = text == fixGammaLine("\xE2\x80\x9CReference.mov\xE2\x80\x9D is being fixed by another "
                                                      "run. Your video was not changed.") + "1\n";
            EXPECT_TRUE(patchedIt || refused) << text;
        }
        const std::string result = test::readFileBytes(movie);
        EXPECT_TRUE(result == patched || result == original) << "a movie that is neither";
        EXPECT_EQ(entriesIn(folder), 1u);
    }
}

TEST(FixGammaSafety, ChangedBytesReachStorageBeforeSuccessIsReported) {
    test::TempDir dir;
    const fs::path movie = dir / "Spot.mov";
    fs::copy_file(taggedMovie(), movie);
    const fs::path trace = dir / "trace.txt";
    // -y names the file behind every descriptor. The leak checker cannot run under a tracer, so a sanitizer
    // build turns it off for this one run.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options =
        "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const auto run = runCommand({"strace", "-f", "-y", "-qq", "-e", "trace=pwrite64,fsync,fdatasync,close", "-E",
                                 options, "-o", trace.string(), test::lumivaneExecutable().string(), "--fix-gamma",
                                 movie.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(run.output.find("(1-2-1 -> 1-1-1)"), std::string::npos) << run.output;

    // Every write into the movie is followed by a flush of it before it is closed.
    std::ifstream in(trace);
    const std::string name = "<" + fs::canonical(movie).string() + ">";
    bool wrote = false, pending = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find(name) == std::string::npos) continue;
        if (line.find("pwrite64(") != std::string::npos) wrote = pending = true;
        if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) pending = false;
        if (line.find("close(") != std::string::npos) {
            EXPECT_FALSE(pending) << line;
        }
    }
    EXPECT_TRUE(wrote) << "no write into the movie was traced";
    EXPECT_FALSE(pending);
}

}  // namespace
}  // namespace lumivane
