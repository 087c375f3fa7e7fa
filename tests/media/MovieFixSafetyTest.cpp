// A colour-tag fix never destroys a movie: two fixes of one movie never overlap, a copy
// that is interrupted or replaced never takes the movie's place, a leftover of an
// interrupted run is cleaned up, and the rewritten movie keeps what the old one had.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

#include "AtomTestSupport.h"
#include "LumivaneKit/media/MovieFixLock.h"
#include "LumivaneKit/media/QuickTimeAtomInsertionChecks.h"
#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/platform/process/SignalCleanup.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

using namespace test;
namespace fs = std::filesystem;
namespace P = QuickTimeAtomPatcher;

// The full refusal, compared byte for byte. The escapes are the UTF-8 curly quotes around the
// name, so the text fits only a movie called Spot.mov.
constexpr const char* kBusy =
    "Failed to write patched container: \xE2\x80\x9CSpot.mov\xE2\x80\x9D is being fixed by another run. Your video was "
    "not changed.";

// Turns the outcome of a fix into one string, so that success and each refusal can be compared the
// same way. Exceptions of other types are not caught here and fail the test.
std::string refusalText(const std::function<void()>& action) {
    try {
        action();
    } catch (const LumivaneError& e) {
        return e.what();
    }
    return "(no error)";
}

/// Sets the insertion's hook for one test and clears it again.
struct HookScope {
    explicit HookScope(P::TemporaryFileHook hook) { P::temporaryFileWrittenHook() = std::move(hook); }
    // The hook is one setting shared by the whole process. Clearing it in the destructor also
    // covers a failed ASSERT, which leaves the test early; otherwise a later fix would call a
    // lambda whose captured locals are gone.
    ~HookScope() { P::temporaryFileWrittenHook() = nullptr; }
};

// Counts direct entries of any kind, so a forgotten temporary copy shows up even under an
// unexpected name.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

ColorMetadata tags121() {
    ColorMetadata wanted;
    wanted.colorPrimaries = 1;
    wanted.transferFunction = 2;
    wanted.matrixCoefficients = 1;
    return wanted;
}

TEST(MovieFixSafety, EveryOtherFixOfAMovieBeingRewrittenIsRefusedAndChangesNothing) {
    TempDir dir;
    // The movie has no colour tags, so the fix has to insert an atom and write a new copy. That is
    // the path on which the hook is called.
    const fs::path movie = scratchCopy(movieFixture({"", "mov", true, true}), dir.path(), "Spot.mov");
    const Bytes before = readFile(movie);
    const std::string frames = decodedFrameHashes(movie);

    // None of these runs yet: they are started from inside the hook, while the outer fix holds the
    // movie. The last argument of patchColorTags chooses between changing the movie itself (true)
    // and writing a corrected copy (false).
    const std::pair<const char*, std::function<void()>> others[] = {
        {"in place", [&] { P::patchColorTags(movie, GammaPatchTarget::srgbWeb, true); }},
        {"corrected copy", [&] { P::patchColorTags(movie, GammaPatchTarget::srgbWeb, false); }},
        {"undo", [&] { P::restoreColorTags(movie, tags121()); }},
        {"insertion", [&] { P::insertMissingColrAtom(movie, GammaPatchTarget::srgbWeb, false); }},
        {"through a link", [&] {
             // The link has another name but leads to the same movie, so the lock must go by the
             // file and not by the path it was given.
             fs::create_symlink(movie, dir / "Spot.mov.link.mov");
             P::patchColorTags(dir / "Spot.mov.link.mov", GammaPatchTarget::srgbWeb, true);
         }},
    };
    int paused = 0;
    // Called within the outer patchColorTags, after its copy is complete and before that copy
    // replaces the movie. The other fixes therefore have to be refused at once; a lock that waited
    // for its holder would hang here.
    const HookScope hook([&](const fs::path& temporary) {
        ++paused;
        // Measured before the other fixes start, so one that wrote to or cut short the same
        // temporary file is noticed.
        const auto written = fs::file_size(temporary);
        for (const auto& [name, fix] : others) {
            SCOPED_TRACE(name);
            const std::string message = refusalText(fix);
            if (std::string(name) == "through a link") {
                EXPECT_NE(message.find("is being fixed by another run. Your video was not changed."), std::string::npos)
                    << message;
            } else {
                EXPECT_EQ(message, kBusy);
            }
            // The first run's copy and the movie are as they were; no corrected copy appeared.
            EXPECT_EQ(fs::file_size(temporary), written);
            EXPECT_EQ(readFile(movie), before);
            EXPECT_FALSE(fs::exists(dir / "Spot_GammaFixed.mov"));
        }
    });

    const GammaPatchResult result = P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);
    // Once shows two things: the checks in the hook did run, and no refused fix got as far as
    // finishing a copy, which would have called the hook again.
    EXPECT_EQ(paused, 1);
    EXPECT_TRUE(result.insertedNewAtom);
    EXPECT_EQ(P::inspectColorMetadata(movie).nclcTripletString(), "1-1-1");
    // The file's bytes change with the insertion, so the picture is compared by its decoded
    // frames.
    EXPECT_EQ(decodedFrameHashes(movie), frames);
    EXPECT_FALSE(fs::exists(P::temporaryPathFor(movie)));
}

