// Load, seek, play and unload storms through the controller and the real engine: decode
// thread, audio pull thread and GUI thread together (run under the sanitizers).

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/FFmpegAuditionEngine.h"
#include "state/AuditionEngineFixtures.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// Builds the engine for both tests with a small reverse cache, and leaves the remaining options at
// their defaults.
std::unique_ptr<AuditionEngine> engineOnNullOutput() {
    AuditionEngineOptions options;
    options.videoThreads = 2;
    // Room for six pictures of 320 by 180 at 3 bytes a pixel, 1,036,800 bytes, so reverse play has
    // to work within a tight cache.
    options.reverseCacheBytes = std::size_t{6} * 320 * 180 * 3;
    return std::make_unique<FFmpegAuditionEngine>(std::move(options));
}

// Makes 600 random calls without waiting for any of them to take effect, so loads, seeks and rate
// changes overlap. Only what must hold at every moment is checked on the way; the exact state is
// checked after the final unload.
TEST(AuditionPlayerConcurrency, LoadSeekPlayAndUnloadStormsStayConsistent) {
    test::TempDir dir;
    // The last entry does not exist, so failed loads are mixed in with good ones.
    const std::vector<fs::path> movies = {test::numberedMovieWithTone(), test::numberedMovieSilent(),
                                          test::numberedMovieTwoTracks(), dir / "missing.mov"};
    AuditionPlayerController player(engineOnNullOutput());
    int updates = 0, pauses = 0;
    player.onTimeUpdate = [&](double t) {
        ++updates;
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 3.0);
    };
    player.onDidPause = [&](double t) {
        ++pauses;
        EXPECT_GE(t, 0.0);
    };
    // A fixed seed keeps the sequence of raw draws the same from run to run.
    std::mt19937 random(20240611);
    // Reaches past both ends of the 3 s movies, so negative and too late targets occur as well.
    std::uniform_real_distribution<double> anywhere(-1.0, 4.0);
    for (int i = 0; i < 600; ++i) {
        // Seek takes two of the eleven values. The value 10 falls to the default, a pause of up to
        // 19 ms in which the engine's threads can get ahead.
        switch (random() % 11) {
            case 0: player.load(movies[random() % movies.size()], 0, random() % 2 == 0); break;
            case 1: player.unload(); break;
            case 2:
            case 3: player.seek(anywhere(random)); break;
            case 4: player.togglePlayPause(); break;
            case 5: player.shuttleForward(); break;
            case 6: player.shuttleReverse(); break;
            case 7: player.auditionAround(anywhere(random), anywhere(random), 3.0, QStringLiteral("±2s Preview")); break;
            case 8: player.pause(true); break;
            case 9: player.setMonoSpeakerMode(!player.isMonoSpeakerMode()); break;
            default: std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20)); break;
        }
        // Delivers the queued reports on this thread between the calls.
        QCoreApplication::processEvents();
        if (player.hasItem()) {
            EXPECT_GE(player.player()->currentTime(), 0.0);
        }
    }
    player.unload();
    // Gives reports still queued at the unload about 40 ms to arrive; they must not bring the item
    // or play back.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(player.hasItem());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.player()->currentFrame(), nullptr);
    EXPECT_GT(updates + pauses, 0) << "the storm played at least a little";
}

// The player is destroyed at the end of each round without a pause or unload, so its destructor
// has to end the work in progress.
TEST(AuditionPlayerConcurrency, PlayersGoAwayWhilePlayingAndSeeking) {
    const fs::path movie = test::numberedMovieWithTone();
    for (int round = 0; round < 12; ++round) {
        AuditionPlayerController player(engineOnNullOutput());
        player.load(movie, 3.0);
        player.seek(0.1 * round);
        // Every third round, starting with the first, plays in reverse and the others play
        // forward.
        if (round % 3 == 0) player.shuttleReverse();
        else player.togglePlayPause();
        // Round 0 skips this loop and destroys the player right after its first calls; later
        // rounds let it work longer, with a new seek every 3 ms or so.
        for (int i = 0; i < round; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            player.seek(0.2 * i);
        }
    }
}

}  // namespace
}  // namespace lumivane
