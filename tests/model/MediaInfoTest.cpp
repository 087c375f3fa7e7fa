/*
 * Checks the text labels, fixed values and JSON form of the media and audio summaries. One helper
 * builds a filled-in VideoMediaInfo, and tests change the dimensions or single fields from there.
 * The JSON tests share a pattern: write a value, pass it through text, read it back and compare,
 * then damage one key at a time and expect LumivaneError. Equality therefore carries the round
 * trips, which is why a NaN field needs its own test.
 */
#include <gtest/gtest.h>

#include <limits>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Json.h"
#include "LumivaneKit/model/MediaInfo.h"

namespace lumivane {
namespace {

VideoMediaInfo media(std::int64_t width, std::int64_t height) {
    VideoMediaInfo m;
    // The space and the non-ASCII letter force percent-encoding in the JSON url, which a plain
    // ASCII path would not exercise.
    m.url = "/Volumes/Work/Deliveries/Spot ä 1080.mov";
    m.fileName = "Spot ä 1080.mov";
    m.fileSizeBytes = 1'250'000'000;
    m.durationSeconds = 30.03;
    // 29.97 frames per second over 30.03 seconds comes to 899.9991, which agrees with the 900
    // frames below.
    m.frameRate = 29.97;
    m.totalFrames = 900;
    m.width = width;
    m.height = height;
    m.codecFourCC = "apcn";
    m.codecDisplayName = "Apple ProRes 422";
    m.isVariableFrameRate = false;
    m.videoBitrateMbps = 147.2;
    m.audioChannels = 2;
    m.audioSampleRate = 48000;
    m.hasAudioTrack = true;
    m.containerExtension = "mov";
    m.colorMetadata.hasColrAtom = true;
    m.colorMetadata.colrType = "nclc";
    m.colorMetadata.colorPrimaries = 1;
    m.colorMetadata.transferFunction = 2;
    m.colorMetadata.matrixCoefficients = 1;
    m.colorMetadata.colrAtomFileOffset = 1234;
    m.sha256Short = "00000000";
    return m;
}

TEST(VideoMediaInfo, ResolutionLabel) {
    struct Case {
        std::int64_t width;
        std::int64_t height;
        const char* label;
    };
    // Width alone picks the name, with lower limits of 3840, 2560 and 1920. So 3840 by 1600 is
    // still 4K UHD, one pixel less drops to 2.5K, and 1919 gets bare dimensions. A portrait 1080
    // by 1920 picture also gets no name, because its longer side is the height.
    const Case cases[] = {
        {3840, 2160, "4K UHD (3840\u00D72160)"}, {3840, 1600, "4K UHD (3840\u00D71600)"},
        {4096, 2160, "4K UHD (4096\u00D72160)"}, {3839, 2160, "2.5K (3839\u00D72160)"},
        {2560, 1440, "2.5K (2560\u00D71440)"},   {1920, 800, "1080p (1920\u00D7800)"},
        {1919, 1080, "1919\u00D71080"},          {1080, 1920, "1080\u00D71920"},
        {160, 90, "160\u00D790"},
    };
    for (const auto& c : cases) EXPECT_EQ(media(c.width, c.height).resolutionLabel(), c.label);
}

TEST(VideoMediaInfo, FormattedFileSizeUsesTheByteCountText) {
    // Units are decimal: 1,250,000,000 bytes divided by 10^9 gives 1.25, where a binary gigabyte
    // would give about 1.16.
    EXPECT_EQ(media(1920, 1080).formattedFileSize(), "1.25 GB");
    VideoMediaInfo m = media(1920, 1080);
    m.fileSizeBytes = 0;
    EXPECT_EQ(m.formattedFileSize(), "0 bytes");
}

TEST(VideoMediaInfoJson, RoundTripAndStrictness) {
    const VideoMediaInfo m = media(1920, 1080);
    const Json json = m.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // The keys are compared in sequence, so this also pins the order in which they are written;
    // sorting them alphabetically would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "fileName", "fileSizeBytes", "durationSeconds", "frameRate",
                                              "totalFrames", "width", "height", "codecFourCC", "codecDisplayName",
                                              "isVariableFrameRate", "videoBitrateMbps", "audioChannels",
                                              "audioSampleRate", "hasAudioTrack", "containerExtension",
                                              "colorMetadata", "sha256Short"}));
    // The path is stored as a file URL: the space becomes %20 and the letter its two UTF-8 bytes,
    // while the slashes stay as they are.
    EXPECT_EQ(json["url"], "file:///Volumes/Work/Deliveries/Spot%20%C3%A4%201080.mov");
    EXPECT_EQ(VideoMediaInfo::fromJson(Json::parse(json.dump())), m);

    for (auto it = json.begin(); it != json.end(); ++it) {
        // Erasing from a fresh copy keeps the iterator over the source valid and leaves exactly
        // one key missing per pass.
        Json missing = json;
        missing.erase(it.key());
        EXPECT_THROW(VideoMediaInfo::fromJson(missing), LumivaneError) << it.key();
    }
    // Nothing is coerced: a quoted number is not a number and 0 is not false. The relative path
    // fails because the reader wants a URL, and the empty object fails because colour metadata has
    // required keys of its own.
    const std::pair<const char*, Json> wrong[] = {
        {"url", "relative/path.mov"}, {"fileSizeBytes", 1.5},  {"fileSizeBytes", 1e30},
        {"width", "1920"},            {"isVariableFrameRate", 0}, {"frameRate", "29.97"},
        {"colorMetadata", Json::object()},
    };
    for (const auto& [key, value] : wrong) {
        Json bad = json;
        bad[key] = value;
        EXPECT_THROW(VideoMediaInfo::fromJson(bad), LumivaneError) << key << " = " << value.dump();
    }
}

