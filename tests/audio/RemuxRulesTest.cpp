// The fixed rules of the loudness fix: output name and container, gain and ceiling per
// preset, per-track format and channel layout, colour-tag carry-over.

#include <gtest/gtest.h>

#include <cmath>

#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/platform/ffmpeg/RemuxReader.h"

namespace lumivane {
namespace {

namespace fix = AudioRemuxNormalizer;

// The extension is matched without regard to case: .m4v and .mp4 become .mp4, and everything else,
// even no extension, becomes .mov. Existing suffixes are removed wherever they stand before one is
// added, so A_AudioFixed_B_AudioFixed gives A_B_AudioFixed. Only the last extension goes, which
// keeps the ".final" in Spot.final.qt.
TEST(RemuxRules, OutputNameAndContainer) {
    struct Case {
        const char* source;
        const char* output;
        bool mpeg4;
    };
    const Case cases[] = {
        {"/m/Spot.MOV", "/m/Spot_AudioFixed.mov", false},
        {"/m/Spot.m4v", "/m/Spot_AudioFixed.mp4", true},
        {"/m/Spot.MP4", "/m/Spot_AudioFixed.mp4", true},
        {"/m/Spot_AudioFixed.m4v", "/m/Spot_AudioFixed.mp4", true},
        {"/m/A_AudioFixed_B_AudioFixed.mov", "/m/A_B_AudioFixed.mov", false},
        {"/m/Spot.mxf", "/m/Spot_AudioFixed.mov", false},
        {"/m/Spot.final.qt", "/m/Spot.final_AudioFixed.mov", false},
        {"/m/Spot", "/m/Spot_AudioFixed.mov", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fix::outputLocation(c.source), std::filesystem::path(c.output)) << c.source;
        EXPECT_EQ(fix::writesMPEG4(c.source), c.mpeg4) << c.source;
    }
}

// A source whose name is as long as the file system takes: the copy's name is shortened to
// fit, keeps its suffix and extension, and fixing the copy again names the copy itself (which
// is then refused rather than doubled).
TEST(RemuxRules, OutputNameOfALongSourceFitsTheFileSystem) {
    // Each character takes three bytes in UTF-8, so 83 of them plus "aa.mov" come to exactly 255
    // bytes. Adding the 11 bytes of "_AudioFixed" would give 266, so the stem has to give way. The
    // limit is checked in bytes, not characters.
    std::string stem;
    for (int i = 0; i < 83; ++i) stem += "\u65E5";  // 249 bytes
    for (const std::string& source : {"/m/" + stem + "aa.mov", "/m/" + stem + "ab.m4v"}) {
        SCOPED_TRACE(source);
        const std::filesystem::path output = fix::outputLocation(source);
        const std::string name = output.filename().string();
        EXPECT_EQ(output.parent_path(), std::filesystem::path("/m"));
        EXPECT_LE(name.size(), 255u);
        const std::string ending = fix::writesMPEG4(source) ? "_AudioFixed.mp4" : "_AudioFixed.mov";
        // Both endings are 15 bytes long, which leaves at most 240 for the shortened stem.
        EXPECT_EQ(name.substr(name.size() - ending.size()), ending);
        EXPECT_EQ(fix::outputLocation(output), output);
    }
}

// The factor is the ceiling in dB turned into an amplitude: 10^(-1.2/20) = 0.87096 and
// 10^(-2.2/20) = 0.77625. A change to a preset's ceiling has to update both columns.
TEST(RemuxRules, GainAndCeilingPerPreset) {
    struct Ceiling {
        DeliveryPreset preset;
        double dBTP;
        float factor;
    };
    for (const Ceiling& c : {Ceiling{DeliveryPreset::youtube, -1.2, 0.87096f},
                             Ceiling{DeliveryPreset::socialAds, -1.2, 0.87096f},
                             Ceiling{DeliveryPreset::usBroadcast, -2.2, 0.77625f},
                             Ceiling{DeliveryPreset::euBroadcast, -1.2, 0.87096f},
                             Ceiling{DeliveryPreset::netflix, -2.2, 0.77625f},
                             Ceiling{DeliveryPreset::podcast, -1.2, 0.87096f}}) {
        EXPECT_NEAR(fix::ceilingdBTP(c.preset), c.dBTP, 1e-12) << c.preset.rawValue();
        EXPECT_NEAR(fix::gainPlan(-20, c.preset).ceilingLinear, c.factor, 1e-5f) << c.preset.rawValue();
    }

    // Applied gain is the distance from the measured loudness to the preset's target, held between
    // -24 and +18 dB. For youtube, -20 needs +6, while -44 would need +30 and gets 18. For
    // euBroadcast, 5 would need -28 and gets -24.
    struct Gain {
        double previous;
        DeliveryPreset preset;
        double applied;
    };
    // The rows at -65 and -64.9 pin the edge of the silence rule: at -65 or below nothing is
    // boosted, and just above it the full 18 dB applies. Without that rule a nearly silent track
    // would have its noise raised by the maximum.
    for (const Gain& g : {Gain{-20.0, DeliveryPreset::youtube, 6.0}, Gain{-44.0, DeliveryPreset::youtube, 18.0},
                          Gain{5.0, DeliveryPreset::euBroadcast, -24.0}, Gain{-65.0, DeliveryPreset::youtube, 0.0},
                          Gain{-70.0, DeliveryPreset::podcast, 0.0}, Gain{-64.9, DeliveryPreset::netflix, 18.0},
                          Gain{-23.0, DeliveryPreset::euBroadcast, 0.0}}) {
        const fix::GainPlan plan = fix::gainPlan(g.previous, g.preset);
        EXPECT_NEAR(plan.appliedGainDB, g.applied, 1e-9) << g.previous;
        // Amplitude ratio, hence the division by 20: 6 dB is about 1.995, and 0 dB is exactly 1.
        EXPECT_NEAR(plan.linearGain, std::pow(10.0, g.applied / 20.0), 1e-5) << g.previous;
    }
}

// The track's own rate wins, and the report's rate fills in when the track has none, as in 0 with
// 32000. A rate of 4000 is not accepted from either, so the result is 48000. Zero channels become
// 1 for a described track, but a track without a description is taken as stereo.
TEST(RemuxRules, TrackFormatAndBitRate) {
    struct Case {
        bool hasDescription;
        double trackRate;
        int trackChannels;
        double reportRate;
        int rate;
        int channels;
    };
    for (const Case& c : {Case{true, 44100, 2, 48000, 44100, 2}, Case{true, 0, 6, 32000, 32000, 6},
                          Case{true, 4000, 0, 4000, 48000, 1}, Case{false, 0, 0, 44100, 44100, 2},
                          Case{false, 0, 0, 0, 48000, 2}}) {
        const fix::TrackFormat f = fix::trackFormat(c.hasDescription, c.trackRate, c.trackChannels, c.reportRate);
        EXPECT_EQ(f.sampleRate, c.rate);
        EXPECT_EQ(f.channels, c.channels);
    }
    EXPECT_EQ(fix::aacBitRate(1), 128000);
    EXPECT_EQ(fix::aacBitRate(6), 768000);
    // 128000 per channel up to a cap first reached at 10 channels; 16 channels would otherwise ask
    // for 2048000.
    EXPECT_EQ(fix::aacBitRate(10), 1280000);
    EXPECT_EQ(fix::aacBitRate(16), 1280000);
    // The index passed in counts from 0 while the message counts from 1, so 1 reads as "Audio
    // track 2".
    EXPECT_EQ(fix::audioTrackErrorMessage(1, 6, "can't be written into a .mp4 file"),
              "Audio track 2 (6 channels) can't be written into a .mp4 file. Nothing was changed \u2014 fix this "
              "file's loudness in your editor instead.");
}

TEST(RemuxRules, ChannelLayoutKeepsNamedLayoutsAndFallsBackByCount) {
    using ffmpeg::ChannelLayout;
    // The channel count is taken from the layout, so the track always agrees with itself. A
    // mismatch can come only from the count passed to remuxChannelLayout as the second argument.
    auto track = [](const ChannelLayout& layout, bool described = true) {
        ffmpeg::SourceAudioTrack t;
        t.hasDescription = described;
        t.channels = layout.channels();
        t.layout = layout;
        return t;
    };
    // FFmpeg's 5POINT1 constant is the variant with side speakers, and it describes itself as
    // "5.1(side)". A plain "5.1" here would mean the surround pair had been relabelled as back
    // speakers.
    AVChannelLayout surround = AV_CHANNEL_LAYOUT_5POINT1;
    EXPECT_EQ(ffmpeg::remuxChannelLayout(track(ChannelLayout(surround)), 6).describe(), "5.1(side)");
    // A named layout whose count does not match, or no description: fall back by count.
    EXPECT_EQ(ffmpeg::remuxChannelLayout(track(ChannelLayout(surround)), 2).describe(), "stereo");
    EXPECT_EQ(ffmpeg::remuxChannelLayout(track(ChannelLayout::unspecified(1)), 1).describe(), "mono");
    EXPECT_EQ(ffmpeg::remuxChannelLayout(track(ChannelLayout(surround), false), 2).describe(), "stereo");
    // Four channels without names stay unnamed: the count is kept, but no speaker positions are
    // made up for them.
    const ChannelLayout discrete = ffmpeg::remuxChannelLayout(track(ChannelLayout::unspecified(4)), 4);
    EXPECT_EQ(discrete.get().order, AV_CHANNEL_ORDER_UNSPEC);
    EXPECT_EQ(discrete.channels(), 4);
}

TEST(RemuxRules, ColourTagsCarriedOver) {
    // Built up in steps: the gamma atom is added later, and broadcast starts as a copy, so changes
    // to these fields reach those checks too.
    ColorMetadata matched;
    matched.hasColrAtom = true;
    matched.colrType = "nclc";
    matched.colorPrimaries = 1;
    matched.transferFunction = 13;
    matched.matrixCoefficients = 1;
    auto tags = fix::colorCarryOver(matched);
    EXPECT_TRUE(tags.writeColr);
    EXPECT_EQ(tags.transfer, 1);  // a source matching QuickTime gets the 1-1-1 tags
    EXPECT_FALSE(tags.gamma);

    matched.hasGamaAtom = true;
    matched.gamaAtomValue = 2.2;
    // A source gamma of 2.2 is rewritten to 1.96 along with the tags. If the gamma is missing,
    // value_or(0) turns that into an ordinary failed comparison.
    EXPECT_NEAR(fix::colorCarryOver(matched).gamma.value_or(0), 1.96, 1e-9);

    // Keeps the colr type, primaries and matrix from above and changes only transfer and gamma.
    // That is enough to switch off both rewrites: transfer 2 and gamma 2.4 come out as they went
    // in.
    ColorMetadata broadcast = matched;
    broadcast.transferFunction = 2;
    broadcast.gamaAtomValue = 2.4;  // gamma shift risk: kept as it is
    tags = fix::colorCarryOver(broadcast);
    EXPECT_TRUE(tags.writeColr);
    EXPECT_EQ(tags.primaries, 1);
    EXPECT_EQ(tags.transfer, 2);
    EXPECT_NEAR(tags.gamma.value_or(0), 2.4, 1e-9);

    ColorMetadata hdr;
    hdr.hasColrAtom = true;
    hdr.colrType = "nclx";
    hdr.colorPrimaries = 9;
    hdr.transferFunction = 16;
    hdr.matrixCoefficients = 9;
    hdr.fullRangeFlag = false;
    tags = fix::colorCarryOver(hdr);
    EXPECT_EQ(tags.primaries, 9);
    EXPECT_EQ(tags.transfer, 16);
    // Compared as an optional so that a range flag explicitly set to false is told apart from one
    // that is absent.
    EXPECT_EQ(tags.fullRange, std::optional<bool>(false));
    EXPECT_FALSE(tags.gamma);

    tags = fix::colorCarryOver(ColorMetadata{});  // untagged stays untagged
    EXPECT_FALSE(tags.writeColr);
    EXPECT_FALSE(tags.gamma);
}

}  // namespace
}  // namespace lumivane
