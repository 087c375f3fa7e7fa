// The mono fold-down stage over buffer lists, and the pull path that feeds it.

#include "LumivaneKit/state/MonoFoldDown.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "LumivaneKit/state/AuditionAudioMixer.h"

namespace lumivane {
namespace {

// One row of the table: the format flags, the buffer layout, and the samples before and after the
// stage.
struct FoldCase {
    std::string name;
    bool mono;
    int bits;
    bool isFloat;
    bool interleaved;  // one buffer holding all channels; else one buffer per channel
    // Indexed by channel, then frame, in both layouts; the test packs the samples itself for
    // interleaved rows. Every channel must be as long as the first, which sets the frame count.
    std::vector<std::vector<float>> channels;
    std::vector<std::vector<float>> expected;
};

std::vector<FoldCase> foldCases() {
    const std::vector<float> left{0.5f, -0.25f, 1.0f, 0.0f};
    const std::vector<float> right{0.1f, 0.25f, -1.0f, 0.3f};
    // Half the sum of left and right, frame by frame: (0.5 + 0.1) / 2 = 0.3, (-0.25 + 0.25) / 2 =
    // 0, (1 - 1) / 2 = 0, (0 + 0.3) / 2 = 0.15.
    const std::vector<float> mid{0.3f, 0.0f, 0.0f, 0.15f};
    // The left channel negated, so folding the two cancels to silence.
    const std::vector<float> inverted{-0.5f, 0.25f, -1.0f, -0.0f};
    const std::vector<float> silence{0.0f, 0.0f, 0.0f, 0.0f};
    const std::vector<float> c{0.9f, 0.8f, 0.7f, 0.6f}, lfe{-0.9f, 0.1f, 0.2f, 0.3f};
    const std::vector<float> ls{0.01f, 0.02f, 0.03f, 0.04f}, rs{-0.01f, -0.02f, -0.03f, -0.04f};
    // A folded row expects the same mid signal in both channels. The integer rows still carry
    // float samples: only the flags given to the prepare step differ, which is enough because the
    // data must come back unchanged.
    return {
        {"planarStereo", true, 32, true, false, {left, right}, {mid, mid}},
        {"planarStereoPhaseInverted", true, 32, true, false, {left, inverted}, {silence, silence}},
        {"interleavedStereo", true, 32, true, true, {left, right}, {mid, mid}},
        {"interleavedPhaseInverted", true, 32, true, true, {left, inverted}, {silence, silence}},
        {"planarFivePointOneFoldsTheFirstTwoOnly", true, 32, true, false, {left, right, c, lfe, ls, rs},
         {mid, mid, c, lfe, ls, rs}},
        {"interleavedFivePointOneUnchanged", true, 32, true, true, {left, right, c, lfe, ls, rs},
         {left, right, c, lfe, ls, rs}},
        {"monoUnchanged", true, 32, true, false, {left}, {left}},
        {"sixteenBitUnchanged", true, 16, false, false, {left, right}, {left, right}},
        {"integer32Unchanged", true, 32, false, false, {left, right}, {left, right}},
        {"monoOffUnchanged", false, 32, true, false, {left, right}, {left, right}},
    };
}

class FoldDown : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldDown, ActsOnlyOnFloatStereoWhenSwitchedOn) {
    const FoldCase& c = GetParam();
    MonoFoldDownState state;
    state.isMono = c.mono;
    // The format is settled here, before any samples are processed; the process call receives
    // buffers and a frame count but no sample format.
    prepareMonoFoldDown(state, c.bits, c.isFloat);
    const std::size_t frames = c.channels[0].size();
    const int count = static_cast<int>(c.channels.size());

    // The stage works in place, so it gets copies and the shared test parameter stays as it was.
    std::vector<std::vector<float>> planes = c.channels;
    std::vector<float> packed(frames * c.channels.size());
    std::vector<AudioBufferView> views;
    if (c.interleaved) {
        // Frame i of channel ch lands at i * count + ch: in stereo, the right sample of frame 2 is
        // at 2 * 2 + 1 = 5.
        for (std::size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < count; ++ch) packed[i * count + ch] = c.channels[ch][i];
        views.push_back({count, packed.data()});
    } else {
        // The views point into the planes' own storage, so the planes must not be resized or moved
        // before the results are read.
        for (auto& plane : planes) views.push_back({1, plane.data()});
    }
    processMonoFoldDown(state, {views.data(), static_cast<int>(views.size())}, static_cast<std::ptrdiff_t>(frames));

