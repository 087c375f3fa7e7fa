// The vision stage end to end on frames drawn with Cairo/Pango, encoded as H.264 and
// decoded back, read by the real Tesseract and checked by the real Hunspell.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ocr/TextRecognizer.h"
#include "LumivaneKit/video/VisionAIEngine.h"
#include "support/TestSupport.h"
#include "support/TextFrames.h"

namespace lumivane {
namespace {

using test::Backdrop;
using test::DrawnText;
using test::FrameSpec;
using test::Rgba;

const Rgba kWhite{1, 1, 1, 1};
const Rgba kBlack{0, 0, 0, 1};
const Rgba kDarkBox{0.06, 0.06, 0.08, 0.85};

// Renders the frames, passes them through one H.264 movie and returns them as sampled
// frames `spacing` seconds apart at 30 fps.
std::vector<SampledVideoFrame> encodedFrames(const std::vector<FrameSpec>& specs, double spacing = 4.0) {
    std::vector<RgbImage> images;
    for (const auto& s : specs) images.push_back(test::renderTextFrame(s));
    test::TempDir dir;
    const auto decoded = test::decodeMovieFrames(test::writeH264Movie(images, 1, dir / "frames.mp4"), specs[0].width, specs[0].height);
    EXPECT_EQ(decoded.size(), specs.size());
    std::vector<SampledVideoFrame> frames;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        SampledVideoFrame f;
        f.timeSeconds = spacing * static_cast<double>(i);
        f.frameIndex = static_cast<std::int64_t>(f.timeSeconds * 30);
        f.meanLuma = 0.4f;
        f.cgImage = makeImage(decoded[i]);
        frames.push_back(std::move(f));
    }
    return frames;
}

VideoMediaInfo mediaInfo(int width = 640, int height = 360) {
    VideoMediaInfo info;
    info.frameRate = 29.97;
    info.width = width;
    info.height = height;
    info.hasAudioTrack = false;
    return info;
}

ScanConfiguration onlyText() {
    ScanConfiguration config;
    config.enableDuplicateBRoll = false;
    config.enableLipSync = false;
    return config;
}

struct ProgressLog {
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> reports;
    ProgressCallback callback() {
        return [this](const ScanProgress& p) {
            std::lock_guard lock(mutex);
            reports.emplace_back(p.phase, p.fractionCompleted);
        };
    }
};

std::string allText(const VisionAIResult& r) {
    std::string s;
    for (const auto& i : r.issues) s += i.title + "\n" + i.detail + "\n" + i.suggestedFix + "\n" + i.timecode + "\n";
    for (const auto& t : r.detectedTitles) s += t.text + "\n";
    return s;
}

std::string describe(const VisionAIResult& r) {
    std::string s;
    for (const auto& i : r.issues) s += "  " + i.timecode + " " + i.title + "\n";
    for (const auto& t : r.detectedTitles) s += "  title: " + t.text + "\n";
    return s;
}

FrameSpec centred(const std::string& text, double alpha = 0.55) {
    return FrameSpec{640, 360, Backdrop::gradient, {}, 1, {DrawnText(text, 150, 150, 40, "DejaVu Sans", {1, 1, 1, alpha}, true)}};
}

TEST(VisionStage, FindsEveryStockAgencyAndAFaintWatermarkOnlyTheEnhancedPassReads) {
    const std::vector<std::pair<std::string, std::string>> needles = {
        {"Shutterstock", "Shutterstock"},   {"gettyimages", "Getty Images"},  {"Getty Images", "Getty Images"},
        {"iStock", "iStock / Getty"},       {"Adobe Stock", "Adobe Stock"},   {"AdobeStock", "Adobe Stock"},
        {"Storyblocks", "Storyblocks"},     {"Artgrid", "Artgrid"},           {"Pond5", "Pond5"},
        {"alamy", "Alamy"},                 {"123RF", "123RF"},               {"Depositphotos", "Depositphotos"},
        {"Motion Array", "Motion Array"},   {"MotionArray", "Motion Array"},  {"envato", "Envato Elements"},
        {"PREVIEW ONLY", "Unlicensed Preview"}, {"WATERMARK", "Watermarked Preview"},
    };
    std::vector<FrameSpec> specs;
    for (const auto& n : needles) specs.push_back(centred(n.first));
    // So faint that only the contrast-enhanced second reading finds it.
    specs.push_back(centred("shutterstock", 0.05));
    const auto frames = encodedFrames(specs);
    ASSERT_TRUE(VisionAIEngine::recognizeText(*frames.back().cgImage.rgb(), false).empty() ||
                [&] {
                    for (const auto& l : VisionAIEngine::recognizeText(*frames.back().cgImage.rgb(), false))
                        if (l.text.find("shutterstock") != std::string::npos) return false;
                    return true;
                }())
        << "the faint watermark must not be readable without enhancement";

    ScanConfiguration config = onlyText();
    config.enableTitleSpellcheck = config.enableSafeZoneCheck = config.enablePrivacyRadar = false;
    const auto result = VisionAIEngine::analyze(mediaInfo(), VideoScanResult{0, {}, frames, {}, {}}, AudioScanResult{}, config, nullptr);
    ASSERT_EQ(result.issues.size(), specs.size()) << describe(result);
    for (std::size_t i = 0; i < result.issues.size(); ++i) {
        const std::string agency = i < needles.size() ? needles[i].second : "Shutterstock";
        EXPECT_EQ(result.issues[i].title, "Unlicensed " + agency + " Watermark Found") << i;
        EXPECT_EQ(result.issues[i].category, QCCategory::stockWatermark);
        EXPECT_EQ(result.issues[i].frameIndex, frames[i].frameIndex);
        ASSERT_TRUE(result.issues[i].boundingBox);
        EXPECT_NEAR(result.issues[i].boundingBox->y, 150.0 / 360, 0.05);
    }
    EXPECT_TRUE(result.detectedTitles.empty());
}

TEST(VisionStage, TitlesSpellingSafeZonesAndPrivacyOnRenderedFrames) {
    const std::vector<FrameSpec> specs = {
        {640, 360, Backdrop::gradient, {}, 1, {DrawnText("Rafeal Dunmore, CEO", 40, 40, 30, "DejaVu Sans", kWhite, true)}},
        {640, 360, Backdrop::busy, {}, 2, {DrawnText("Welcom to the show", 40, 270, 26, "DejaVu Sans", kWhite, false, kDarkBox)}},
        {640, 360, Backdrop::gradient, {}, 3, {DrawnText("Subscribe for more", 150, 326, 20, "DejaVu Sans", kWhite, true)}},
        {640, 360, Backdrop::gradient, {}, 4, {DrawnText("password: hunter2xyz", 40, 150, 26, "DejaVu Sans Mono", kWhite, false, kDarkBox)}},
        {640, 360, Backdrop::flat, {0.9, 0.9, 0.88, 1}, 5, {DrawnText("AKIAIOSFODNN7EXAMPLE", 40, 150, 28, "DejaVu Sans Mono", kBlack)}},
        {640, 360, Backdrop::flat, {0.9, 0.9, 0.88, 1}, 6, {DrawnText("ghp_R8vQ2mZk4LwT9xYb3NcJ7pHf", 30, 150, 28, "DejaVu Sans", kBlack)}},
        {640, 360, Backdrop::flat, {0.9, 0.9, 0.88, 1}, 7, {DrawnText("sk-Tq84Zr2Lm9Xv3Nb7Kc5Wd", 40, 150, 28, "DejaVu Sans", kBlack)}},
        {640, 360, Backdrop::gradient, {}, 8, {DrawnText("Brought to you by Vandelay Industries", 30, 60, 24, "DejaVu Sans", kWhite, true)}},
        {640, 360, Backdrop::gradient, {}, 9, {DrawnText("It doesn't matter what isn't said", 30, 60, 24, "DejaVu Sans", kWhite, true)}},
        {640, 360, Backdrop::busy, {}, 10, {DrawnText("Siobhan O'Brien, Rafael Dunmore", 40, 270, 24, "DejaVu Sans", kWhite, false, kDarkBox)}},
    };
    const std::vector<std::string> secrets = {"hunter2xyz", "IOSFODNN7EXAMPLE", "R8vQ2mZk4LwT9xYb3NcJ7pHf", "Tq84Zr2Lm9Xv3Nb7Kc5Wd"};
    const auto frames = encodedFrames(specs);
    ScanConfiguration config = onlyText();
    config.clientProperNouns = {"Rafael Dunmore", "Siobhan O'Brien"};
    config.forbiddenCompetitors = {"Vandelay"};
    ProgressLog progress;
    const auto result = VisionAIEngine::analyze(mediaInfo(), VideoScanResult{0, {}, frames, {}, {}}, AudioScanResult{}, config,
                                                progress.callback());

    std::map<std::string, const QCIssue*> byTitle;
    for (const auto& i : result.issues) byTitle[i.title] = &i;
    auto expect = [&](const std::string& title, QCSeverity severity, double seconds) {
        auto it = byTitle.find(title);
        ASSERT_NE(it, byTitle.end()) << "missing " << title << "\n" << describe(result);
        EXPECT_EQ(it->second->severity, severity) << title;
        EXPECT_EQ(it->second->startSeconds, seconds) << title;
    };
    expect("Client Name / Brand Typo: \"Rafeal\"", QCSeverity::critical, 0.0);
    expect("Possible On-Screen Typo: \"Welcom\"", QCSeverity::warning, 4.0);
    expect("Title Blocked by YouTube Bottom Scrub & Controls Bar (100% Overlap)", QCSeverity::critical, 8.0);
    expect("Privacy Radar: Readable Credential on Screen", QCSeverity::critical, 12.0);
    expect("Privacy Radar: Exposed AWS Access Key", QCSeverity::critical, 16.0);
    expect("Privacy Radar: Exposed GitHub Token", QCSeverity::critical, 20.0);
    expect("Privacy Radar: Exposed API Key (sk-...)", QCSeverity::critical, 24.0);
    expect("Privacy Radar: Unintended Competitor Brand (Vandelay)", QCSeverity::critical, 28.0);
    // Credentials give privacy findings only, never spelling findings of their pieces.
    for (const auto& i : result.issues) {
        if (i.startSeconds >= 12.0 && i.startSeconds < 28.0) {
            EXPECT_EQ(i.category, QCCategory::privacyRadar) << i.title;
        }
    }
    // The typo's guesses are Hunspell's own.
    EXPECT_NE(byTitle["Possible On-Screen Typo: \"Welcom\""]->detail.find("(suggestions: Welcome"), std::string::npos);
    // Order: spelling, safe zones, privacy.
    ASSERT_GE(result.issues.size(), 3u);
    EXPECT_EQ(result.issues[0].category, QCCategory::titleTypo);
    EXPECT_EQ(result.issues.back().category, QCCategory::privacyRadar);
    // Clean titles, contractions and the client's own spellings give nothing.
    for (const auto& i : result.issues) EXPECT_LT(i.startSeconds, 32.0) << i.title;
    // Titles are detected, credentials never are, and no output shows a credential.
    bool sawClean = false;
    for (const auto& t : result.detectedTitles) sawClean |= t.text == "It doesn't matter what isn't said";
    EXPECT_TRUE(sawClean) << describe(result);
    const std::string text = allText(result);
    for (const auto& s : secrets) EXPECT_EQ(text.find(s), std::string::npos) << s;
    // One report of the stage, then the suite's at 4, 8 and 10 of 10 frames.
    std::lock_guard lock(progress.mutex);
    ASSERT_EQ(progress.reports.size(), 4u);
    EXPECT_EQ(progress.reports[0].first, "Running parallel Neural Engine AI QC...");
    EXPECT_DOUBLE_EQ(progress.reports[0].second, 0.65);
    std::vector<std::pair<std::string, double>> rest(progress.reports.begin() + 1, progress.reports.end());
    std::sort(rest.begin(), rest.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(rest[0].first, "Neural Engine OCR & Watermark (4/10)...");
    EXPECT_NEAR(rest[0].second, 0.784, 1e-9);
    EXPECT_EQ(rest[1].first, "Neural Engine OCR & Watermark (8/10)...");
    EXPECT_NEAR(rest[1].second, 0.888, 1e-9);
    EXPECT_EQ(rest[2].first, "Neural Engine OCR & Watermark (10/10)...");
    EXPECT_NEAR(rest[2].second, 0.94, 1e-9);
}

TEST(VisionStage, AddressesAndPromoCodesAreTitlesAndWatermarksShowTheirLineUnlessItHoldsACredential) {
    const Rgba paper{0.92, 0.92, 0.9, 1};
    auto line = [&](const std::string& text, unsigned seed) {
        return FrameSpec{640, 360, Backdrop::flat, paper, seed, {DrawnText(text, 30, 150, 26, "DejaVu Sans", kBlack)}};
    };
    const auto frames = encodedFrames({line("Visit shop.acme.com/SPRING2024", 1), line("Use code SPRINGSALE2024XYZ", 2),
                                       line("Password: hunter2xyz", 3), line("shutterstock.com/clip-2024AB77", 4),
                                       line("shutterstock password: hunter2xyz", 5)});
    ScanConfiguration config = onlyText();
    config.enableTitleSpellcheck = false;
    config.safeZonePlatform = SafeZonePlatform::none;
    const auto result = VisionAIEngine::analyze(mediaInfo(), VideoScanResult{0, {}, frames, {}, {}}, AudioScanResult{}, config, nullptr);

    std::vector<std::string> titles;
    for (const auto& t : result.detectedTitles) titles.push_back(t.text);
    const std::vector<std::string> expectedTitles = {"Visit shop.acme.com/SPRING2024", "Use code SPRINGSALE2024XYZ"};
    EXPECT_EQ(titles, expectedTitles) << describe(result);

    std::vector<const QCIssue*> watermarks, privacy;
    for (const auto& i : result.issues) (i.category == QCCategory::stockWatermark ? watermarks : privacy).push_back(&i);
    ASSERT_EQ(watermarks.size(), 2u) << describe(result);
    EXPECT_NE(watermarks[0]->detail.find("(\"shutterstock.com/clip-2024AB77\")"), std::string::npos) << watermarks[0]->detail;
    EXPECT_NE(watermarks[1]->detail.find("(\"shutterstock password: "), std::string::npos) << watermarks[1]->detail;
    EXPECT_EQ(watermarks[1]->detail.find("hunter2xyz"), std::string::npos) << watermarks[1]->detail;
    // The lines with the credential give privacy findings; the address and the code none.
    ASSERT_EQ(privacy.size(), 2u) << describe(result);
    for (const auto* p : privacy) EXPECT_EQ(p->title, "Privacy Radar: Readable Credential on Screen");
    EXPECT_EQ(privacy[0]->startSeconds, 8.0);
    EXPECT_EQ(privacy[1]->startSeconds, 16.0);
}

TEST(VisionStage, RedMediaOfflineSlateIsCriticalAndAPlainRedFrameAWarning) {
    const Rgba red{0.85, 0.05, 0.05, 1};
    const std::vector<FrameSpec> specs = {
        {640, 360, Backdrop::flat, red, 1, {DrawnText("MEDIA OFFLINE", 170, 150, 44, "DejaVu Sans", kWhite, true)}},
        {640, 360, Backdrop::flat, red, 1, {}},
        {640, 360, Backdrop::flat, red, 1, {}},
    };
    auto frames = encodedFrames(specs, 1.0);
    frames[2].timeSeconds = 1.5;  // closer than 1 s to the frame read before it: skipped
    frames[2].frameIndex = 45;
    ScanConfiguration config = onlyText();
    config.enableWatermarkScan = config.enableTitleSpellcheck = config.enableSafeZoneCheck = config.enablePrivacyRadar = false;
    const auto result = VisionAIEngine::analyze(mediaInfo(), VideoScanResult{0, {}, {}, {}, frames}, AudioScanResult{}, config, nullptr);
    ASSERT_EQ(result.issues.size(), 2u) << describe(result);
    EXPECT_EQ(result.issues[0].severity, QCSeverity::critical);
    EXPECT_EQ(result.issues[0].title, "Red \"Media Offline\" Glitch Detected");
    EXPECT_EQ(result.issues[0].detail, "Confirmed NLE offline slate (\"MEDIA OFFLINE\") baked into the export at 00:00:00:00.");
    EXPECT_TRUE(result.issues[0].boundingBox);
    EXPECT_EQ(result.issues[1].severity, QCSeverity::warning);
    EXPECT_EQ(result.issues[1].title, "Suspected Red Offline / Error Frame");
    EXPECT_EQ(result.issues[1].detail, "Frame at 00:00:01:00 is dominated by saturated Premiere/Resolve red error color.");
    EXPECT_FALSE(result.issues[1].boundingBox);

    config.enableFlashAndOffline = false;
    EXPECT_TRUE(VisionAIEngine::analyze(mediaInfo(), VideoScanResult{0, {}, {}, {}, frames}, AudioScanResult{}, config, nullptr).issues.empty());
}

TEST(VisionStage, WithEverySwitchOffNothingIsAnalysedAndOneProgressReportIsMade) {
    const auto frames = encodedFrames({centred("Shutterstock"), centred("password: hunter2xyz")});
    ScanConfiguration config;
    config.enableFlashAndOffline = config.enableLipSync = config.enableWatermarkScan = config.enableTitleSpellcheck =
        config.enableSafeZoneCheck = config.enableDuplicateBRoll = config.enablePrivacyRadar = false;
    ProgressLog progress;
    const auto result = VisionAIEngine::analyze(mediaInfo(), VideoScanResult{0, {}, frames, {}, frames}, AudioScanResult{}, config,
                                                progress.callback());
    EXPECT_TRUE(result.issues.empty());
    EXPECT_TRUE(result.detectedTitles.empty());
    ASSERT_EQ(progress.reports.size(), 1u);
    EXPECT_EQ(progress.reports[0].first, "Running parallel Neural Engine AI QC...");

    // Frames too dark to read are never recognised: no report from the suite either.
    auto dark = frames;
    for (auto& f : dark) f.meanLuma = 0.01f;
    ProgressLog second;
    const auto none = VisionAIEngine::analyze(mediaInfo(), VideoScanResult{0, {}, dark, {}, {}}, AudioScanResult{}, onlyText(),
                                              second.callback());
    EXPECT_TRUE(none.issues.empty());
    EXPECT_EQ(second.reports.size(), 1u);
}

TEST(VisionStage, AStopWhileTextIsRecognisedStartsNoFurtherFrameAndEndsTheStage) {
    std::vector<FrameSpec> specs;
    for (int i = 0; i < 16; ++i) specs.push_back(centred("Spring Campaign " + std::to_string(i)));
    const auto frames = encodedFrames(specs);
    std::stop_source stop;
    std::mutex mutex;
    int lastRead = 0;
    const ProgressCallback onProgress = [&](const ScanProgress& p) {
        int read = 0;
        if (std::sscanf(p.phase.c_str(), "Neural Engine OCR & Watermark (%d/", &read) != 1) return;
        std::lock_guard lock(mutex);
        lastRead = std::max(lastRead, read);
        if (read >= 4) stop.request_stop();
    };
    ScanConfiguration config = onlyText();
    config.enableFlashAndOffline = true;
    EXPECT_THROW(VisionAIEngine::analyze(mediaInfo(), VideoScanResult{0, {}, frames, {}, frames}, AudioScanResult{},
                                         config, onProgress, stop.get_token()),
                 CancellationError);
    // Two frames are in recognition at a time: those finish, no other starts.
    EXPECT_LE(lastRead, 4 + 2);
}

TEST(VisionStageConcurrency, FramesReadWhileTheScannerDecodesGiveTheSameFindingsAndProgressAndAreNotReadAgain) {
    // Small frames: under the thread sanitizer every pixel the recognition touches is
    // checked, and the text is drawn as large as on full-size frames.
    auto small = [](const DrawnText& text, unsigned seed = 1) { return FrameSpec{480, 270, Backdrop::gradient, {}, seed, {text}}; };
    const std::vector<FrameSpec> specs = {
        small(DrawnText("Shutterstock", 60, 110, 40, "DejaVu Sans", {1, 1, 1, 0.55}, true)),
        small(DrawnText("Rafeal Dunmore, CEO", 40, 40, 30, "DejaVu Sans", kWhite, true)),
        small(DrawnText("password: hunter2xyz", 40, 150, 26, "DejaVu Sans Mono", kWhite, false, kDarkBox), 4),
        small(DrawnText("Welcom to the show", 30, 110, 36, "DejaVu Sans", {1, 1, 1, 0.55}, true)),
    };
    auto frames = encodedFrames(specs);
    frames.push_back(frames[1]);
    frames.back().meanLuma = 0.01f;  // too dark: read neither early nor by the suite
    frames.back().frameIndex += 1;
    const ScanConfiguration config = onlyText();
    const VideoScanResult video{0, {}, frames, {}, {}};
    const VideoMediaInfo info = mediaInfo(480, 270);
    auto recognitions = [] { return ocr::recognitionTally().images; };

    ProgressLog plain;
    long long before = recognitions();
    const auto expected = VisionAIEngine::analyze(info, video, AudioScanResult{}, config, plain.callback());
    const long long perScan = recognitions() - before;
    ASSERT_EQ(perScan, 8 + 2) << "a plain and an enhanced reading of each bright frame, and the line of each of the two "
                                 "misspellings read on one frame alone read again";
    // Every detector of the suite has something to find.
    for (const std::string title : {"Unlicensed Shutterstock Watermark Found", "Possible On-Screen Typo: \"Welcom\"",
                                    "Privacy Radar: Readable Credential on Screen"}) {
        ASSERT_NE(describe(expected).find(title), std::string::npos) << title << "\n" << describe(expected);
    }

    // The early reading for the suite's own switches, and one for other switches, whose
    // readings the suite must not take.
    const ScanConfiguration otherSwitches = [&] {
        ScanConfiguration c = config;
        c.enablePrivacyRadar = false;
        return c;
    }();
    for (const ScanConfiguration* earlyConfig : {&config, &otherSwitches}) {
        SCOPED_TRACE(earlyConfig == &config ? "same switches" : "other switches");
        ProgressLog progress;
        before = recognitions();
        VisionAIResult result;
        std::size_t readEarly = 0;
        {
            VisionAIEngine::EarlyTextReading early(*earlyConfig);
            // Offered as the scanner's capture threads do, in no order, the dark one too,
            // and again while places are taken, until two have been read.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (early.framesRead() < 2 && std::chrono::steady_clock::now() < deadline) {
                for (std::size_t i = frames.size(); i-- > 0;) early.offer(frames[i]);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            result = VisionAIEngine::analyze(info, video, AudioScanResult{}, config, progress.callback(), {}, &early);
            readEarly = early.framesRead();
        }
        EXPECT_GE(readEarly, 2u);
        EXPECT_LE(readEarly, 4u);
        EXPECT_EQ(recognitions() - before, earlyConfig == &config ? perScan : perScan + 2 * static_cast<long long>(readEarly));
        EXPECT_EQ(allText(result), allText(expected));
        EXPECT_EQ(describe(result), describe(expected));
        EXPECT_EQ(progress.reports, plain.reports);
    }
}

TEST(VisionStage, SafeZonePlatformFollowsThePictureShape) {
    // A portrait frame with a caption low in the picture collides with TikTok's caption bar.
    FrameSpec portrait{360, 640, Backdrop::gradient, {}, 1, {DrawnText("Follow for part two", 20, 560, 26, "DejaVu Sans", kWhite, true)}};
    const auto frames = encodedFrames({portrait});
    ScanConfiguration config = onlyText();
    config.enableTitleSpellcheck = false;
    auto result = VisionAIEngine::analyze(mediaInfo(360, 640), VideoScanResult{0, {}, frames, {}, {}}, AudioScanResult{}, config, nullptr);
    ASSERT_EQ(result.issues.size(), 1u) << describe(result);
    EXPECT_EQ(result.issues[0].title, "Title Blocked by TikTok Caption & Music Bar (100% Overlap)");
    config.safeZonePlatform = SafeZonePlatform::none;
    result = VisionAIEngine::analyze(mediaInfo(360, 640), VideoScanResult{0, {}, frames, {}, {}}, AudioScanResult{}, config, nullptr);
    EXPECT_TRUE(result.issues.empty());
    EXPECT_EQ(result.detectedTitles.size(), 1u);
}

}  // namespace
}  // namespace lumivane
