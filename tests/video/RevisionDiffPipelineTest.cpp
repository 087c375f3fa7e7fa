/*
 * Checks a picture comparison from the bottom up: a bounded channel that carries items between
 * threads, luma stretching and sampling onto a 32 by 32 grid, the rule that turns two grids into a
 * mean and a box of changed cells, decoding into a channel, and the comparison of a whole chunk.
 * Movies come from a FakeLibrary, whose liveReaders count has to be back at zero once
 * compareChunkParallel has returned or thrown. Sending to a full open channel and receiving from
 * an empty open one both block, so tests that do both on one thread must stay within the capacity
 * or close the channel first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <thread>

#include "LumivaneKit/model/LockedCounter.h"
#include "LumivaneKit/video/RevisionDiffChannel.h"
#include "LumivaneKit/video/RevisionDiffPipeline.h"
#include "video/RevisionDiffFakes.h"

using namespace lumivane;
using lumivane::test::FakeLibrary;
using lumivane::test::FakeMovieSpec;
using lumivane::test::uniformMovie;

namespace {

std::vector<int> receiveInts(BoundedFrameChannel<int>& channel, std::ptrdiff_t maxCount) {
    return channel.receiveBatch(maxCount);
}

// The value is taken as full-range luma already: compareLumaPair reads these cells directly,
// without the stretch that decoding applies.
CompactLumaFrame frameFilled(std::uint8_t value) {
    CompactLumaFrame frame;
    frame.luma.fill(value);
    return frame;
}

}  // namespace

// --- channel -----------------------------------------------------------------

TEST(RevisionDiffChannel, BatchesAreCappedAndKeepSendingOrder) {
    // The capacity has to hold all 90 items, because nothing receives until the sending loop is
    // done; with less room the test would block for ever.
    BoundedFrameChannel<int> channel(96);
    for (int i = 0; i < 90; ++i) ASSERT_TRUE(channel.send(i));
    auto first = receiveInts(channel, 64);
    // Asks for 64 while only 90 - 64 = 26 are left. The channel is still open, so this also shows
    // that a receive hands over what is there and does not wait for a full batch.
    auto second = receiveInts(channel, 64);
    ASSERT_EQ(first.size(), 64u);
    ASSERT_EQ(second.size(), 26u);
    std::vector<int> all(first);
    all.insert(all.end(), second.begin(), second.end());
    std::vector<int> expected(90);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(all, expected);
}

TEST(RevisionDiffChannel, ClosedChannelDeliversWhatItHoldsThenEmptyForEver) {
    BoundedFrameChannel<int> channel(96);
    for (int i = 0; i < 3; ++i) channel.send(i);
    channel.close();
    channel.close();  // closing again changes nothing
    EXPECT_EQ(receiveInts(channel, 64), (std::vector<int>{0, 1, 2}));
    // On an open channel the first of these calls would block; after close an empty batch is the
    // lasting sign of the end.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(receiveInts(channel, 64).empty());
}

TEST(RevisionDiffChannel, SendOnClosedChannelIsRefusedWithoutBlockingEvenWhenFull) {
    BoundedFrameChannel<int> channel(4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(channel.send(i));
    channel.close();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(channel.send(99));  // would block if it waited for room
    // The refused 99s must leave no trace: the four items accepted before close come out unchanged
    // and nothing follows them.
    EXPECT_EQ(receiveInts(channel, 64), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(receiveInts(channel, 64).empty());
}

TEST(RevisionDiffChannel, RingWrapsAroundAcrossManyRounds) {
    // Three items a round in five slots make the write position cross the end of the ring at
    // varying offsets: the second round fills slots 3, 4 and 0 if the first began at 0. Each round
    // also empties the channel, so the three sends never block.
    BoundedFrameChannel<int> channel(5);
    int next = 0;
    std::vector<int> received;
    for (int round = 0; round < 7; ++round) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(channel.send(next++));
        auto batch = receiveInts(channel, 2);
        EXPECT_EQ(batch.size(), 2u);
        received.insert(received.end(), batch.begin(), batch.end());
        // One item is left after the first batch, so this call returns a batch of one although two
        // are allowed. Over seven rounds next reaches 21.
        batch = receiveInts(channel, 2);
        received.insert(received.end(), batch.begin(), batch.end());
    }
    std::vector<int> expected(static_cast<std::size_t>(next));
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(received, expected);
}

TEST(RevisionDiffConcurrency, ProducerAndConsumerHandOverEveryItemInOrder) {
    BoundedFrameChannel<int> channel(96);
    // Far more items than the 96 slots, so the producer cannot finish ahead of the consumer and
    // has to rely on receives to make room.
    constexpr int kItems = 20000;
    std::jthread producer([&] {
        for (int i = 0; i < kItems; ++i) ASSERT_TRUE(channel.send(i));
        // Closing is what ends the consumer's loop. Without it the last receiveBatch would wait
        // for ever on an empty open channel.
        channel.close();
    });
    std::vector<int> received;
    for (;;) {
        auto batch = channel.receiveBatch(64);
        // An empty batch can only mean closed and drained, since an open empty channel blocks, so
        // no item can be missed by stopping here.
        if (batch.empty()) break;
        EXPECT_LE(batch.size(), 64u);
        received.insert(received.end(), batch.begin(), batch.end());
    }
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(received[static_cast<std::size_t>(i)], i);
}

TEST(RevisionDiffConcurrency, CloseWakesBlockedSenderAndBlockedReceiver) {
    BoundedFrameChannel<int> full(2);
    full.send(1);
    full.send(2);
    // The async policy is needed: a deferred task would not start until get, and wait_for would
    // report deferred instead of timeout.
    auto sender = std::async(std::launch::async, [&] { return full.send(3); });
    // Still waiting after 50 ms means the send is held up by the full channel. The close that
    // follows must wake it with a refusal, not let the item in.
    EXPECT_EQ(sender.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    full.close();
    EXPECT_FALSE(sender.get());

    BoundedFrameChannel<int> empty(2);
    auto receiver = std::async(std::launch::async, [&] { return empty.receiveBatch(64); });
    EXPECT_EQ(receiver.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    empty.close();
    EXPECT_TRUE(receiver.get().empty());
}

TEST(RevisionDiffConcurrency, LockedCounterSumsAddsFromManyThreads) {
    LockedCounter counter;
    {
        // The inner scope makes the jthreads join on destruction, so all adds are finished before
        // the total is read.
        std::vector<std::jthread> workers;
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < 1000; ++i) counter.add(3);
            });
        }
    }
    // Adding zero reads the total, because add returns the new sum: 4 threads x 1000 adds x 3 =
    // 12000.
    EXPECT_EQ(counter.add(0), 12000);
}

// --- thumbnails and the per-pair rule -------------------------------------------

TEST(RevisionDiffThumbnail, VideoRangeLumaIsStretchedToFullRange) {
    // The stretch is (in - 16) * 255 / 219, clamped at both ends and cut down rather than rounded:
    // 234 gives 218 * 255 / 219 = 253.8, expected as 253, and 126 gives 128.08, expected as 128.
    const std::vector<std::pair<int, int>> table = {
        {0, 0}, {15, 0}, {16, 0}, {17, 1}, {126, 128}, {234, 253}, {235, 255}, {240, 255}, {255, 255}};
    for (auto [in, out] : table) {
        EXPECT_EQ(videoToFullRangeLuma(static_cast<std::uint8_t>(in)), out) << "luma " << in;
    }
}

TEST(RevisionDiffThumbnail, GridSamplesTheCentresOfThe32By32Cells) {
    // 160 x 90 plane whose bytes tell their column (x / 5) and row band.
    const int w = 160, h = 90;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w * h));
    // Every byte holds its own row number, so a grid cell reads back which row was sampled. The
    // second filling does the same for columns; both 90 and 160 fit in a byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) plane[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(y);
    std::array<std::uint8_t, kDiffGridCells> grid{};
    sampleDiffGrid(plane.data(), w, h, w, grid);
    // Row i samples y = 90/64 + 90*i/32 = 1 + floor(2.8125 i).
    EXPECT_EQ(grid[0], 1);
    EXPECT_EQ(grid[32 * 1], 1 + 2);
    // 90 * 31 / 32 is 87.19, cut to 87, plus the half-cell offset of 1, which gives row 88.
    EXPECT_EQ(grid[32 * 31], 1 + 87);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) plane[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(x);
    sampleDiffGrid(plane.data(), w, h, w, grid);
    EXPECT_EQ(grid[0], 2);        // 160/64 = 2
    EXPECT_EQ(grid[31], 2 + 155);  // 160*31/32 = 155
    // Padding between rows is skipped through bytesPerRow; an empty plane gives zeros.
    sampleDiffGrid(nullptr, 0, 0, 0, grid);
    // The grid still holds the column values of the previous call, so a zero sum proves that the
    // empty plane overwrites every cell instead of leaving the grid alone.
    EXPECT_EQ(std::accumulate(grid.begin(), grid.end(), 0), 0);
}

TEST(RevisionDiffPairRule, MeanDifferenceAndChangedCellBox) {
    // One cell different by 200: tiny mean, no box.
    CompactLumaFrame a = frameFilled(20);
    CompactLumaFrame b = a;
    // Cells are stored row by row, 32 to a row, so this index is row 5, column 7.
    b.luma[5 * 32 + 7] = 220;
    FrameDiffSample s = compareLumaPair(a, b, 3);
    EXPECT_EQ(s.frame, 3);
    // The divisor is 1024 cells x 255 levels = 261120, which scales the mean to 0..1. Here it is
    // about 0.0008, too small to pass the gate for a box, however large the single difference is.
    EXPECT_NEAR(s.meanDiff, 200.0 / 261120.0, 1e-6);
    EXPECT_FALSE(s.hasBox());
    // Without a box the minimums stay at 32, one past the last valid index of 31.
    EXPECT_EQ(s.minC, 32);
    EXPECT_EQ(s.minR, 32);

    // That cell by 100, every other cell by 4: mean about 0.016 and a box of the cell.
    b = frameFilled(24);
    b.luma[5 * 32 + 7] = 120;
    s = compareLumaPair(a, b, 0);
    // The sum is 100 + 1023 * 4 = 4192, a mean of about 0.016. The small differences lift the mean
    // over the gate but do not widen the box, which takes in only cells that reach the per-cell
    // threshold themselves.
    EXPECT_NEAR(s.meanDiff, (100.0 + 1023 * 4) / 261120.0, 1e-6);
    EXPECT_EQ(s.minC, 7);
    EXPECT_EQ(s.maxC, 7);
    EXPECT_EQ(s.minR, 5);
    EXPECT_EQ(s.maxR, 5);
}

TEST(RevisionDiffPairRule, ACellDifferenceOf11IsNeverChangedAnd12Is) {
    for (auto [delta, boxed] : std::vector<std::pair<int, bool>>{{11, false}, {12, true}}) {
        CompactLumaFrame a = frameFilled(50);
        CompactLumaFrame b = a;
        // Rows 10-31 differ by `delta` (mean above 0.012 in both cases).
        for (std::size_t k = 10 * 32; k < kDiffGridCells; ++k) b.luma[k] = static_cast<std::uint8_t>(50 + delta);
        FrameDiffSample s = compareLumaPair(a, b, 0);
        ASSERT_GT(s.meanDiff, 0.012f);
        EXPECT_EQ(s.hasBox(), boxed) << "delta " << delta;
        if (boxed) {
            EXPECT_EQ(s.minR, 10);
            EXPECT_EQ(s.maxR, 31);
            EXPECT_EQ(s.minC, 0);
            EXPECT_EQ(s.maxC, 31);
        }
    }
    // A uniform shift of 4 levels: mean above the gate but no cell reaches 12.
    FrameDiffSample shift = compareLumaPair(frameFilled(100), frameFilled(104), 0);
    EXPECT_NEAR(shift.meanDiff, 4.0 / 255.0, 1e-6);
    EXPECT_FALSE(shift.hasBox());
}

// --- decoding into the channel ---------------------------------------------------------

TEST(RevisionDiffDecode, TimeStampsFallBackToSampleCountOverRate) {
    // The fields of a picture are its time, its luma, an optional grid, and whether the sample
    // carries a picture at all.
    FakeMovieSpec spec;
    spec.pictures = {
        {std::nullopt, 16, std::nullopt, true},  // first sample without time: 0
        {std::nullopt, 16, std::nullopt, false},  // no picture: counted, not sent
        {std::nullopt, 16, std::nullopt, true},  // two samples before it: 2 / fps
        {-0.5, 16, std::nullopt, true},          // negative: 0
        {1.25, 235, std::nullopt, true},
    };
    FakeLibrary library;
    library.add("m", spec);
    auto movie = library.opener()("m");
    AtomicBool cancel;
    BoundedFrameChannel<CompactLumaFrame> channel(96);
    // The rate of 10 is the divisor for missing times: the third sample has index 2, so it gets 2
    // / 10 = 0.2, and the sample without a picture still counts.
    decodeDiffStream(*movie, std::nullopt, 10.0, cancel, channel);
    channel.close();
    auto frames = channel.receiveBatch(64);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_DOUBLE_EQ(frames[0].timeSeconds, 0.0);
    EXPECT_DOUBLE_EQ(frames[1].timeSeconds, 0.2);
    EXPECT_DOUBLE_EQ(frames[2].timeSeconds, 0.0);
    EXPECT_DOUBLE_EQ(frames[3].timeSeconds, 1.25);
    // Luma is stretched on the way into the channel: 235 arrives as 255, and 16 as 0.
    EXPECT_EQ(frames[3].luma[0], 255);
    EXPECT_EQ(frames[0].luma[0], 0);
}

TEST(RevisionDiffDecode, StopsOnRaisedCancelFlagAndOnRefusedItem) {
    FakeLibrary library;
    library.add("m", uniformMovie(50));
    auto movie = library.opener()("m");
    AtomicBool cancel;
    // The flag is raised before decoding starts, so not even the first picture may be sent.
    cancel.setValue(true);
    BoundedFrameChannel<CompactLumaFrame> channel(96);
    decodeDiffStream(*movie, std::nullopt, 25, cancel, channel);
    // Needed before the receive: nothing was sent, and an empty channel that is still open would
    // block.
    channel.close();
    EXPECT_TRUE(channel.receiveBatch(64).empty());

    AtomicBool running;
    BoundedFrameChannel<CompactLumaFrame> closed(4);
    closed.close();
    decodeDiffStream(*movie, std::nullopt, 25, running, closed);  // returns at the first refused item
    EXPECT_TRUE(closed.receiveBatch(64).empty());
}

// --- one chunk -----------------------------------------------------------------------------

TEST(RevisionDiffChunk, IdenticalMoviesGiveOneEmptySamplePerPicture) {
    FakeLibrary library;
    library.add("a", uniformMovie(150));
    library.add("b", uniformMovie(150));
    std::int64_t reported = 0;
    auto samples = compareChunkParallel("a", "b", std::nullopt, 25, [&](std::int64_t n) { reported += n; }, {},
                                        library.opener());
    // One sample per pair even where nothing differs; the progress callback is given counts of new
    // frames, which have to add up to the same 150.
    ASSERT_EQ(samples.size(), 150u);
    EXPECT_EQ(reported, 150);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].frame, static_cast<std::int64_t>(i));
        EXPECT_DOUBLE_EQ(samples[i].time, static_cast<double>(i) / 25);
        EXPECT_EQ(samples[i].meanDiff, 0.0f);
        EXPECT_FALSE(samples[i].hasBox());
    }
    EXPECT_EQ(library.liveReaders.load(), 0);
}

TEST(RevisionDiffChunk, PairsByDecodeOrderAndStopsAtTheShorterMovie) {
    FakeLibrary library;
    library.add("a", uniformMovie(40, 25, 100));
    library.add("b", uniformMovie(300, 50, 110));  // other rate and brightness, far longer
    auto samples = compareChunkParallel("a", "b", std::nullopt, 25, nullptr, {}, library.opener());
    ASSERT_EQ(samples.size(), 40u);
    EXPECT_DOUBLE_EQ(samples[39].time, 39.0 / 25);  // version A's time
    // The brightness values are 10 levels apart, and 10 / 255 is already 0.039, so the bound holds
    // with room to spare.
    EXPECT_GT(samples[0].meanDiff, 0.014f);
    // Swapping the sides shows that the shorter movie sets the length whichever side it is on.
    auto reversed = compareChunkParallel("b", "a", std::nullopt, 25, nullptr, {}, library.opener());
    EXPECT_EQ(reversed.size(), 40u);
    EXPECT_EQ(library.liveReaders.load(), 0);
}

TEST(RevisionDiffChunk, TimeRangeLimitsBothSides) {
    FakeLibrary library;
    library.add("a", uniformMovie(100));
    library.add("b", uniformMovie(100));
    // The second argument is a duration, not an end time: two seconds from 1.0 at 25 fps give the
    // 50 samples expected below, where an end at 2.0 would give 25.
    auto samples = compareChunkParallel("a", "b", RevisionDiffTimeRange::fromSeconds(1.0, 2.0), 25, nullptr, {},
                                        library.opener());
    ASSERT_EQ(samples.size(), 50u);
    // Frame numbers restart at 0 within the chunk, while times stay on the movie's own clock.
    EXPECT_EQ(samples.front().frame, 0);
    EXPECT_DOUBLE_EQ(samples.front().time, 1.0);
}

TEST(RevisionDiffChunk, MissingVideoTrackOnEitherSideIsCode2) {
    FakeLibrary library;
    library.add("video", uniformMovie(10));
    FakeMovieSpec noVideo;
    noVideo.hasVideo = false;
    library.add("audio", noVideo);
    for (auto [a, b] : std::vector<std::pair<std::string, std::string>>{{"audio", "video"}, {"video", "audio"}}) {
        try {
            compareChunkParallel(a, b, std::nullopt, 25, nullptr, {}, library.opener());
            FAIL() << "expected an error for " << a << " vs " << b;
        } catch (const LumivaneError& error) {
            EXPECT_EQ(error.domain(), "Lumivane.Diff");
            EXPECT_EQ(error.code(), 2);
            EXPECT_STREQ(error.what(), "Missing video track.");
        }
    }
}

TEST(RevisionDiffChunk, DecoderFailuresFailTheChunkWithTheFirstError) {
    // Each case plants its failures in one or both movies and names the error text that has to
    // surface.
    struct Case {
        const char* name;
        FakeMovieSpec a;
        FakeMovieSpec b;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        Case c{"B fails to start", uniformMovie(500), uniformMovie(500), "reader did not start"};
        c.b.failToStart = true;
        cases.push_back(c);
    }
    {
        Case c{"A fails to start", uniformMovie(500), uniformMovie(500), "reader did not start"};
        c.a.failToStart = true;
        cases.push_back(c);
    }
    {
        Case c{"B fails part-way", uniformMovie(500), uniformMovie(500), "B broke"};
        // Hundreds of pairs may have been compared by then, yet the chunk has to throw rather than
        // return the samples it has.
        c.b.failAt = 300;
        c.b.failText = "B broke";
        cases.push_back(c);
    }
    {
        Case c{"A fails part-way, B long after", uniformMovie(500), uniformMovie(500), "A broke"};
        c.a.failAt = 10;
        c.a.failText = "A broke";
        c.b.failAt = 499;  // never reached: A's failure ends the chunk first
        c.b.failText = "B broke";
        cases.push_back(c);
    }
    for (auto& c : cases) {
        FakeLibrary library;
        library.add("a", c.a);
        library.add("b", c.b);
        try {
            auto samples = compareChunkParallel("a", "b", std::nullopt, 25, nullptr, {}, library.opener());
            ADD_FAILURE() << c.name << ": got " << samples.size() << " samples instead of an error";
        } catch (const LumivaneError& error) {
            // One side is a std::string, so this compares the text and not the pointers.
            EXPECT_EQ(error.what(), c.expected) << c.name;
        }
        EXPECT_EQ(library.liveReaders.load(), 0) << c.name;
    }
}

TEST(RevisionDiffChunk, StopRequestEndsAtABatchBoundaryWithTheSamplesSoFar) {
    FakeLibrary library;
    library.add("a", uniformMovie(3000));
    library.add("b", uniformMovie(3000));
    std::stop_source stop;
    std::int64_t seen = 0;
    auto samples = compareChunkParallel(
        "a", "b", std::nullopt, 25,
        [&](std::int64_t n) {
            seen += n;
            // Stopping is not an error: the call returns normally. The samples must match the
            // reported total exactly, so no batch may be compared without being reported, nor
            // reported without being kept.
            if (seen >= 100) stop.request_stop();
        },
        stop.get_token(), library.opener());
    EXPECT_EQ(static_cast<std::int64_t>(samples.size()), seen);
    EXPECT_GE(samples.size(), 100u);
    EXPECT_LT(samples.size(), 3000u);
    EXPECT_EQ(library.liveReaders.load(), 0);
}

TEST(RevisionDiffConcurrency, ManyFramesWithChangesComparedInParallelBatches) {
    FakeMovieSpec a = uniformMovie(2000, 25, 100);
    FakeMovieSpec b = uniformMovie(2000, 25, 100);
    for (int i = 500; i < 520; ++i) {
        std::array<std::uint8_t, kDiffGridCells> grid;
        // The background equals the brightness of the uniform movie, so only the planted block can
        // differ.
        grid.fill(100);
        // Rows 26-31 and columns 0-7 are 48 cells. At 100 levels each they give a mean of at least
        // 4800 / 261120 = 0.018, enough to pass the gate for a box.
        for (int r = 26; r < 32; ++r)
            for (int c = 0; c < 8; ++c) grid[static_cast<std::size_t>(r * 32 + c)] = 200;
        b.pictures[static_cast<std::size_t>(i)].grid = grid;
    }
    FakeLibrary library;
    library.add("a", a);
    library.add("b", b);
    LockedCounter counter;
    // Two chunks at once, as the engine runs them.
    auto run = [&](std::optional<RevisionDiffTimeRange> range) {
        // Both chunks call this from separate threads, so the shared total goes through
        // LockedCounter and not a plain integer.
        return compareChunkParallel("a", "b", range, 25, [&](std::int64_t n) { counter.add(n); }, {},
                                    library.opener());
    };
    auto first = std::async(std::launch::async, run, RevisionDiffTimeRange::fromSeconds(0, 40));
    // Starts at 40 s and lasts 40.5 s, slightly beyond the end of the 80-second movie; the chunk
    // still yields just the 1000 frames that exist.
    auto second = std::async(std::launch::async, run, RevisionDiffTimeRange::fromSeconds(40, 40.5));
    auto s0 = first.get();
    auto s1 = second.get();
    ASSERT_EQ(s0.size(), 1000u);
    ASSERT_EQ(s1.size(), 1000u);
    EXPECT_EQ(counter.add(0), 2000);
    for (std::size_t i = 0; i < s0.size(); ++i) {
        const bool changed = i >= 500 && i < 520;
        ASSERT_EQ(s0[i].hasBox(), changed) << i;
        if (changed) {
            EXPECT_EQ(s0[i].minC, 0);
            EXPECT_EQ(s0[i].maxC, 7);
            EXPECT_EQ(s0[i].minR, 26);
            EXPECT_EQ(s0[i].maxR, 31);
        }
    }
}

TEST(RevisionDiffConcurrency, FailureAndEarlyEndLeaveNoDecoderRunning) {
    for (int round = 0; round < 20; ++round) {
        FakeLibrary library;
        FakeMovieSpec a = uniformMovie(400);
        FakeMovieSpec b = uniformMovie(400);
        // Even rounds break B between pictures 50 and 68, odd rounds cut A to 30 pictures.
        // Repeating them varies how far each thread has got when the chunk ends.
        if (round % 2 == 0) b.failAt = 50 + round;
        else a.pictures.resize(30);  // A ends early while B still fills its channel
        library.add("a", a);
        library.add("b", b);
        try {
            auto samples = compareChunkParallel("a", "b", std::nullopt, 25, nullptr, {}, library.opener());
            EXPECT_EQ(samples.size(), 30u);
        } catch (const LumivaneError& error) {
            // Only even rounds may throw. If one returned normally, the check for 30 samples would
            // catch it, since both movies run past picture 30 there.
            EXPECT_EQ(round % 2, 0);
        }
        EXPECT_EQ(library.liveReaders.load(), 0);
    }
}