TEST(AudioHealthSummary, EmptyValue) {
    const AudioHealthSummary& e = AudioHealthSummary::empty();
    EXPECT_FALSE(e.hasAudio);
    EXPECT_EQ(e.integratedLUFS, -70.0);
    EXPECT_EQ(e.shortTermMaxLUFS, -70.0);
    EXPECT_EQ(e.momentaryMaxLUFS, -70.0);
    EXPECT_EQ(e.loudnessRangeLU, 0.0);
    EXPECT_EQ(e.truePeakdBTP, -96.0);
    EXPECT_EQ(e.leftRMSdBFS, -96.0);
    EXPECT_EQ(e.rightRMSdBFS, -96.0);
    EXPECT_EQ(e.minPhaseCorrelation, 1.0);
    EXPECT_EQ(e.avgPhaseCorrelation, 1.0);
    EXPECT_TRUE(e.timeline.empty());
    // Equal addresses mean that empty() hands out one shared object, so callers may hold the
    // reference without copying it.
    EXPECT_EQ(&AudioHealthSummary::empty(), &e);
    EXPECT_EQ(AudioHealthSummary::fromJson(Json::parse(e.toJson().dump())), e);
}

TEST(AudioHealthSummaryJson, RoundTripWithTimelineAndStrictness) {
    AudioHealthSummary s;
    s.hasAudio = true;
    s.integratedLUFS = -23.4;
    s.truePeakdBTP = -0.7;
    s.minPhaseCorrelation = -0.85;
    s.timeline = {{0.0, -30.1, -31.2, -5.5, 0.98}, {0.5, -22.0, -24.0, -1.0, -0.2}};
    const Json json = s.toJson();
    EXPECT_EQ(json.size(), 11u);
    // The id is worked out from the point's time, so writing it as well would store the same fact
    // twice.
    EXPECT_EQ(json["timeline"][1].size(), 5u);
    EXPECT_FALSE(json["timeline"][1].contains("id"));
    EXPECT_EQ(AudioHealthSummary::fromJson(Json::parse(json.dump())), s);

    for (auto it = json.begin(); it != json.end(); ++it) {
        Json missing = json;
        missing.erase(it.key());
        EXPECT_THROW(AudioHealthSummary::fromJson(missing), LumivaneError) << it.key();
    }
    Json badPoint = json;
    badPoint["timeline"][0].erase("phaseCorrelation");
    EXPECT_THROW(AudioHealthSummary::fromJson(badPoint), LumivaneError);
    Json intLoudness = json;
    // A whole number is valid in a floating field, so -23 reads as -23.0 even though the summary
    // itself writes doubles.
    intLoudness["integratedLUFS"] = -23;
    EXPECT_EQ(AudioHealthSummary::fromJson(intLoudness).integratedLUFS, -23.0);
}

TEST(LoudnessTimelinePoint, IdentityAndNaNEquality) {
    const LoudnessTimelinePoint p{1.5, -20, -21, -3, 0.9};
    EXPECT_EQ(p.id(), 1.5);
    EXPECT_EQ(p, p);
    // NaN is unequal to itself, so even an exact copy of this point compares unequal. A round-trip
    // check could not succeed, and toJson() throws rather than write a number JSON cannot express.
    const LoudnessTimelinePoint nanPoint{1.5, -20, -21, -3, std::numeric_limits<double>::quiet_NaN()};
    const LoudnessTimelinePoint copy = nanPoint;
    EXPECT_FALSE(copy == nanPoint);
    EXPECT_THROW((void)nanPoint.toJson(), LumivaneError);
}

TEST(AudioScanResult, PlainValues) {
    AudioScanResult result{AudioHealthSummary::empty(), {}, {{0.025, 0.1f}, {0.075, 0.2f}}};
    ASSERT_EQ(result.speechEnvelope.size(), 2u);
    EXPECT_EQ(result.speechEnvelope[1].timeSeconds, 0.075);
    // The expected value has to be the float literal: 0.2f widened to double differs from 0.2, and
    // the comparison is exact.
    EXPECT_EQ(result.speechEnvelope[1].energy, 0.2f);
    EXPECT_TRUE(result.issues.empty());
}

}  // namespace
}  // namespace lumivane
