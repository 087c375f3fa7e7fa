/*
 * Checks the audio decoder on small movies generated by ffmpeg: track lookup, sample conversion,
 * seeking, a delayed track, a lower output rate and the errors for absent audio. Samples arrive as
 * interleaved floats, so expected sizes are frames times channels. The seek tests decode a track
 * from start to end first and use that as the reference for what a seek must return.
 */
#include "LumivaneKit/platform/ffmpeg/AudioTrackDecoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <filesystem>
#include <vector>

#include "LumivaneKit/model/Errors.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using ffmpeg::AudioTrackDecoder;
using test::ffmpegFixture;

// Two tracks: a 16-bit stereo 440 Hz tone, and a 5.1 float track of 1 kHz that starts 0.5 s
// into the movie (an edit list), each 2 s long.
fs::path twoTracks() {
    // The right channel is the left one negated, which the sign test relies on; the pan copies the
    // other tone into all six channels. An -itsoffset applies to the input that follows it, so the
    // first track is not delayed.
    return ffmpegFixture("atd_two_tracks_v1.mov",
                         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-itsoffset", "0.5",
                          "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2", "-filter_complex",
                          "[0:a]aeval=val(0)|-val(0):channel_layout=stereo[a];[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[b]",
                          "-map", "[a]", "-map", "[b]", "-c:a:0", "pcm_s16le", "-c:a:1", "pcm_f32le"});
}

std::vector<float> readAll(AudioTrackDecoder& decoder) {
    std::vector<float> out;
    // read() appends to `out`, so the loop needs no body; a result of zero or less ends it.
    while (decoder.read(out, 1000) > 0) {
    }
    return out;
}

TEST(AudioTrackDecoder, FindsEachTrackWithItsOwnChannels) {
    const fs::path movie = twoTracks();
    EXPECT_EQ(AudioTrackDecoder::countTracks(movie), 2);
    AudioTrackDecoder stereo(movie, 0, 48000);
    EXPECT_EQ(stereo.channels(), 2);
    EXPECT_EQ(stereo.channelIds(), (std::vector<int>{AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT}));
    AudioTrackDecoder surround(movie, 1, 48000);
    EXPECT_EQ(surround.channels(), 6);
    // FFmpeg's 5.1 order is left, right, centre, low frequency, so index 3 tells a true 5.1 layout
    // from six unnamed channels.
    EXPECT_EQ(surround.channelIds()[3], AV_CHAN_LOW_FREQUENCY);
    // Track indices start at 0, so 2 is the first one past the end.
    EXPECT_THROW(AudioTrackDecoder(movie, 2, 48000), LumivaneError);
}

TEST(AudioTrackDecoder, SixteenBitSamplesComeOutAsFloatWithTheirSignsKept) {
    AudioTrackDecoder stereo(twoTracks(), 0, 48000);
    const std::vector<float> all = readAll(stereo);
    ASSERT_EQ(all.size(), 2u * 96000u);
    float peak = 0;
    for (std::size_t i = 0; i < all.size(); i += 2) {
        // Exact comparison works because 16-bit values fit a float without rounding.
        ASSERT_EQ(all[i], -all[i + 1]) << "frame " << i / 2;
        peak = std::max(peak, std::abs(all[i]));
    }
    // ffmpeg's sine source has an amplitude of one eighth; a wrong scale for 16-bit samples would
    // miss this value.
    EXPECT_NEAR(peak, 0.125, 0.001);
}

struct SeekCase {
    int track;
    double seconds;
};

class AudioTrackSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(AudioTrackSeek, StartsAtTheTargetsSampleOfTheTimeline) {
    const SeekCase c = GetParam();
    const fs::path movie = twoTracks();
    AudioTrackDecoder whole(movie, c.track, 48000);
    const std::vector<float> reference = readAll(whole);
    const auto channels = static_cast<std::size_t>(whole.channels());

    AudioTrackDecoder decoder(movie, c.track, 48000);
    readAll(decoder);  // seek back from the end
    decoder.seek(c.seconds);
    std::vector<float> got;
    // Collects at least 4800 frames (0.1 s) unless the track ends first. The request size differs
    // from readAll's, so the result must not depend on how reads are cut up.
    while (got.size() < 4800 * channels && decoder.read(got, 700) > 0) {
    }
    // The target is rounded to the nearest frame before scaling to channels: 1.2345678 s is
    // 59259.25 frames, so stereo starts at index 118518. Rounding after scaling could land in the
    // middle of a frame.
    const auto first = static_cast<std::size_t>(std::llround(c.seconds * 48000)) * channels;
    ASSERT_LE(first + got.size(), reference.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], reference[first + i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(AudioTrackDecoder, AudioTrackSeek,
                         ::testing::Values(SeekCase{0, 0.0}, SeekCase{0, 0.73125}, SeekCase{0, 1.2345678},
                                           SeekCase{0, 1.9}, SeekCase{1, 0.25}, SeekCase{1, 1.7}));

TEST(AudioTrackDecoder, ATrackThatStartsLaterIsPrecededBySilence) {
    AudioTrackDecoder late(twoTracks(), 1, 48000);
    const std::vector<float> all = readAll(late);
    ASSERT_EQ(all.size(), 6u * 48000u * 5 / 2);  // 0.5 s of silence, then 2 s of tone
    for (std::size_t i = 0; i < 6u * 24000u; ++i) ASSERT_EQ(all[i], 0.0f) << "sample " << i;
    // Looks ten frames into the tone because a sine starts at zero.
    EXPECT_NE(all[6u * 24000u + 6u * 10u], 0.0f);
}

TEST(AudioTrackDecoder, AHalvedOutputRateGivesHalfTheSamplesFromTheSeek) {
    AudioTrackDecoder decoder(twoTracks(), 0, 48000);
    decoder.seek(1.0, 24000);
    EXPECT_EQ(decoder.outputRate(), 24000);
    const std::vector<float> rest = readAll(decoder);
    // One second remains after the seek, so 24000 stereo frames are due; the 48 frames (2 ms) of
    // tolerance leave room for the resampler at the ends.
    EXPECT_NEAR(static_cast<double>(rest.size()) / 2, 24000.0, 48.0);
}

TEST(AudioTrackDecoder, AFileWithoutAudioHasNoTracks) {
    const fs::path silent = ffmpegFixture("atd_video_only_v1.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=5:duration=0.4",
                                                                    "-c:v", "libx264", "-preset", "ultrafast"});
    EXPECT_EQ(AudioTrackDecoder::countTracks(silent), 0);
    EXPECT_THROW(AudioTrackDecoder(silent, 0, 48000), LumivaneError);
    // A missing file is an error, unlike a readable file without audio, which counts as 0 tracks.
    EXPECT_THROW(AudioTrackDecoder::countTracks(silent.parent_path() / "missing.mov"), LumivaneError);
}

}  // namespace
}  // namespace lumivane
