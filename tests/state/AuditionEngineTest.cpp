// The playback engine on real movies, with a hand-moved clock and a null audio output.

#include "LumivaneKit/state/FFmpegAuditionEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

#include <QTest>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/video/FrameExtractor.h"
#include "state/AuditionEngineFixtures.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using Kind = AuditionEngineEvent::Kind;
using test::EngineHarness;

// Runs on a movie of 75 numbered pictures at 25 per second, so the expected picture of a target is
// floor(seconds * 25), held at 74. After each seek both the picture and the reported time are
// checked, and inside the movie the pixels are compared with those of the still extractor as well.
TEST(AuditionEngine, ExactSeeksShowThePictureThatHoldsTheTarget) {
    const fs::path movie = test::numberedMovieWithTone();
    EngineHarness h;
    ASSERT_TRUE(h.open(movie));
    EXPECT_EQ(test::frameIndex(h.engine->currentFrame()), 0);
    EXPECT_DOUBLE_EQ(h.engine->itemDuration(), 3.0);
    // Key frames sit at 0, 1 and 2 s; the others need decoding forward from them.
    struct Case {
        double seconds;
        int frame;
    };
    // 1.37 * 25 = 34.25 gives picture 34, and 0.999 * 25 = 24.975 still gives 24, one before the
    // key frame at 1 s. 3.0 and 57.0 lie at or past the end and must settle on the last picture,
    // 74.
    for (const Case c : {Case{1.37, 34}, Case{1.0, 25}, Case{0.999, 24}, Case{2.99, 74}, Case{0.02, 0},
                         Case{0.04, 1}, Case{3.0, 74}, Case{57.0, 74}}) {
        SCOPED_TRACE(c.seconds);
        ASSERT_TRUE(h.seek(c.seconds));
        const ImageRef shown = h.engine->currentFrame();
        EXPECT_EQ(test::frameIndex(shown), c.frame);
        // The clock reports the target itself and not the start of the picture shown: 1.37 stays
        // 1.37 although picture 34 begins at 1.36. Past the end it is held at the duration, so
        // 57.0 reads 3.0.
        EXPECT_DOUBLE_EQ(h.engine->currentTime(), std::min(c.seconds, 3.0));
        // No picture holds a time at or past 3.0, so the comparison with the extractor is limited
        // to targets inside the movie.
        if (c.seconds < 3.0) {
            const ImageRef extracted = FrameExtractor::shared().extractFrame(movie, c.seconds, true);
            // Both references are dereferenced below, so a missing picture has to end the test
            // here.
            ASSERT_TRUE(shown && extracted);
            EXPECT_EQ(shown->pixels, extracted->pixels) << "the still and the player show one picture";
        }
    }
}

struct ClockCase {
    // Picks the movie with a tone or the silent one, so that the same expectations are checked for
    // playback with and without a sound track.
    bool withSound;
    float rate;
};

class AuditionEngineClock : public ::testing::TestWithParam<ClockCase> {};

// Measures how far media time moves during one second of the hand-moved clock, then checks that
// the picture follows and that rate 0 freezes the time.
TEST_P(AuditionEngineClock, OneSecondOfClockMovesMediaTimeByTheRate) {
    const ClockCase c = GetParam();
    EngineHarness h;
    ASSERT_TRUE(h.open(c.withSound ? test::numberedMovieWithTone() : test::numberedMovieSilent()));
    ASSERT_TRUE(h.seek(0.5));
    h.engine->setRate(c.rate);
    // Playback does not have to begin with the call to setRate, so the clock is moved until media
    // time leaves 0.5. The measurement starts from whatever time that reached, which keeps the
    // start-up delay out of the result.
    ASSERT_TRUE(h.advanceUntilRunning(0.5));
    const double before = h.engine->currentTime();
    h.advance(1.0);
    const double after = h.engine->currentTime();
    EXPECT_NEAR(after - before, c.rate * 1.0, 1e-3);
    // The picture follows the clock.
    EXPECT_TRUE(EngineHarness::waitUntil([&] {
        // The 1e-9 keeps a product that falls just short of a picture boundary, such as
        // 28.9999999999, from being floored to the picture before. The check is repeated because
        // the picture may arrive later than the clock.
        return test::frameIndex(h.engine->currentFrame()) == static_cast<int>(std::floor(after * 25 + 1e-9));
    }));
    h.engine->setRate(0);
    const double stopped = h.engine->currentTime();
    h.advance(0.5);
    // Exact equality is intended: at rate 0 the half second of clock must not move media time at
    // all.
    EXPECT_EQ(h.engine->currentTime(), stopped);
}

