// Transport rules of the audition player, driven against a scripted engine whose clock
// and seeks the test moves by hand.

#include "LumivaneKit/state/AuditionPlayerController.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/StandInAuditionEngine.h"

namespace lumivane {
namespace {

using test::StandInAuditionEngine;

// Gives each test a controller on a scripted engine and records the times it reports. The engine's
// reports are queued, so a test first makes the engine act and then calls settle before it looks
// at the result.
class AuditionTransport : public ::testing::Test {
protected:
    AuditionTransport() {
        auto owned = std::make_unique<StandInAuditionEngine>();
        // The controller takes ownership on the next line, so this plain pointer is kept for
        // driving the engine. It is valid only while the player exists.
        engine = owned.get();
        player = std::make_unique<AuditionPlayerController>(std::move(owned));
        player->onTimeUpdate = [this](double t) { updates.push_back(t); };
        player->onDidPause = [this](double t) { pauses.push_back(t); };
    }

    /// Delivers the engine's queued reports.
    static void settle() {
        // Several passes, so that a report posted while another is being handled can arrive too.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // Loads a movie and completes its opening, so the test starts with the item ready and no
    // report of the opening left in the queue.
    void loadMovie(double duration, const char* url = "/movies/spot.mov") {
        player->load(url, duration);
        engine->finishOpen(duration);
        settle();
    }

    /// Runs the clock in 1/30 s steps, letting the player react after each, as the event
    /// loop does while the movie plays.
    void run(double seconds) {
        // Rounded and not truncated, so a product such as 104.9999 still gives 105 steps.
        const int steps = static_cast<int>(std::lround(seconds * 30));
        for (int i = 0; i < steps; ++i) {
            engine->advance(1.0 / 30.0);
            settle();
        }
    }

    /// Rates the engine was given after the first `from` calls.
    std::vector<float> ratesSince(std::size_t from) const {
        // A test notes the size of the list first and passes it here, which leaves out the rates
        // of its preparation. The note must not exceed the present size.
        return {engine->rates.begin() + static_cast<std::ptrdiff_t>(from), engine->rates.end()};
    }

    StandInAuditionEngine* engine = nullptr;
    std::unique_ptr<AuditionPlayerController> player;
    std::vector<double> updates;
    std::vector<double> pauses;
};

// The expected range is the asked one widened by 2 s on both sides and cut to the movie: max(0,
// start - 2) to min(duration, end + 2).
struct AuditionCase {
    double start, end, duration;
    double expectedFrom, expectedStop;
};

// Adds parameters to the existing fixture, so these cases use the same engine and helpers as the
// plain tests.
class AuditionRange : public AuditionTransport, public ::testing::WithParamInterface<AuditionCase> {};

// Follows one audition from the call through the landing of its seek to the automatic stop, and
// checks that all published state is back at rest afterwards.
TEST_P(AuditionRange, PlaysFromPreRollToPostRollWithinTheMovieThenReportsThePause) {
    const AuditionCase c = GetParam();
    loadMovie(c.duration);
    player->auditionAround(c.start, c.end, c.duration, QStringLiteral("±2s · Loudness"));
    ASSERT_EQ(engine->seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(engine->seeks.back().target, c.expectedFrom);
    // The player counts as playing from the call on, although the seek has not landed yet.
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->auditionRangeLabel(), QStringLiteral("±2s · Loudness"));

    engine->completeSeeks();
    settle();
    EXPECT_EQ(engine->rate(), 1.0f);
    // Runs one second longer than the range, so a stop that came late or not at all would show in
    // the times checked below.
    run(c.expectedStop - c.expectedFrom + 1.0);

    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_NEAR(pauses[0], c.expectedStop, 1e-9);
    ASSERT_FALSE(updates.empty());
    // The first time reported is one clock step after the start, so nothing from before the seek
    // has slipped in.
    EXPECT_NEAR(updates.front(), c.expectedFrom + 1.0 / 30.0, 1e-9);
    EXPECT_LE(updates.back(), c.expectedStop + 1e-9);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->playbackRate(), 0.0f);
    EXPECT_EQ(player->auditionRangeLabel(), std::nullopt);
    EXPECT_EQ(engine->rate(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(AuditionTransport, AuditionRange,
                         ::testing::Values(AuditionCase{1.0, 1.5, 60.0, 0.0, 3.5},      // pre-roll stops at 0
                                           AuditionCase{58.5, 59.5, 60.0, 56.5, 60.0},  // post-roll stops at the end
                                           AuditionCase{20.0, 20.0, 60.0, 18.0, 22.0}));

// Tries each transport call on an empty player. Neither the engine nor the signals may show a
// trace of it, and the label passed in must not be kept.
TEST_F(AuditionTransport, WithoutAnItemTransportChangesNothing) {
    QSignalSpy playing(player.get(), &AuditionPlayerController::isPlayingChanged);
    QSignalSpy rate(player.get(), &AuditionPlayerController::playbackRateChanged);
    QSignalSpy label(player.get(), &AuditionPlayerController::auditionRangeLabelChanged);
    player->auditionAround(1.0, 1.5, 60.0, QStringLiteral("±2s Preview"));
    player->togglePlayPause();
    player->shuttleForward();
    player->shuttleReverse();
    settle();
    EXPECT_FALSE(player->hasItem());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->playbackRate(), 0.0f);
    EXPECT_EQ(player->auditionRangeLabel(), std::nullopt);
    EXPECT_TRUE(engine->seeks.empty());
    EXPECT_TRUE(engine->rates.empty());
    EXPECT_EQ(playing.count() + rate.count() + label.count(), 0);
}

// The landing of the audition's seek must not start a player that was paused in the meantime.
TEST_F(AuditionTransport, PauseBeforeTheAuditionSeekLandsKeepsThePlayerStopped) {
    loadMovie(60);
    player->auditionAround(10, 11, 60, QStringLiteral("±2s · Flash"));
    // Taken after the audition call, so only rates given from the pause on are examined.
    const std::size_t ratesBefore = engine->rates.size();
    player->pause(false);
    engine->completeSeeks();
    settle();
    run(1.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->playbackRate(), 0.0f);
    // The pause may hand the engine a 0, so zeros are accepted and any other rate is a failure.
    for (float r : ratesSince(ratesBefore)) EXPECT_EQ(r, 0.0f);
    EXPECT_TRUE(updates.empty());
    EXPECT_TRUE(pauses.empty());
}

struct ToggleCase {
    double duration, position;
    bool restarts;
};

class ToggleAtTheEnd : public AuditionTransport, public ::testing::WithParamInterface<ToggleCase> {};

// At 9.9 of 10 s there is 0.1 s left, less than 0.125, so play restarts from zero. At 9.8 there is
// 0.2 s left and it resumes in place. The 0.2 s movie never restarts, not even at its very end.
TEST_P(ToggleAtTheEnd, RestartsFromZeroOnlyWithinTheLastEighthOfASecond) {
    const ToggleCase c = GetParam();
    loadMovie(c.duration);
    // Places the engine directly, without a seek, so the list of seeks shows only what the toggle
    // asked for.
    engine->setPosition(c.position);
    player->togglePlayPause();
    if (c.restarts) {
        ASSERT_EQ(engine->seeks.size(), 1u);
        EXPECT_EQ(engine->seeks[0].target, 0.0);
        EXPECT_FALSE(player->isPlaying()) << "playing starts once the seek has landed";
        engine->completeSeeks();
        settle();
    } else {
        EXPECT_TRUE(engine->seeks.empty());
    }
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->playbackRate(), 1.0f);
    EXPECT_EQ(engine->rate(), 1.0f);
    EXPECT_EQ(engine->currentTime(), c.restarts ? 0.0 : c.position);
}

INSTANTIATE_TEST_SUITE_P(AuditionTransport, ToggleAtTheEnd,
                         ::testing::Values(ToggleCase{10.0, 9.9, true}, ToggleCase{10.0, 9.8, false},
                                           ToggleCase{0.2, 0.2, false}, ToggleCase{0.2, 0.1, false}));

// Three presses forward give 1, 2 and 2. The first press the other way goes straight to -1 and not
// through 1 or 0, and then to -2, where it stays.
TEST_F(AuditionTransport, ShuttleStepsUpToTwiceSpeedAndRestartsAtNormalSpeedTheOtherWay) {
    loadMovie(60);
    const std::size_t ratesBefore = engine->rates.size();
    std::vector<float> published;
    for (auto press : {&AuditionPlayerController::shuttleForward, &AuditionPlayerController::shuttleForward,
                       &AuditionPlayerController::shuttleForward, &AuditionPlayerController::shuttleReverse,
                       &AuditionPlayerController::shuttleReverse, &AuditionPlayerController::shuttleReverse}) {
        (player.get()->*press)();
        published.push_back(player->playbackRate());
        EXPECT_TRUE(player->isPlaying());
    }
    EXPECT_EQ(published, (std::vector<float>{1, 2, 2, -1, -2, -2}));
    // Six presses must give the engine exactly six rates, the same as published, with no extra
    // stop when the direction changes.
    EXPECT_EQ(ratesSince(ratesBefore), published);
}

// After 1 s of the audition a forward press doubles the speed and turns it into ordinary play: 1 s
// plus 3 s at double speed ends at 7 s.
TEST_F(AuditionTransport, ShuttleDuringAnAuditionDropsTheLabelAndTheStop) {
    loadMovie(60);
    player->auditionAround(1.0, 1.5, 60, QStringLiteral("±2s · Phase"));
    engine->completeSeeks();
    settle();
    run(1.0);
    player->shuttleForward();
    EXPECT_EQ(player->auditionRangeLabel(), std::nullopt);
    EXPECT_EQ(player->playbackRate(), 2.0f);
    run(3.0);  // 6 s of media time, well past the audition's stop at 3.5 s
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(pauses.empty());
    EXPECT_NEAR(engine->currentTime(), 7.0, 1e-9);
}

TEST_F(AuditionTransport, SeekBeforeLoadIsKeptClampedAndAppliedByTheLoad) {
    // One value below the range, one that is not a number and one usable as it is.
    for (double asked : {-3.0, std::numeric_limits<double>::quiet_NaN(), 4.5}) {
        SCOPED_TRACE(asked);
        // Each round must begin without an item, or the seek would go to the movie loaded by the
        // round before.
        player->unload();
        engine->seeks.clear();
        player->seek(asked);
        EXPECT_TRUE(engine->seeks.empty());
        // A comparison with NaN is false, so it falls to 0 together with the negative value.
        const double expected = asked >= 0 ? asked : 0.0;
        ASSERT_EQ(player->pendingSeekTime(), expected);
        player->load("/movies/spot.mov", 30);
        EXPECT_EQ(player->pendingSeekTime(), std::nullopt);
        // The opening has not been finished here, so the load hands over the kept seek at once and
        // does not wait for it.
        ASSERT_EQ(engine->seeks.size(), 1u);
        EXPECT_EQ(engine->seeks[0].target, expected);
    }
}

// Walks through stopped and playing states and counts the reports: a pause of a stopped player
// adds none, so the whole sequence ends with two.
TEST_F(AuditionTransport, NotifyingPauseReportsOnlyWhenItWasPlaying) {
    loadMovie(60);
    player->pause(true);
    EXPECT_TRUE(pauses.empty());
    player->togglePlayPause();
    run(1.0);
    player->pause(true);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_NEAR(pauses[0], 1.0, 1e-9);
    player->pause(true);
    player->togglePlayPause();
    player->togglePlayPause();  // pause with notification through the toggle
    EXPECT_EQ(pauses.size(), 2u);
}

// The clock is run for 3 s on a 2 s movie; the pause must report 2.0, once.
TEST_F(AuditionTransport, EndOfItemPausesWithNotification) {
    loadMovie(2.0);
    player->togglePlayPause();
    run(3.0);
    EXPECT_FALSE(player->isPlaying());
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_DOUBLE_EQ(pauses[0], 2.0);
}

// Two presses give rate -2, so the 0.5 s to the start last 0.25 s of clock. Reaching zero must
// clear the playing state and report a pause at 0.
TEST_F(AuditionTransport, ReverseReachingZeroEndsPlayAsTheEndDoes) {
    loadMovie(60);
    engine->setPosition(0.5);
    player->shuttleReverse();
    player->shuttleReverse();
    run(1.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->playbackRate(), 0.0f);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_DOUBLE_EQ(pauses[0], 0.0);
}

TEST_F(AuditionTransport, LoadsOfAnEarlierMovieNeverReachTheCurrentItem) {
    player->load("/movies/a.mov", 0);
    // The engine is told which item to finish by its number in the order of opening, so the count
    // after the first load stands for that load.
    const std::uint64_t first = engine->opened.size();
    player->load("/movies/b.mov", 0);
    ASSERT_EQ(engine->opened.size(), 2u);
    engine->finishOpen(99.0, first);  // the first load's result arrives late
    settle();
    EXPECT_EQ(player->loadedDuration(), 0.0);
    EXPECT_EQ(player->knownDuration(), 0.0);
    // Without a number the most recent load is finished, and its duration is accepted.
    engine->finishOpen(30.0);
    settle();
    EXPECT_EQ(player->loadedDuration(), 30.0);
}

// Loading the current movie again must not reopen it: 20 replaces the stored duration 10, and 0
// leaves it alone. With force the movie is opened anew and the old duration is dropped.
TEST_F(AuditionTransport, SameMovieWithoutForceOnlyStoresAPositiveDuration) {
    player->load("/movies/spot.mov", 10);
    player->load("/movies/spot.mov", 20);
    player->load("/movies/spot.mov", 0);
    EXPECT_EQ(engine->opened.size(), 1u);
    EXPECT_EQ(player->loadedDuration(), 20.0);
    player->load("/movies/spot.mov", 0, true);
    EXPECT_EQ(engine->opened.size(), 2u);
    EXPECT_EQ(player->loadedDuration(), 0.0);
    player->unload();
    player->load("/movies/spot.mov", 5);  // same location, but no item: a real load
    EXPECT_EQ(engine->opened.size(), 3u);
}

// The seek to 7.5 is used up by the load. The one to 4.0 is made without an item, so it is kept,
// and a second unload must leave it in place.
TEST_F(AuditionTransport, UnloadEmptiesThePlayerButKeepsThePendingSeek) {
    player->seek(7.5);
    loadMovie(30);
    player->togglePlayPause();
    player->unload();
    EXPECT_FALSE(player->hasItem());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentURL(), std::nullopt);
    EXPECT_EQ(player->loadedDuration(), 0.0);
    player->seek(4.0);
    player->unload();
    EXPECT_EQ(player->pendingSeekTime(), 4.0);
    EXPECT_TRUE(pauses.empty()) << "unload pauses without notification";
}

// Reports are delivered later than they are made, so the controller has to judge a tick by its
// state on arrival and not by the state when it was queued.
TEST_F(AuditionTransport, TicksQueuedBeforeAPauseAreNotReported) {
    loadMovie(60);
    player->togglePlayPause();
    engine->advance(0.5);  // fifteen ticks queued, not yet delivered
    player->pause(false);
    settle();
    EXPECT_TRUE(updates.empty());
    EXPECT_TRUE(pauses.empty());
}

// The audition runs from 3 to 8 s while ticks near 40 s are still queued. Taken at face value they
// would end it at once, so ticks from before its seek must not count.
TEST_F(AuditionTransport, TicksFromBeforeAnAuditionSeekDoNotStopTheAudition) {
    loadMovie(60);
    engine->setPosition(40);
    player->togglePlayPause();
    engine->advance(0.2);  // ticks at 40.03 … 40.2 queued while playing
    player->auditionAround(5, 6, 60, QStringLiteral("±2s · Black"));
    settle();  // those ticks lie past the new stop at 8 s
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->auditionRangeLabel(), QStringLiteral("±2s · Black"));
    EXPECT_TRUE(pauses.empty());
    engine->completeSeeks();
    settle();
    // Six seconds from 3 s would reach 9 s, so the stop at 8 s is passed within this run.
    run(6.0);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_NEAR(pauses[0], 8.0, 1e-9);
}

// A toggle close to the end starts a seek to zero and plays once it lands. Each of these calls in
// between must withdraw that intention, so the landing finds nothing to start.
TEST_F(AuditionTransport, AnythingBeforeTheRestartSeekLandsCancelsTheRestart) {
    using Action = void (*)(AuditionPlayerController&);
    const std::vector<std::pair<const char*, Action>> actions = {
        {"pause", [](AuditionPlayerController& p) { p.pause(true); }},
        {"stop", [](AuditionPlayerController& p) { p.stop(); }},
        {"unload", [](AuditionPlayerController& p) { p.unload(); }},
        {"load", [](AuditionPlayerController& p) { p.load("/movies/other.mov", 12); }},
    };
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        // Forced, because from the second round on the same movie may still be loaded and a plain
        // load would not open it again.
        player->load("/movies/spot.mov", 10, true);
        engine->finishOpen(10);
        settle();
        // 0.05 s before the end, inside the last eighth of a second, so the toggle has to choose
        // the restart.
        engine->setPosition(9.95);
        player->togglePlayPause();
        ASSERT_EQ(engine->pendingSeeks(), 1u);
        const std::size_t ratesBefore = engine->rates.size();
        act(*player);
        // The seek is still completed after the action, since a late landing is the very event
        // that could start play.
        engine->completeSeeks();
        settle();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->playbackRate(), 0.0f);
        for (float r : ratesSince(ratesBefore)) EXPECT_EQ(r, 0.0f);
    }
}