TEST(MovieFixSafety, AnotherFileAtTheTemporaryNameNeverTakesTheMoviesPlace) {
    TempDir dir;
    const fs::path movie = scratchCopy(movieFixture({"", "mp4"}), dir.path(), "Spot.mp4");
    const Bytes before = readFile(movie);
    writeFile(dir / "impostor", text("not a movie"));
    // The rename puts another file under the temporary name just after the copy was finished. The
    // name still exists, so the fix must recognise its copy by more than the name.
    const HookScope hook([&](const fs::path& temporary) { fs::rename(dir / "impostor", temporary); });

    EXPECT_EQ(refusalText([&] { P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true); }),
              "Failed to write patched container: The new copy was replaced by another file before it could take the "
              "movie's place. Your video was not changed.");
    EXPECT_EQ(readFile(movie), before);
    // What stands at the temporary name is not ours, so it is left alone.
    EXPECT_EQ(readFile(P::temporaryPathFor(movie)), text("not a movie"));
}

TEST(MovieFixSafety, AnInterruptedInsertionRemovesItsCopyAndLeavesTheMovie) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const fs::path movie = scratchCopy(movieFixture({"", "mov", false, true}), dir.path(), "Spot.mov");
        const Bytes before = readFile(movie);
        // The child writes to ready when its copy is complete. Nothing is ever written to never,
        // and its write end stays open, so the child's read blocks there until the signal arrives.
        int ready[2];
        int never[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(never), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // As the program's entry does; the run then stops once its copy is complete.
            platform::installSignalCleanup();
            // Set in the child only. After the fork the two processes have separate memory, so the
            // parent's hook stays empty.
            P::temporaryFileWrittenHook() = [&](const fs::path&) {
                (void)!write(ready[1], "x", 1);
                char c;
                (void)!read(never[0], &c, 1);
            };
            try {
                P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);
            } catch (...) {
                // _exit skips destructors and exit handlers. The child must not run the test
                // framework's shutdown or delete the folder that the parent still examines.
                _exit(4);
            }
            _exit(0);
        }
        char c = 0;
        // Waits for the child's byte, so the signal cannot arrive before the copy is there to be
        // cleaned up.
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_TRUE(fs::exists(P::temporaryPathFor(movie)));
        kill(child, sig);
        int status = 0;
        waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], never[0], never[1]}) close(fd);
        // The child must die from the signal itself. A normal exit would mean that the fix
        // finished (0) or threw (4), or that the cleanup hid the signal from the parent.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(readFile(movie), before);
        EXPECT_EQ(entriesIn(dir.path()), 1u);  // the movie alone
    }
}