INSTANTIATE_TEST_SUITE_P(AuditionEngine, AuditionEngineClock,
                         ::testing::Values(ClockCase{true, 1.0f}, ClockCase{true, 2.0f}, ClockCase{false, 1.0f},
                                           ClockCase{false, 2.0f}));

// The parameter is the cap, in bytes, on the pictures kept for reverse play.
class AuditionEngineReverse : public ::testing::TestWithParam<std::size_t> {};

// Plays backward from 2.5 s (62.5, so picture 62) to the start and records each change of picture.
// The list must come out as 62, 61 and so on down to 0, whether or not a whole key frame group
// fits in the cache.
TEST_P(AuditionEngineReverse, EveryFrameDescendsAcrossKeyFrameGroupsAndPlayEndsAtZero) {
    AuditionEngineOptions options;
    options.reverseCacheBytes = GetParam();
    EngineHarness h(options);
    ASSERT_TRUE(h.open(test::numberedMovieWithTone()));
    ASSERT_TRUE(h.seek(2.5));
    ASSERT_EQ(test::frameIndex(h.engine->currentFrame()), 62);
    h.engine->setRate(-1);
    // Half a frame of clock at a time; after each step the picture must catch up with the
    // clock (the frame that holds its time) before the clock moves on.
    std::vector<int> shown{62};
    // 2.5 s in steps of 0.02 s takes about 125 rounds. The limit of 400 leaves room for rounds in
    // which play has not begun yet, and still ends the loop if the end is never reported.
    for (int i = 0; i < 400 && h.count(Kind::endOfItem) == 0; ++i) {
        h.advance(0.02);
        // Declared outside the wait so that the picture read by the last, successful check is the
        // one recorded below.
        int index = -1;
        ASSERT_TRUE(EngineHarness::waitUntil([&] {
            const double at = h.engine->currentTime();
            index = test::frameIndex(h.engine->currentFrame());
            // The end may be reported before the picture has caught up, so that also ends the
            // wait; picture 0 is then awaited after the loop.
            return index == static_cast<int>(std::floor(at * 25 + 1e-9)) || h.count(Kind::endOfItem) > 0;
        })) << "step " << i;
        // A step is half a picture long, so the same picture is normally seen twice in a row and
        // is recorded once.
        if (index != shown.back()) shown.push_back(index);
    }
    ASSERT_EQ(h.count(Kind::endOfItem), 1);
    EXPECT_EQ(h.engine->currentTime(), 0.0);
    EXPECT_EQ(h.engine->rate(), 0.0f);
    ASSERT_TRUE(EngineHarness::waitUntil([&] { return test::frameIndex(h.engine->currentFrame()) == 0; }));
    // If the end report ended the loop before picture 0 was seen, it is still absent from the
    // list. It has been waited for just above, so adding it here is justified.
    if (shown.back() != 0) shown.push_back(0);
    std::vector<int> expected;
    for (int f = 62; f >= 0; --f) expected.push_back(f);
    // Comparing whole lists catches a skipped picture, a repeated one and a step in the wrong
    // direction alike.
    EXPECT_EQ(shown, expected);
}

// A cap far above the movie's needs, and one that holds only 8 of the 25 pictures of a group.
INSTANTIATE_TEST_SUITE_P(AuditionEngine, AuditionEngineReverse,
                         ::testing::Values(std::size_t{256} << 20, std::size_t{8} * 320 * 180 * 3));