// The toggle alone would play at 1 once its seek lands. The shuttle press comes later and wins, so
// the landing must leave -1 in place.
TEST_F(AuditionTransport, ShuttleBeforeTheRestartSeekLandsKeepsTheShuttleRate) {
    loadMovie(10);
    engine->setPosition(9.95);
    player->togglePlayPause();
    player->shuttleReverse();
    engine->completeSeeks();
    settle();
    EXPECT_EQ(player->playbackRate(), -1.0f);
    EXPECT_EQ(engine->rate(), -1.0f);
}

// The engine is given the switch on each call, even when the value is repeated, but the signal is
// sent only for a real change: three switches and two signals. The load sends none of its own.
TEST_F(AuditionTransport, MonoSwitchReachesTheEngineWithOrWithoutAnItem) {
    QSignalSpy changed(player.get(), &AuditionPlayerController::isMonoSpeakerModeChanged);
    player->setMonoSpeakerMode(true);
    loadMovie(10);
    player->setMonoSpeakerMode(true);
    player->setMonoSpeakerMode(false);
    EXPECT_EQ(engine->monoSwitches, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(player->isMonoSpeakerMode());
}

// Takes one audition from start to pause and counts the signals. The landing of the seek must not
// announce again what the call has already published.
TEST_F(AuditionTransport, EveryPublishedChangeIsSignalledOnce) {
    QSignalSpy playing(player.get(), &AuditionPlayerController::isPlayingChanged);
    QSignalSpy rate(player.get(), &AuditionPlayerController::playbackRateChanged);
    QSignalSpy label(player.get(), &AuditionPlayerController::auditionRangeLabelChanged);
    loadMovie(60);
    player->auditionAround(10, 12, 60, QStringLiteral("±2s Preview"));
    engine->completeSeeks();
    settle();
    player->pause(true);
    EXPECT_EQ(playing.count(), 2);  // true, false
    EXPECT_EQ(rate.count(), 2);     // 1, 0
    EXPECT_EQ(label.count(), 2);    // set, cleared
    // The first signal is taken from the list, so its argument shows the value published at the
    // start of the audition.
    EXPECT_EQ(playing.takeFirst().at(0).toBool(), true);
    EXPECT_EQ(label.takeFirst().at(0).value<std::optional<QString>>(), QStringLiteral("±2s Preview"));
}

// Ticks are left in the queue when the controller is destroyed, and delivering them must not reach
// its callbacks.
TEST_F(AuditionTransport, AControllerGoneBeforeItsReportsArriveIgnoresThem) {
    loadMovie(60);
    player->togglePlayPause();
    engine->advance(0.5);
    // This destroys the engine too, since the controller owns it, so the engine pointer must not
    // be used from here on.
    player.reset();  // ticks still queued
    settle();
    EXPECT_TRUE(updates.empty());
}

}  // namespace
}  // namespace lumivane
