// The interleaving loop of the loudness fix, driven by a scripted fake of the media side.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "LumivaneKit/audio/RemuxPump.h"
#include "LumivaneKit/model/Errors.h"

namespace lumivane {
namespace {

using namespace std::chrono_literals;

/// Video samples every 1/24 s; audio lanes deliver 0.1 s buffers of mono silence-ish
/// samples. Every append is recorded in one log, in the order the writer saw them.
class FakeIO : public RemuxPumpIO {
public:
    // A lane is both script and record: the test fills in the first fields, and the pump's calls
    // fill in the rest. rejectAt and failAt are compared with delivered, which starts at 0, so
    // their default of -1 matches nothing.
    struct Lane {
        int buffers = 0;                    // how many 0.1 s buffers it yields
        // Buffer n is stamped firstPts + n * 0.1 s, so 1.5 puts the third buffer at 1.7 s. Without
        // a value the buffers carry no timestamp at all.
        std::optional<double> firstPts = 0.0;
        bool ready = true;
        int rejectAt = -1;                  // deliver an empty buffer at this index
        int failAt = -1;                    // throw a read error at this index
        int delivered = 0;
        bool finished = false;
        std::vector<ProcessedAudioBuffer> appended;
    };

    int videoFrames = 0;
    bool videoIsReady = true;
    int videoDelivered = 0;
    bool videoFinished = false;
    std::vector<double> videoAppended;
    std::vector<Lane> lanes;
    std::vector<std::string> log;  // "v" or "a<lane>"
    bool writing = true;
    std::optional<std::string> error;
    bool refuseVideo = false, refuseAudio = false;
    int cancelCalls = 0;
    // Fake time moves only in idleSleep, so a timeout measured with now() depends on the number of
    // sleeps and not on how fast the test machine is.
    std::chrono::steady_clock::time_point clock{};
    int sleeps = 0;
    // Runs inside idleSleep after the counter and the clock have moved but before the stop token
    // is checked, so a stop requested here ends that same sleep.
    std::function<void()> onSleep;
    // Gets the number of samples already delivered, before the end-of-stream check. A hook that
    // acts at 3 therefore runs ahead of the fourth sample, which is still handed out.
    std::function<void(int)> onVideoCopy;

    bool writerIsWriting() override { return writing; }
    std::optional<std::string> writerError() override { return error; }
    // Counts the calls instead of just setting a flag, so tests can demand exactly one cancel per
    // failure and none on success.
    void cancelPending() override {
        ++cancelCalls;
        writing = false;
    }

    bool videoReady() override { return videoIsReady; }
    std::optional<RemuxVideoSample> copyNextVideoSample() override {
        if (onVideoCopy) onVideoCopy(videoDelivered);
        if (videoDelivered >= videoFrames) return std::nullopt;
        RemuxVideoSample s;
        s.presentationSeconds = videoDelivered / 24.0;
        ++videoDelivered;
        return s;
    }
    // A refused append leaves no trace in videoAppended or log; both hold accepted samples only,
    // and so stay in step for the replay. The -99 would make a sample without a timestamp stand
    // out.
    bool appendVideoSample(const RemuxVideoSample& s) override {
        if (refuseVideo) return false;
        videoAppended.push_back(s.presentationSeconds.value_or(-99));
        log.push_back("v");
        return true;
    }
    void finishVideo() override { videoFinished = true; }

    bool audioReady(std::size_t lane) override { return lanes[lane].ready; }
    // The read error is tested before the end of the lane, and delivered does not advance when it
    // throws. The buffer at rejectAt keeps its timestamp and its place in the count, but has no
    // samples; the others hold 4800, which is 0.1 s of mono at 48 kHz.
    std::optional<DecodedAudioBuffer> copyNextAudioBuffer(std::size_t index) override {
        Lane& lane = lanes[index];
        if (lane.delivered == lane.failAt) throw LumivaneError("Lumivane.Media", 1, "Reading the audio failed: I/O error");
        if (lane.delivered >= lane.buffers) return std::nullopt;
        DecodedAudioBuffer b;
        b.samples.assign(lane.delivered == lane.rejectAt ? 0 : 4800, 0.01f);
        if (lane.firstPts) b.presentationSeconds = *lane.firstPts + lane.delivered * 0.1;
        ++lane.delivered;
        return b;
    }
    bool appendAudioBuffer(std::size_t lane, const ProcessedAudioBuffer& buffer) override {
        if (refuseAudio) return false;
        lanes[lane].appended.push_back(buffer);
        log.push_back("a" + std::to_string(lane));
        return true;
    }
    void finishAudio(std::size_t lane) override { lanes[lane].finished = true; }

