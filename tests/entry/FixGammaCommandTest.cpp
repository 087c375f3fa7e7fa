/*
 * Runs the built executable with --fix-gamma on one-second movies generated by ffmpeg and judges
 * it from outside, by exit code, output text and the file left on disk. Each test copies its
 * fixture into a temporary folder of its own, because the command changes the movie it is given.
 * State is recorded before the run and compared after it: bytes or size show how much was written,
 * packet positions show whether the media moved, and frame hashes show whether the content still
 * decodes the same. The final directory counts catch temporary files left beside the movies.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "LumivaneProcess.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

using test::runCommand;
using test::runLumivane;
using test::SplitRun;
namespace fs = std::filesystem;

// The caller's options follow both inputs, so ffmpeg applies them to the output file rather than
// to a generated source.
fs::path fixture(const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1",
                                     "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    args.insert(args.end(), options.begin(), options.end());
    return test::ffmpegFixture(name, args);
}

// Rec.709 primaries and matrix with the given transfer: "bt709" gives 1-1-1, "unknown" 1-2-1.
fs::path taggedFixture(const std::string& name, const std::string& transfer) {
    return fixture(name, {"-c:a", "pcm_s16le", "-color_primaries", "bt709", "-color_trc", transfer, "-colorspace",
                          "bt709", "-movflags", "+write_colr"});
}

// One hash per decoded frame of every stream, since "-map 0" takes sound as well as picture.
// Hashing decoded data makes the result independent of where the packets lie in the file, so it
// can be compared across a patch that moves them.
std::string frameHashes(const fs::path& movie) {
    const auto r = runCommand({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", movie.string(), "-map",
                               "0", "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// Byte position of every packet as ffprobe finds it, in stream order.
std::vector<long long> packetPositions(const fs::path& movie) {
    // "csv=p=0" drops the section name, leaving a bare number on each line for stoll to parse.
    const auto r = runCommand({"ffprobe", "-v", "error", "-show_entries", "packet=pos", "-of", "csv=p=0", movie.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<long long> positions;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        // stoll throws on an empty line, so blank ones are skipped.
        if (!line.empty()) positions.push_back(std::stoll(line));
    }
    return positions;
}

// The tags already exist here, so the fix should overwrite a value without changing the file's
// length.
TEST(FixGammaCommand, PatchesA121MovieInPlaceLosslessly) {
    test::TempDir dir;
    const fs::path movie = dir / "Spot.mov";
    fs::copy_file(taggedFixture("cli_121.mov", "unknown"), movie);
    const std::string before = test::readFileBytes(movie);
    const std::string frames = frameHashes(movie);

    const SplitRun run = runLumivane({"--fix-gamma", movie.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // elapsed time varies from run to run, which is why the text before it and the text after it
    // are checked separately.
    EXPECT_EQ(run.out.rfind("\xE2\x9C\x85 Losslessly patched Spot.mov (1-2-1 -> 1-1-1) in ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(" ms (0% re-encoding)\n"), std::string::npos) << run.out;

    const std::string after = test::readFileBytes(movie);
    // Must be fatal: the loop below indexes both strings with the same i.
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1);  // the transfer code 2 -> 1
    EXPECT_EQ(frameHashes(movie), frames);
}

// Success is still expected when there is nothing to change, and the message then shows the same
// tag on both sides of the arrow. Both a movie tagged by ffmpeg and one tagged by an earlier fix
// must behave this way.
TEST(FixGammaCommand, AMovieAlreadyTagged111IsReportedAndLeftUntouched) {
    test::TempDir dir;
    const fs::path tagged = dir / "Tagged.mov";
    fs::copy_file(taggedFixture("cli_111.mov", "bt709"), tagged);
    // A movie this command has already fixed once.
    const fs::path fixed = dir / "Fixed.mov";
    fs::copy_file(taggedFixture("cli_121.mov", "unknown"), fixed);
    ASSERT_EQ(runLumivane({"--fix-gamma", fixed.string()}).exitCode, 0);

    for (const fs::path& movie : {tagged, fixed}) {
        SCOPED_TRACE(movie.filename().string());
        // An old modification time, so that any write shows.
        fs::last_write_time(movie, fs::last_write_time(movie) - std::chrono::hours(1));
        // Taken after the time was moved back an hour, so it holds the old time that must survive
        // the run.
        struct stat before {};
        ASSERT_EQ(::stat(movie.c_str(), &before), 0);
        const std::string bytes = test::readFileBytes(movie);

        const SplitRun run = runLumivane({"--fix-gamma", movie.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_EQ(run.out.rfind("\xE2\x9C\x85 Losslessly patched " + movie.filename().string() + " (1-1-1 -> 1-1-1) in ", 0),
                  0u)
            << run.out;

        struct stat after {};
        ASSERT_EQ(::stat(movie.c_str(), &after), 0);
        // Equal bytes alone would not prove that nothing was written. A new inode number would
        // reveal a copy renamed over the movie, and a new modification time would reveal identical
        // bytes written again.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(test::readFileBytes(movie), bytes);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

// An untagged movie has no value to overwrite, so the file has to grow, and any media behind the
// insertion point moves with it.
TEST(FixGammaCommand, InsertsAMissingColrAtomAndShiftsTheMedia) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        // Bytes the file gains; the .mp4 cases expect one more than the .mov case.
        long long growth;
        // With +faststart the header precedes the media, so a longer header pushes every packet
        // back: in the .mov case a packet at byte 5000 is expected at 5018. Without it the media
        // comes first and keeps its positions.
        bool shifted;
    };
    const Case cases[] = {
        {"cli_untagged_faststart.mov", {"-c:a", "pcm_s16le", "-movflags", "+faststart"}, 18, true},
        {"cli_untagged_faststart.mp4", {"-c:a", "aac", "-movflags", "+faststart"}, 19, true},
        {"cli_untagged.mp4", {"-c:a", "aac"}, 19, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The copy keeps the fixture's extension because the command accepts or refuses a movie by
        // its extension.
        const fs::path movie = dir / ("Clip" + fs::path(c.name).extension().string());
        fs::copy_file(fixture(c.name, c.options), movie);
        const auto sizeBefore = static_cast<long long>(fs::file_size(movie));
        const auto positionsBefore = packetPositions(movie);
        const std::string frames = frameHashes(movie);

        const SplitRun run = runLumivane({"--fix-gamma", movie.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("(Untagged -> 1-1-1)"), std::string::npos) << run.out;

        EXPECT_EQ(static_cast<long long>(fs::file_size(movie)), sizeBefore + c.growth);
        const auto positionsAfter = packetPositions(movie);
        // Equal counts keep the loop's indexing in range, and the check for an empty list keeps
        // the loop from passing without comparing anything.
        ASSERT_EQ(positionsAfter.size(), positionsBefore.size());
        ASSERT_FALSE(positionsBefore.empty());
        for (std::size_t i = 0; i < positionsAfter.size(); ++i) {
            // ffprobe finds packets through the offsets stored in the header, so offsets left
            // unadjusted after a shift would show up here as the old positions.
            EXPECT_EQ(positionsAfter[i], positionsBefore[i] + (c.shifted ? c.growth : 0)) << "packet " << i;
        }
        EXPECT_EQ(frameHashes(movie), frames);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
    }
}

// Whole messages are compared, so any additional line on standard error fails the test too.
TEST(FixGammaCommand, FailuresGoToStandardErrorAndLeaveTheFileAlone) {
    test::TempDir dir;
    const fs::path text = dir / "notes.mov";
    { std::ofstream(text) << "not a movie"; }
    // The content is no real MXF either, yet the expected message is about the extension: that
    // check comes before the search for 'stsd'.
    const fs::path mxf = dir / "clip.mxf";
    { std::ofstream(mxf) << "whatever"; }
    // In the last case the word after --fix-gamma is taken as the movie even though it looks like
    // a switch. "--scan" has no extension, hence the bare "." in its message, and notes.mov is not
    // touched.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--fix-gamma", mxf.string()},
         "Gamma patch failed: Lossless atom patching supports .mov, .mp4, and .m4v containers (got .mxf).\n"},
        {{"--fix-gamma", text.string()}, "Gamma patch failed: No video sample description ('stsd') found in file.\n"},
        {{"--fix-gamma", "--scan", text.string()},
         "Gamma patch failed: Lossless atom patching supports .mov, .mp4, and .m4v containers (got .).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const SplitRun run = runLumivane(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(test::readFileBytes(text), "not a movie");
    EXPECT_EQ(test::readFileBytes(mxf), "whatever");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

}  // namespace
}  // namespace lumivane