    for (int ch = 0; ch < count; ++ch) {
        for (std::size_t i = 0; i < frames; ++i) {
            const float got = c.interleaved ? packed[i * count + ch] : planes[ch][i];
            // The float comparison allows for rounding in the halved sum and treats -0 and 0 as
            // equal.
            EXPECT_FLOAT_EQ(got, c.expected[ch][i]) << "channel " << ch << " frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MonoFoldDown, FoldDown, ::testing::ValuesIn(foldCases()),
                         [](const auto& info) { return info.param.name; });

TEST(MonoFoldDown, NothingHappensForAnEmptyPullOrAMissingSecondBuffer) {
    MonoFoldDownState state;
    state.isMono = true;
    std::vector<float> left{0.5f, 0.5f};
    // Two one-channel views, laid out as planar stereo, the second without memory. The first call
    // below offers two frames with that null pointer, the second offers one view and no frames;
    // the left samples must survive both.
    AudioBufferView views[2] = {{1, left.data()}, {1, nullptr}};
    processMonoFoldDown(state, {views, 2}, 2);
    processMonoFoldDown(state, {views, 1}, 0);
    EXPECT_EQ(left, (std::vector<float>{0.5f, 0.5f}));
}

// ---- the pull path ------------------------------------------------------------------------

std::vector<float> stereoRamp(std::size_t frames, float start) {
    std::vector<float> out;
    // The right sample is the left one negated, so a mono fold gives zero, while unfolded output
    // tells which frame it came from: two frames from 1 give 1, -1, 2, -2.
    for (std::size_t i = 0; i < frames; ++i) {
        out.push_back(start + static_cast<float>(i));
        out.push_back(-(start + static_cast<float>(i)));
    }
    return out;
}

TEST(AuditionPullPath, FoldsTheFirstTrackAloneThenSumsEveryTrack) {
    MonoFoldDownState fold;
    AuditionAudioMixer mixer(fold, 48000);
    const std::vector<AudioPlaybackSession::Track> tracks = {
        {2, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT}},
        {2, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT}},
    };
    auto session = std::make_unique<AudioPlaybackSession>(1, tracks, 64, 16);
    const std::vector<float> phaseInverted = stereoRamp(40, 1.0f);
    // Left and right differ so that a fold of this track would show: both sides would become 0.375
    // instead of 0.25 and 0.5.
    const std::vector<float> second = {0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f};
    session->ring(0).write(phaseInverted.data(), 40);
    session->ring(1).write(second.data(), 4);
    // The second track ends after four frames, while the first has all 40.
    session->ring(1).markFinished();
    session->arm();
    // Taken before the move hands the session to the mixer; it may be used only while the mixer
    // keeps the session alive.
    AudioPlaybackSession* raw = session.get();
    mixer.install(std::move(session));

    // Switched on after the mixer was built and the session installed, yet the next pull must obey
    // it: the mixer works from this shared state.
    fold.isMono = true;
    std::vector<float> out(2 * 40);
    mixer.pull(out.data(), 40);  // several pieces of 16 frames
    // The first track folds to zero throughout, so what remains is the second track unchanged in
    // frames 0 to 3 and silence after that.
    for (std::size_t i = 0; i < 40; ++i) {
        const float expectedL = i < 4 ? 0.25f : 0.0f, expectedR = i < 4 ? 0.5f : 0.0f;
        ASSERT_FLOAT_EQ(out[2 * i], expectedL) << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], expectedR) << i;
    }
    // The session was armed before the first pull, so it starts at the mixer's frame 0.
    EXPECT_EQ(mixer.startFrameOf(raw->id()), 0);
    EXPECT_EQ(mixer.pulledFrames(), 40);
}

TEST(AuditionPullPath, LateSoundIsSilenceAndWhatArrivesLateIsDroppedToStayOnTime) {
    MonoFoldDownState fold;
    AuditionAudioMixer mixer(fold, 48000);
    auto session = std::make_unique<AudioPlaybackSession>(
        7, std::vector<AudioPlaybackSession::Track>{{2, {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT}}}, 64, 16);
    AudioPlaybackSession* raw = session.get();
    const std::vector<float> first = stereoRamp(10, 0.0f);
    // These frames carry the values 0 to 9 on the left and wait in the ring until the session is
    // armed.
    raw->ring(0).write(first.data(), 10);

    std::vector<float> out(2 * 10);
    mixer.pull(out.data(), 10);  // not armed yet: silence, and the session has not started
    EXPECT_EQ(out, std::vector<float>(20, 0.0f));
    mixer.install(std::move(session));
    mixer.pull(out.data(), 10);
    // -1 stands for a session that has not started, although it is installed and has sound ready.
    EXPECT_EQ(mixer.startFrameOf(7), -1);
    raw->arm();

    mixer.pull(out.data(), 10);  // frames 0..9 on time
    // The two silent pulls of 10 frames counted on the mixer's clock, so the session starts at 20.
    EXPECT_EQ(mixer.startFrameOf(7), 20);
    EXPECT_EQ(out[2 * 9], 9.0f);
    mixer.pull(out.data(), 10);  // frames 10..19 are late: silence
    EXPECT_EQ(out, std::vector<float>(20, 0.0f));
    const std::vector<float> late = stereoRamp(20, 10.0f);
    // The late pull moved the session on to its frame 20 although nothing was there to play. Of
    // the 20 frames written now, the first ten are overdue and dropped, so the next output begins
    // with the value 20.
    raw->ring(0).write(late.data(), 20);  // frames 10..29 arrive
    mixer.pull(out.data(), 10);
    EXPECT_EQ(out[0], 20.0f) << "frames 10..19 were due while missing and are skipped";
    EXPECT_EQ(out[1], -20.0f);
}

}  // namespace
}  // namespace lumivane