    std::chrono::steady_clock::time_point now() override { return clock; }
    // Stands in for a real wait: each call is worth 2 ms of fake time. A requested stop leaves as
    // CancellationError, so the pump has to clean up when the exception passes through it.
    void idleSleep(std::stop_token stop) override {
        ++sleeps;
        clock += 2ms;
        if (onSleep) onSleep();
        if (stop.stop_requested()) throw CancellationError();
    }
};

std::vector<AudioLane> monoLanes(std::size_t count) {
    return std::vector<AudioLane>(count, AudioLane::make(1, 48000));
}

// Passes only for a LumivaneError of the audio fix domain with this code. The rfind call from
// position 0 is a prefix test, so callers can leave out the variable end of a message.
void expectAudioFixError(const std::function<void()>& run, int code, const std::string& messageStart) {
    try {
        run();
        FAIL() << "no error";
    } catch (const CancellationError&) {
        FAIL() << "cancelled";
    } catch (const LumivaneError& e) {
        EXPECT_EQ(e.domain(), "Lumivane.AudioFix");
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(std::string(e.what()).rfind(messageStart, 0), 0u) << e.what();
    }
}

TEST(RemuxPump, InterleavesWithinAQuarterSecondAndFinishesEverything) {
    FakeIO io;
    io.videoFrames = 48;  // 2 s
    io.lanes.resize(2);
    io.lanes[0].buffers = 20;
    io.lanes[1].buffers = 20;
    auto lanes = monoLanes(2);
    int fixed = 0;
    runRemuxPump(io, lanes, {}, fixed, {});

    // First pass: one video sample, then one buffer from every lane.
    ASSERT_GE(io.log.size(), 3u);
    EXPECT_EQ(io.log[0], "v");
    EXPECT_EQ(io.log[1], "a0");
    EXPECT_EQ(io.log[2], "a1");
    EXPECT_TRUE(io.videoFinished);
    EXPECT_TRUE(io.lanes[0].finished && io.lanes[1].finished);
    EXPECT_TRUE(lanes[0].done && lanes[1].done);
    EXPECT_EQ(io.videoAppended.size(), 48u);
    EXPECT_EQ(io.lanes[0].appended.size(), 20u);
    EXPECT_EQ(io.cancelCalls, 0);

    // Replaying the log: every move happened while its side was within the window.
    double video = -1, audio[2] = {-1, -1};
    std::size_t vi = 0, ai[2] = {0, 0};
    for (const auto& entry : io.log) {
        if (entry == "v") {
            // Video is held to the lane that is furthest behind, while each lane is held to video
            // alone. With lanes at 0.3 and 0.2 s, video may be pushed while it stands at 0.45 s or
            // less.
            EXPECT_LE(video, std::min(audio[0], audio[1]) + 0.25 + 1e-9);
            video = io.videoAppended[vi++];
        } else {
            // Reads one digit after the "a", which is enough for the two lanes used here.
            const int l = entry[1] - '0';
            EXPECT_LE(audio[l], video + 0.25 + 1e-9);
            const auto& b = io.lanes[l].appended[ai[l]++];
            // A lane's position is the end of its last buffer, not the start: the first one, at
            // frame 0 with 4800 frames, moves it to 0.1 s. Video above counts by the sample's
            // start.
            audio[l] = static_cast<double>(b.presentationFrame + b.frameCount) / 48000.0;
        }
    }
    // Buffers are stamped gap-free on the lane's own clock.
    for (std::size_t i = 0; i < io.lanes[1].appended.size(); ++i) {
        EXPECT_EQ(io.lanes[1].appended[i].presentationFrame, static_cast<int64_t>(i) * 4800);
    }
}

// Once one side has ended, it must no longer hold back the other. If the finished lane at 0.5 s
// still counted, video would have to stop near 0.75 s instead of reaching its 240th sample. Zero
// sleeps shows that the pump did not idle its way through either.
TEST(RemuxPump, ShortAudioLetsVideoRunAloneAndLongAudioRunsAfterVideo) {
    {
        FakeIO io;
        io.videoFrames = 240;  // 10 s of video, 0.5 s of audio
        io.lanes.resize(1);
        io.lanes[0].buffers = 5;
        auto lanes = monoLanes(1);
        int fixed = 0;
        runRemuxPump(io, lanes, {}, fixed, {});
        EXPECT_EQ(io.videoAppended.size(), 240u);
        EXPECT_EQ(io.sleeps, 0);
    }
    {
        FakeIO io;
        io.videoFrames = 12;  // 0.5 s of video, 5 s of audio
        io.lanes.resize(1);
        io.lanes[0].buffers = 50;
        auto lanes = monoLanes(1);
        int fixed = 0;
        runRemuxPump(io, lanes, {}, fixed, {});
        EXPECT_EQ(io.lanes[0].appended.size(), 50u);
        EXPECT_EQ(io.sleeps, 0);
    }
}

TEST(RemuxPump, AudioThatStartsLateKeepsItsOffset) {
    FakeIO io;
    io.videoFrames = 72;
    io.lanes.resize(1);
    io.lanes[0].buffers = 10;
    io.lanes[0].firstPts = 1.5;
    auto lanes = monoLanes(1);
    int fixed = 0;
    runRemuxPump(io, lanes, {}, fixed, {});
    ASSERT_EQ(io.lanes[0].appended.size(), 10u);
    // The offset survives as frames on the lane's clock: 1.5 s * 48000 = 72000. A lane restarted
    // at zero would play the audio 1.5 s early.
    EXPECT_EQ(io.lanes[0].appended[0].presentationFrame, 72000);
    EXPECT_EQ(io.lanes[0].appended[9].presentationFrame, 72000 + 9 * 4800);
    // lastPTS is the end of the last buffer: it starts at 1.5 + 0.9 = 2.4 s and lasts 0.1 s.
    EXPECT_NEAR(lanes[0].lastPTS, 2.5, 1e-9);
}

TEST(RemuxPump, NothingReadyStallsAfterTwentySecondsWithTheStateInTheMessage) {
    FakeIO io;
    io.videoFrames = 100;
    io.lanes.resize(1);
    io.lanes[0].buffers = 100;
    // Both sides go unready while the fourth sample is being copied. That sample still arrives, at
    // 3/24 = 0.125 s, which the message shows as 0.12. The expected text stops at "pts=", leaving
    // the audio position open.
    io.onVideoCopy = [&](int delivered) {
        if (delivered == 3) io.videoIsReady = false, io.lanes[0].ready = false;
    };
    auto lanes = monoLanes(1);
    int fixed = 0;
    expectAudioFixError([&] { runRemuxPump(io, lanes, {}, fixed, {}); }, 9,
                        "Remux writer stalled (videoDone=false ready=false vPTS=0.12; a1 done=false ready=false pts=");
    EXPECT_EQ(io.cancelCalls, 1);
    // 20 s / 2 ms is 10000 sleeps; the bound leaves room for one fewer.
    EXPECT_GE(io.sleeps, 9999);  // 20 s of 2 ms sleeps on the fake clock
}

TEST(RemuxPump, PacingNeverDeadlocksWhenOneSideIsNotReady) {
    // Audio input never ready for a while: video runs ahead past the window by single
    // unpaced pushes instead of stalling.
    FakeIO io;
    io.videoFrames = 48;
    io.lanes.resize(1);
    io.lanes[0].buffers = 20;
    io.lanes[0].ready = false;
    // The lane wakes up while sample 40 is copied, at 40/24 = 1.67 s, far outside the
    // quarter-second window. The pump then still has to deliver all 20 late buffers.
    io.onVideoCopy = [&](int delivered) {
        if (delivered == 40) io.lanes[0].ready = true;
    };
    auto lanes = monoLanes(1);
    int fixed = 0;
    runRemuxPump(io, lanes, {}, fixed, {});
    EXPECT_EQ(io.videoAppended.size(), 48u);
    EXPECT_EQ(io.lanes[0].appended.size(), 20u);
    EXPECT_EQ(io.sleeps, 0);
}

TEST(RemuxPump, FailuresCancelTheWriterAndCarryTheirCodes) {
    struct Case {
        const char* what;
        std::function<void(FakeIO&)> arrange;
        int code;
        std::string message;
    };
    // The source failure shows a translation: the fake throws code 1 in the media domain, and the
    // helper expects code 3 in the audio fix domain with the text unchanged. Lane 0 is "track 1"
    // in messages. A writer error replaces the general "stopped unexpectedly" text but keeps code
    // 6.
    const std::vector<Case> cases = {
        {"writer stopped", [](FakeIO& io) { io.writing = false; }, 6, "Remux writer stopped unexpectedly."},
        {"writer stopped with its own error",
         [](FakeIO& io) { io.writing = false, io.error = "No space left on device"; }, 6, "No space left on device"},
        {"video append refused", [](FakeIO& io) { io.refuseVideo = true; }, 7, "Video passthrough append failed."},
        {"audio append refused", [](FakeIO& io) { io.refuseAudio = true; }, 8, "Audio write append failed."},
        {"a buffer the processing rejects", [](FakeIO& io) { io.lanes[0].rejectAt = 2; }, 8,
         "Audio track 1 (1 channels) delivered a buffer that could not be processed"},
        {"a source failing part-way", [](FakeIO& io) { io.lanes[0].failAt = 3; }, 3,
         "Reading the audio failed: I/O error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIO io;
        io.videoFrames = 48;
        io.lanes.resize(1);
        io.lanes[0].buffers = 20;
        // Must follow the resize, since some of the cases change lanes[0].
        c.arrange(io);
        auto lanes = monoLanes(1);
        int fixed = 0;
        expectAudioFixError([&] { runRemuxPump(io, lanes, {}, fixed, {}); }, c.code, c.message);
        // One cancel is expected in every case, including those where the writer had already
        // stopped by itself.
        EXPECT_EQ(io.cancelCalls, 1);
    }
}

TEST(RemuxPump, CancellationBetweenPassesOrDuringTheSleepCancelsTheWriter) {
    {
        std::stop_source stop;
        FakeIO io;
        io.videoFrames = 48;
        io.lanes.resize(1);
        io.lanes[0].buffers = 20;
        // The stop arrives in the middle of a copy, and the fake still returns that sample.
        // Nothing sleeps here to notice the token, so the pump has to check it itself before the
        // 48 samples run out.
        io.onVideoCopy = [&](int delivered) {
            if (delivered == 5) stop.request_stop();
        };
        auto lanes = monoLanes(1);
        int fixed = 0;
        EXPECT_THROW(runRemuxPump(io, lanes, {}, fixed, stop.get_token()), CancellationError);
        EXPECT_EQ(io.cancelCalls, 1);
        EXPECT_LT(io.videoAppended.size(), 48u);
    }
    {
        std::stop_source stop;
        FakeIO io;
        io.videoFrames = 48;
        io.videoIsReady = false;
        io.lanes.resize(1);
        io.lanes[0].buffers = 20;
        io.lanes[0].ready = false;
        // Neither side is ever ready, so the pump can only sleep. The stop made in the tenth sleep
        // throws from that same call, hence exactly 10.
        io.onSleep = [&] {
            if (io.sleeps == 10) stop.request_stop();
        };
        auto lanes = monoLanes(1);
        int fixed = 0;
        EXPECT_THROW(runRemuxPump(io, lanes, {}, fixed, stop.get_token()), CancellationError);
        EXPECT_EQ(io.cancelCalls, 1);
        EXPECT_EQ(io.sleeps, 10);
    }
}

// Calls the formatter directly, without a pump. Readiness comes as a separate list in lane order,
// lanes are numbered from 1, and times are cut to two decimals: 12.6049 becomes 12.60.
TEST(RemuxPump, StallMessageListsEveryLane) {
    std::vector<AudioLane> lanes = monoLanes(2);
    lanes[0].done = true;
    lanes[0].lastPTS = 3.0;
    lanes[1].lastPTS = 12.6049;
    EXPECT_EQ(remuxStallMessage(false, true, 12.48, lanes, {false, true}),
              "Remux writer stalled (videoDone=false ready=true vPTS=12.48; a1 done=true ready=false pts=3.00; "
              "a2 done=false ready=true pts=12.60).");
}

}  // namespace
}  // namespace lumivane