// From 2.5 s at double speed the end is 0.25 s of clock away, so the first 40 steps, 2 s in all,
// run well past it. The time must stop at exactly 3.0 and the rate must fall back to 0 without a
// call from the test.
TEST(AuditionEngine, EndOfItemIsReportedOnceAndPlayStops) {
    EngineHarness h;
    ASSERT_TRUE(h.open(test::numberedMovieWithTone()));
    ASSERT_TRUE(h.seek(2.5));
    h.engine->setRate(2);
    ASSERT_TRUE(h.advanceUntilRunning(2.5));
    for (int i = 0; i < 40; ++i) h.advance(0.05);
    ASSERT_TRUE(h.waitFor([](const auto& all) {
        return std::any_of(all.begin(), all.end(), [](const auto& e) { return e.kind == Kind::endOfItem; });
    }));
    // Another second of clock and a short real pause give a wrongly repeated end report the chance
    // to show up before the reports are counted.
    for (int i = 0; i < 20; ++i) h.advance(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(h.count(Kind::endOfItem), 1);
    EXPECT_EQ(h.engine->currentTime(), 3.0);
    EXPECT_EQ(h.engine->rate(), 0.0f);
    EXPECT_EQ(test::frameIndex(h.engine->currentFrame()), 74);
    for (const auto& e : h.snapshot()) {
        if (e.kind == Kind::tick) {
            EXPECT_LE(e.seconds, 3.0);
        }
    }
}

// Moves the clock by one thirtieth of a second thirty times and expects one tick for each step, in
// order.
TEST(AuditionEngine, TicksComeOncePerThirtiethOfASecondOfMediaTime) {
    EngineHarness h;
    ASSERT_TRUE(h.open(test::numberedMovieSilent()));
    ASSERT_TRUE(h.seek(0));
    h.engine->setRate(1);
    ASSERT_TRUE(h.advanceUntilRunning(0));
    for (int i = 1; i <= 30; ++i) {
        h.advance(1.0 / 30.0);
        // Waiting for the tick of this step before moving on keeps the steps apart. The condition
        // is "at least i", so surplus ticks pass here and are caught by the exact count after the
        // loop.
        ASSERT_TRUE(h.waitFor([i](const auto& all) {
            return std::count_if(all.begin(), all.end(), [](const auto& e) { return e.kind == Kind::tick; }) >= i;
        }));
    }
    h.engine->setRate(0);
    std::vector<double> ticks;
    for (const auto& e : h.snapshot())
        if (e.kind == Kind::tick) ticks.push_back(e.seconds);
    ASSERT_EQ(ticks.size(), 30u);
    // Tick i must lie in slot i + 1, counted in thirtieths: the first, near 0.0333 s, gives 1. The
    // 1e-9 again absorbs rounding at the slot boundary.
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(std::floor(ticks[i] * 30 + 1e-9), static_cast<double>(i + 1)) << "tick " << i;
}

struct MonoCase {
    const char* name;
    // A function and not a path, so the movie is asked for when the test runs and not while the
    // parameter list is built.
    fs::path (*movie)();
    bool silentWhenFolded;  // else: left equals right and is not silent
};

class AuditionEngineMono : public ::testing::TestWithParam<MonoCase> {};

// Switches the fold on and off during play and inspects the samples the output received in each
// stretch. No seek or pause comes between, so the switch has to act on sound that is already
// flowing.
TEST_P(AuditionEngineMono, TheFoldActsFromTheNextPull) {
    EngineHarness h;
    ASSERT_TRUE(h.open(GetParam().movie()));
    ASSERT_TRUE(h.seek(0.5));
    h.engine->setRate(1);
    ASSERT_TRUE(h.advanceUntilRunning(0.5));
    // Everything below stays within the sound decoded before play started, so no pull
    // waits on the decode thread.
    h.advance(0.04);
    h.output->record(48000);
    h.advance(0.04);
    // Gives the largest absolute sample over all pulls, and 0 when there are none.
    const auto loud = [](const std::vector<std::vector<float>>& pulls) {
        float peak = 0;
        for (const auto& p : pulls)
            for (float v : p) peak = std::max(peak, std::abs(v));
        return peak;
    };
    // Without proof that sound was present before, the silence expected after the switch could
    // also come from an output that plays nothing.
    ASSERT_GT(loud(h.output->takeRecorded()), 0.05f) << "sound before the switch";

    h.engine->setMonoFoldDown(true);
    h.advance(0.06);
    const auto folded = h.output->takeRecorded();
    // With no pulls at all the peak would be 0 and the silent case would pass without having
    // tested anything.
    ASSERT_FALSE(folded.empty());
    if (GetParam().silentWhenFolded) {
        EXPECT_EQ(loud(folded), 0.0f) << "right = -left cancels exactly";
    } else {
        EXPECT_GT(loud(folded), 0.05f);
        // The samples of the two channels alternate, so i and i + 1 form one left and right pair,
        // which must be identical after the fold.
        for (const auto& pull : folded)
            for (std::size_t i = 0; i < pull.size(); i += 2) ASSERT_EQ(pull[i], pull[i + 1]);
    }

    h.engine->setMonoFoldDown(false);
    h.advance(0.04);
    EXPECT_GT(loud(h.output->takeRecorded()), 0.05f) << "sound again once the fold is off";
}

// The last argument names each instance after its case instead of its index. The test framework
// needs these names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(AuditionEngine, AuditionEngineMono,
                         ::testing::Values(MonoCase{"phaseInvertedTrack", test::numberedMovieWithTone, true},
                                           MonoCase{"secondTrackPlaysUnfolded", test::numberedMovieTwoTracks, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds the decode of a first seek, issues fifty more behind it, then lets go. Only the held
// target and the last one may be decoded, yet all 51 seeks must be reported as completed.
TEST(AuditionEngine, ABurstOfSeeksCostsOneMoreDecodeForTheLastTarget) {
    std::mutex gate;
    std::condition_variable gateChanged;
    bool entered = false, released = false;
    std::vector<double> decoded;
    AuditionEngineOptions options;
    // Runs on a thread other than the test's and blocks there until released is set, which holds
    // the engine inside a seek for as long as the test needs. The targets are noted in the order
    // they are decoded.
    options.onSeekDecode = [&](double target) {
        std::unique_lock lock(gate);
        decoded.push_back(target);
        entered = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return released; });
    };
    // The hook refers to the locals above, so they are declared before the harness and outlive the
    // engine that calls it.
    EngineHarness h(options);
    {
        std::lock_guard lock(gate);
        released = true;  // the load shows its first picture without a seek
    }
    ASSERT_TRUE(h.open(test::numberedMovieWithTone()));
    {
        std::lock_guard lock(gate);
        released = false;
    }
    std::vector<std::uint64_t> ids{h.engine->seek(0.2)};
    {
        std::unique_lock lock(gate);
        // The burst must not begin until the decode of 0.2 has been entered; otherwise that seek
        // could be replaced too and would be missing from the decoded list.
        ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }));
    }
    // The targets run from 0.04 to 0.04 * 50 = 2.0. With the first seek this makes 51 ids.
    for (int i = 1; i <= 50; ++i) ids.push_back(h.engine->seek(0.04 * i));
    {
        std::lock_guard lock(gate);
        released = true;
    }
    gateChanged.notify_all();
    ASSERT_TRUE(h.waitFor([&](const auto& all) {
        return std::count_if(all.begin(), all.end(), [](const auto& e) { return e.kind == Kind::seekCompleted; }) == 51;
    }));
    {
        std::lock_guard lock(gate);
        // 0.2 was under way when the burst came and 2.0 was its last target; the 49 targets
        // between them never reach the decoder.
        EXPECT_EQ(decoded, (std::vector<double>{0.2, 2.0}));
    }
    std::set<std::uint64_t> finished;
    for (const auto& e : h.snapshot())
        if (e.kind == Kind::seekCompleted && e.finished) finished.insert(e.seek);
    EXPECT_TRUE(finished.count(ids.back()));
    // Covers ids 1 to 49, the replaced seeks. The first seek is left out, so either outcome is
    // accepted for it.
    for (std::size_t i = 1; i + 1 < ids.size(); ++i) EXPECT_FALSE(finished.count(ids[i])) << "seek " << i;
    EXPECT_EQ(test::frameIndex(h.engine->currentFrame()), 50);
    EXPECT_DOUBLE_EQ(h.engine->currentTime(), 2.0);
}