TEST(MovieFixSafety, ALeftoverCopyIsRemovedOnlyUnderTheLockAndCountsAsFreeSpace) {
    TempDir dir;
    const fs::path movie = scratchCopy(movieFixture({"", "mov"}), dir.path(), "Spot.mov");
    const fs::path leftover = P::temporaryPathFor(movie);
    // Room for the movie, the 18 bytes that the insertion adds, and the fixed margin.
    const std::uint64_t need = fs::file_size(movie) + 18 + P::kFreeSpaceMargin;
    writeFile(leftover, Bytes(fs::file_size(movie), 7));

    // While another fix holds the movie, its copy is not touched.
    {
        // Held only inside this block. The lock is released at its end, or the fix further down
        // would be refused as well.
        const auto lock = P::MovieFixLock::acquire(movie);
        EXPECT_EQ(refusalText([&] { P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true); }), kBusy);
        EXPECT_TRUE(fs::exists(leftover));
    }

    // A volume where the leftover is exactly what makes the space too short.
    P::availableCapacityQuery() = [&](const fs::path&) -> std::optional<std::uint64_t> {
        // One byte short for as long as the leftover exists. The fix can succeed only if it
        // removes the leftover before it asks for the free space.
        return fs::exists(leftover) ? need - 1 : need;
    };
    const std::string outcome = refusalText([&] { P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true); });
    // The query is shared by all tests and the lambda above refers to locals, so the real one is
    // put back before the first check of the outcome.
    P::availableCapacityQuery() = [](const fs::path& folder) { return platform::availableCapacity(folder); };
    EXPECT_EQ(outcome, "(no error)");
    EXPECT_EQ(P::inspectColorMetadata(movie).nclcTripletString(), "1-1-1");
    EXPECT_FALSE(fs::exists(leftover));
}

TEST(MovieFixSafety, TheRewrittenMovieKeepsPermissionsAndExtendedAttributes) {
    TempDir dir;
    const fs::path movie = scratchCopy(movieFixture({"", "mp4", true}), dir.path(), "Spot.mp4");
    fs::permissions(movie, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string note = "approved by the client";
    // Stops the test if the volume cannot store the attribute, as the comparison at the end would
    // then prove nothing about the fix.
    ASSERT_EQ(setxattr(movie.c_str(), "user.lumivane.note", note.data(), note.size(), 0), 0)
        << "the scratch folder's volume must keep extended attributes: " << strerror(errno);

    // The insertion puts a new file in the movie's place, so permissions and attributes survive
    // only if they are carried over to it.
    P::patchColorTags(movie, GammaPatchTarget::rec709QuickTime, true);

    EXPECT_EQ(P::inspectColorMetadata(movie).nclcTripletString(), "1-1-1");
    EXPECT_EQ(fs::status(movie).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    char value[64] = {};
    // The value comes back without a closing zero, so its length is taken from the return value. A
    // failure is -1, which must be ruled out before the cast to an unsigned size.
    const ssize_t size = getxattr(movie.c_str(), "user.lumivane.note", value, sizeof value);
    ASSERT_GT(size, 0) << strerror(errno);
    EXPECT_EQ(std::string(value, static_cast<std::size_t>(size)), note);
}

TEST(MovieFixSafety, HardLinksAreNeverSplit) {
    TempDir dir;
    // An insertion would leave the other name with the old movie: refused.
    const fs::path untagged = scratchCopy(movieFixture({"", "mov"}), dir.path(), "Spot.mov");
    fs::create_hard_link(untagged, dir / "Spot_alias.mov");
    const Bytes before = readFile(untagged);
    EXPECT_EQ(refusalText([&] { P::patchColorTags(untagged, GammaPatchTarget::rec709QuickTime, true); }),
              "Failed to write patched container: \xE2\x80\x9CSpot.mov\xE2\x80\x9D has more than one name (hard links), "
              "so a color tag can't be added without splitting them. Your video was not changed.");
    EXPECT_EQ(readFile(untagged), before);
    EXPECT_EQ(fs::hard_link_count(untagged), 2u);
    // Both names and nothing else: the refusal left no temporary copy.
    EXPECT_EQ(entriesIn(dir.path()), 2u);

    // Rewriting existing tags changes the one file both names lead to.
    const fs::path tagged = scratchCopy(movieFixture({"1-2-1", "mov"}), dir.path(), "Tagged.mov");
    fs::create_hard_link(tagged, dir / "Tagged_alias.mov");
    P::patchColorTags(tagged, GammaPatchTarget::rec709QuickTime, true);
    // Read through the other name, which shows the new tags only if the shared file was changed
    // and not replaced.
    EXPECT_EQ(P::inspectColorMetadata(dir / "Tagged_alias.mov").nclcTripletString(), "1-1-1");
    EXPECT_EQ(fs::hard_link_count(tagged), 2u);
}

}  // namespace
}  // namespace lumivane