// Joins the real engine and the controller. The range 0.5 to 0.6 with 2 s on either side would
// start at -1.5, so it starts at 0, and it stops at 2.6.
TEST(AuditionEngine, AnAuditionThroughTheControllerStopsByItselfAtItsPostRoll) {
    auto time = std::make_shared<test::ManualTimeSource>();
    AuditionEngineOptions options;
    // The test and the engine share this one clock, so play advances only when the test moves it.
    options.time = time;
    AuditionPlayerController player(std::make_unique<FFmpegAuditionEngine>(options));
    std::vector<double> updates, pauses;
    player.onTimeUpdate = [&](double t) { updates.push_back(t); };
    player.onDidPause = [&](double t) { pauses.push_back(t); };
    player.load(test::numberedMovieWithTone(), 0);
    // This wait also runs the event loop, which the controller needs to receive the engine's
    // reports.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.player()->currentFrame() != nullptr; }, 20000));
    player.auditionAround(0.5, 0.6, 0, QStringLiteral("±2s · Test"));
    // Once the pre-roll seek has landed and the clock runs, the clock moves 1/30 s at a
    // time and the test waits for the window to hear of each step, as a real clock's
    // steady pace would allow.
    for (int i = 0; i < 2000 && player.player()->currentTime() == 0.0; ++i) {
        // Small steps keep the time passed before play is noticed short, so the first update can
        // still be below 0.1.
        time->advance(0.002);
        QTest::qWait(1);
    }
    for (int i = 0; i < 200 && player.isPlaying(); ++i) {
        const std::size_t seen = updates.size();
        time->advance(1.0 / 30.0);
        // The final step may bring the pause instead of another update, so either one ends the
        // wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() > seen || !player.isPlaying(); }, 5000)) << "step " << i;
    }
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.auditionRangeLabel(), std::nullopt);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_GE(pauses[0], 2.6);
    // The stop is noticed on a tick, so it may be late by up to one step of 1/30 s, about 0.033;
    // 0.05 leaves a little slack.
    EXPECT_LE(pauses[0], 2.6 + 0.05);
    ASSERT_FALSE(updates.empty());
    EXPECT_LT(updates.front(), 0.1) << "the pre-roll starts at 0";
    EXPECT_TRUE(std::is_sorted(updates.begin(), updates.end()));
    EXPECT_EQ(player.loadedDuration(), 3.0) << "the load found the duration";
}

// A failed open must not leave a player waiting: the item has duration 0, so starting play reports
// the end, and there is no picture.
TEST(AuditionEngine, AFileThatCannotBeOpenedIsAnItemOfLengthZero) {
    test::TempDir dir;
    EngineHarness h;
    const std::uint64_t item = h.engine->open(dir / "missing.mov");
    ASSERT_TRUE(h.waitFor([&](const auto& all) {
        // The id returned by open ties the failure to this very item.
        return std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.kind == Kind::itemFailed && e.item == item; });
    }));
    EXPECT_EQ(h.engine->itemDuration(), 0.0);
    h.engine->setRate(1);
    ASSERT_TRUE(h.waitFor([](const auto& all) {
        return std::any_of(all.begin(), all.end(), [](const auto& e) { return e.kind == Kind::endOfItem; });
    }));
    EXPECT_EQ(h.engine->currentFrame(), nullptr);
}

// A 320 by 180 picture in a 160 by 160 surface is limited by its width: the factor is 0.5, which
// gives 160 by 90.
TEST(AuditionEngine, PicturesFitTheSurfaceKeepingTheirShape) {
    EngineHarness h;
    ASSERT_TRUE(h.open(test::numberedMovieSilent()));
    ASSERT_TRUE(h.seek(1.2));
    h.engine->setSurfaceSize(160, 160);
    // No seek is made and the clock stands still, so the change of size alone has to bring a new
    // version of the picture shown.
    ASSERT_TRUE(EngineHarness::waitUntil([&] {
        const ImageRef f = h.engine->currentFrame();
        return f && f->width == 160 && f->height == 90;
    }));
    EXPECT_EQ(test::frameIndex(h.engine->currentFrame()), 30);
    h.engine->setSurfaceSize(1280, 1280);  // no enlarging: the surface scales up when it paints
    ASSERT_TRUE(EngineHarness::waitUntil([&] { return h.engine->currentFrame()->width == 320; }));
}

}  // namespace
}  // namespace lumivane
