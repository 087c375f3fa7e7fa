#include "LumivaneKit/video/VideoFrameScanner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/concurrency/ParallelBands.h"
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"
#include "LumivaneKit/video/VisionAIEngine.h"
#include "ScannerFixtures.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using namespace lumivane::test;

struct Expected {
    QCCategory category;
    QCSeverity severity;
    std::string title;
    std::int64_t frame;
    std::int64_t endFrame;
    std::string timecode;
};

void expectIssues(const std::vector<QCIssue>& issues, const std::vector<Expected>& expected) {
    ASSERT_EQ(issues.size(), expected.size()) << [&] {
        std::string list;
        for (const auto& i : issues) list += "\n  " + i.title + " @" + std::to_string(i.frameIndex);
        return list;
    }();
    for (size_t k = 0; k < issues.size(); ++k) {
        SCOPED_TRACE(expected[k].title);
        EXPECT_EQ(issues[k].category, expected[k].category);
        EXPECT_EQ(issues[k].severity, expected[k].severity);
        EXPECT_EQ(issues[k].title, expected[k].title);
        EXPECT_EQ(issues[k].frameIndex, expected[k].frame);
        EXPECT_EQ(issues[k].endFrameIndex, expected[k].endFrame);
        EXPECT_EQ(issues[k].timecode, expected[k].timecode);
    }
}

// The defects planted in the 30 fps defect movie, as the scanner must report them.
const std::vector<Expected> kPlantedDefects = {
    {QCCategory::flashFrame, QCSeverity::critical, "2-Frame Black Flash Frame", 30, 31, "00:00:01:00"},
    {QCCategory::flashFrame, QCSeverity::critical, "1-Frame White Flash Glitch", 60, 60, "00:00:02:00"},
    {QCCategory::deadFrame, QCSeverity::warning, "Extended Dead Black Segment (0.47s)", 90, 103, "00:00:03:00"},
    {QCCategory::frozenFrame, QCSeverity::info, "Frozen / Duplicate Frames (10 frames)", 149, 158, "00:00:04:29"},
    {QCCategory::frozenFrame, QCSeverity::warning, "Frozen / Duplicate Frames (22 frames)", 199, 220,
     "00:00:06:19"},
};

TEST(VideoFrameScanner, FindsEveryPlantedDefectAtItsFrame) {
    const auto movie = defectMovie();
    const auto result = VideoFrameScanner::scan(mediaInfoFor(movie), ScanConfiguration{}, nullptr);
    EXPECT_EQ(result.framesAnalyzed, 270);
    expectIssues(result.issues, kPlantedDefects);
    // Times follow the frames.
    EXPECT_NEAR(result.issues[0].startSeconds, 1.0, 1e-6);
    EXPECT_NEAR(result.issues[0].endSeconds, 31 / 30.0, 1e-6);
}

TEST(VideoFrameScanner, TenBitProResGivesTheSameFindingsAndMetrics) {
    const auto prores = VideoFrameScanner::scan(mediaInfoFor(defectMovieProRes()), ScanConfiguration{}, nullptr);
    EXPECT_EQ(prores.framesAnalyzed, 270);
    expectIssues(prores.issues, kPlantedDefects);

    // Frame by frame statistics of the two encodings agree closely.
    auto a = VideoDecoder::open(defectMovie());
    auto b = VideoDecoder::open(defectMovieProRes());
    VideoFrame fa, fb;
    float gridA[1024], gridB[1024];
    float worstMean = 0, worstStd = 0;
    int frames = 0;
    while (a->read(fa) && b->read(fb)) {
        const auto sa = VideoFrameScanner::measureFrame(fa.sampler().sampler, gridA);
        const auto sb = VideoFrameScanner::measureFrame(fb.sampler().sampler, gridB);
        ASSERT_TRUE(sa && sb);
        worstMean = std::max(worstMean, std::fabs(sa->meanLuma - sb->meanLuma));
        worstStd = std::max(worstStd, std::fabs(sa->lumaStdDev - sb->lumaStdDev));
        ++frames;
    }
    EXPECT_EQ(frames, 270);
    EXPECT_LT(worstMean, 0.005f);
    EXPECT_LT(worstStd, 0.005f);
}

TEST(VideoFrameScanner, SwitchesTurnOffTheirDetectors) {
    ScanConfiguration config;
    config.enableFlashAndOffline = false;
    auto result = VideoFrameScanner::scan(mediaInfoFor(defectMovie()), config, nullptr);
    ASSERT_EQ(result.issues.size(), 2u);
    EXPECT_EQ(result.issues[0].category, QCCategory::frozenFrame);

    config.enableFrozenFrame = false;
    config.frozenFrameMinCount = 10;
    result = VideoFrameScanner::scan(mediaInfoFor(defectMovie()), config, nullptr);
    EXPECT_TRUE(result.issues.empty());

    config = ScanConfiguration{};
    config.frozenFrameMinCount = 15;
    result = VideoFrameScanner::scan(mediaInfoFor(defectMovie()), config, nullptr);
    EXPECT_EQ(result.issues.size(), 4u);
}

TEST(VideoFrameScanner, LeftSliverOnFullHdAndNothingForLetterbox) {
    const auto sliver = VideoFrameScanner::scan(mediaInfoFor(sliverMovie1080()), ScanConfiguration{}, nullptr);
    expectIssues(sliver.issues,
                 {{QCCategory::edgeBlanking, QCSeverity::warning, "3px Black Sliver on Left Edge", 12, 12,
                   "00:00:00:12"}});
    ASSERT_TRUE(sliver.issues[0].boundingBox);
    EXPECT_EQ(*sliver.issues[0].boundingBox, (NormalizedBox{0, 0, 0.025, 1.0}));
    EXPECT_NEAR(sliver.issues[0].startSeconds, 0.5, 1e-6);

    ScanConfiguration off;
    off.enableEdgeBlanking = false;
    EXPECT_TRUE(VideoFrameScanner::scan(mediaInfoFor(sliverMovie1080()), off, nullptr).issues.empty());

    const auto letterbox = VideoFrameScanner::scan(mediaInfoFor(letterboxMovie()), ScanConfiguration{}, nullptr);
    EXPECT_TRUE(letterbox.issues.empty());
}

TEST(VideoFrameScanner, VariableFrameRateFindingEvenWithEveryCheckOff) {
    const auto movie = vfrMovie();
    auto info = mediaInfoFor(movie);
    info.isVariableFrameRate = true;
    ScanConfiguration config;
    config.enableFlashAndOffline = config.enableFrozenFrame = config.enableEdgeBlanking = false;
    const auto result = VideoFrameScanner::scan(info, config, nullptr);
    expectIssues(result.issues, {{QCCategory::lipSync, QCSeverity::warning,
                                  "Variable Frame Rate (VFR) Stream Detected", 0, 0, "00:00:00:00"}});
    // The decoder hands out the uneven times as they are.
    EXPECT_GT(result.framesAnalyzed, 0);
}

TEST(VideoFrameScanner, MovieWithoutVideoGivesAnEmptyResult) {
    auto info = mediaInfoFor(audioOnlyMovie());
    const auto result = VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr);
    EXPECT_EQ(result.framesAnalyzed, 0);
    EXPECT_TRUE(result.issues.empty());
    EXPECT_TRUE(result.sampledFrames.empty());
    EXPECT_TRUE(result.lipSyncFrames.empty());
    EXPECT_TRUE(result.redSlateCandidates.empty());
    info.isVariableFrameRate = true;
    EXPECT_EQ(VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr).issues.size(), 1u);
}

TEST(VideoFrameScanner, KeepsSampledFramesForTheVisionStage) {
    auto info = mediaInfoFor(slateMovie());
    info.hasAudioTrack = true;
    const auto result = VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr);
    ASSERT_FALSE(result.sampledFrames.empty());
    EXPECT_EQ(result.sampledFrames[0].frameIndex, 0);
    EXPECT_FALSE(result.sampledFrames[0].isSceneCut);
    for (size_t i = 1; i < result.sampledFrames.size(); ++i) {
        EXPECT_LT(result.sampledFrames[i - 1].frameIndex, result.sampledFrames[i].frameIndex);
    }
    for (const auto& f : result.sampledFrames) {
        ASSERT_TRUE(f.cgImage);
        EXPECT_EQ(f.cgImage.width(), 320);
        EXPECT_EQ(f.cgImage.height(), 180);
    }
    // The slate starts with a cut at frame 50 (2.0 s) and lasts 20 frames.
    ASSERT_EQ(result.redSlateCandidates.size(), 2u);
    EXPECT_EQ(result.redSlateCandidates[0].frameIndex, 50);
    EXPECT_TRUE(result.redSlateCandidates[0].isSceneCut);
    // 2.4 - 2.0 falls a hair short of 0.4 in double arithmetic, so the next one is frame 61.
    EXPECT_EQ(result.redSlateCandidates[1].frameIndex, 61);
    EXPECT_FALSE(result.redSlateCandidates[1].isSceneCut);
    const ImageRef slate = result.redSlateCandidates[0].cgImage.rgb();
    ASSERT_TRUE(slate);
    const auto* px = slate->at(160, 90);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 40);
    // Two frames after the cut into the slate comes a scene-cut AI frame.
    bool cutFrame = false;
    for (const auto& f : result.sampledFrames) cutFrame |= (f.frameIndex == 52 && f.isSceneCut);
    EXPECT_TRUE(cutFrame);
    // Lip-sync frames every second frame at 25 fps, smaller images.
    ASSERT_FALSE(result.lipSyncFrames.empty());
    for (const auto& f : result.lipSyncFrames) {
        EXPECT_EQ(f.frameIndex % 2, 0);
        ASSERT_TRUE(f.cgImage);
    }
}

// The images the scan keeps are the very pixels made from the decoded frames, wherever
// they waited: the vision stage sees what it saw when they were kept in memory.
TEST(VideoFrameScanner, KeptImagesAreThePicturesOfTheirFramesPixelForPixel) {
    auto info = mediaInfoFor(sliverMovie1080());
    info.hasAudioTrack = true;
    const auto result = VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr);
    ASSERT_FALSE(result.sampledFrames.empty());
    ASSERT_FALSE(result.lipSyncFrames.empty());

    std::vector<VideoFrame> decoded;
    auto decoder = VideoDecoder::open(info.url);
    ASSERT_TRUE(decoder);
    for (VideoFrame frame; decoder->read(frame);) decoded.push_back(frame);
    auto expectSame = [&](std::int64_t index, const FrameImage& kept, const ImageRef& made) {
        SCOPED_TRACE("frame " + std::to_string(index));
        ASSERT_TRUE(made);
        const ImageRef back = kept.rgb();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, made->width);
        EXPECT_EQ(back->height, made->height);
        EXPECT_TRUE(back->pixels == made->pixels);
    };
    for (const auto& f : result.sampledFrames) {
        ASSERT_LT(f.frameIndex, static_cast<std::int64_t>(decoded.size()));
        expectSame(f.frameIndex, f.cgImage,
                   VideoFrameScanner::makeDownscaledCGImage(decoded[static_cast<std::size_t>(f.frameIndex)], 1280));
    }
    for (const auto& f : result.lipSyncFrames) {
        expectSame(f.frameIndex, f.cgImage,
                   VideoFrameScanner::makeDownscaledCGImage(decoded[static_cast<std::size_t>(f.frameIndex)], 640,
                                                            RgbScaling::twoTap));
    }
}

TEST(VideoFrameScannerConcurrency, HandsOverEveryKeptFrameOnceBeforeReturning) {
    const auto info = mediaInfoFor(slateMovie());
    std::mutex mutex;
    std::vector<SampledVideoFrame> handed;
    std::atomic<bool> returned{false};
    std::atomic<bool> lateCall{false};
    const auto result = VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr, {}, [&](const SampledVideoFrame& frame) {
        if (returned) lateCall = true;
        std::lock_guard lock(mutex);
        handed.push_back(frame);
    });
    returned = true;
    EXPECT_FALSE(lateCall);
    ASSERT_FALSE(result.sampledFrames.empty());
    std::sort(handed.begin(), handed.end(), [](const auto& a, const auto& b) { return a.frameIndex < b.frameIndex; });
    ASSERT_EQ(handed.size(), result.sampledFrames.size());
    for (std::size_t i = 0; i < handed.size(); ++i) {
        const auto& kept = result.sampledFrames[i];
        EXPECT_EQ(handed[i].frameIndex, kept.frameIndex);
        EXPECT_EQ(handed[i].timeSeconds, kept.timeSeconds);
        EXPECT_EQ(handed[i].isSceneCut, kept.isSceneCut);
        EXPECT_EQ(handed[i].meanLuma, kept.meanLuma);
        EXPECT_EQ(handed[i].cgImage, kept.cgImage) << "the very image the vision stage gets";
    }
}

// The niceness of each of the process's threads with the given name.
std::vector<int> nicenessOfThreads(const std::string& name) {
    std::vector<int> found;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.substr(open + 1, close - open - 1) != name) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) {
            if (i == 19) found.push_back(std::stoi(field));
        }
    }
    return found;
}

TEST(VideoFrameScannerConcurrency, FramesReadWhileDecodingAreReadAtTheScansPriority) {
    // The scanner's capture threads run at a lowered priority that threads they start
    // inherit; the reading of the frames they hand over must not.
    const auto info = mediaInfoFor(slateMovie());
    ScanConfiguration config;
    VisionAIEngine::EarlyTextReading early(config);
    const auto result = VideoFrameScanner::scan(info, config, nullptr, {},
                                                [&](const SampledVideoFrame& frame) { early.offer(frame); });
    VisionAIEngine::analyze(info, result, AudioScanResult{}, config, nullptr, {}, &early);
    const int scanPriority = getpriority(PRIO_PROCESS, 0);
    const auto readers = nicenessOfThreads("vane.vision.ocr");
    ASSERT_FALSE(readers.empty());
    for (const int nice : readers) EXPECT_EQ(nice, scanPriority);
    for (const int nice : nicenessOfThreads(kBandWorkerThreadName)) EXPECT_EQ(nice, scanPriority);
}

TEST(VideoFrameScanner, ReportsProgressEveryTwentyFourFrames) {
    std::vector<ScanProgress> reports;
    auto info = mediaInfoFor(defectMovie());
    VideoFrameScanner::scan(info, ScanConfiguration{}, [&](const ScanProgress& p) { reports.push_back(p); });
    ASSERT_EQ(reports.size(), 270u / 24);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].framesProcessed, static_cast<std::int64_t>(24 * (i + 1)));
        EXPECT_EQ(reports[i].totalFrames, 270);
        EXPECT_NEAR(reports[i].fractionCompleted, 24.0 * (i + 1) / 270 * 0.55, 1e-9);
        EXPECT_EQ(reports[i].phase.rfind("Hardware scanning video frames (", 0), 0u);
        EXPECT_NE(reports[i].phase.find(" fps \u00B7 NV12)..."), std::string::npos);
        EXPECT_GT(reports[i].currentFPS, 0);
    }
    // More frames than the media facts announce: the fraction stays at 0.55.
    info.totalFrames = 100;
    reports.clear();
    VideoFrameScanner::scan(info, ScanConfiguration{}, [&](const ScanProgress& p) { reports.push_back(p); });
    EXPECT_DOUBLE_EQ(reports.back().fractionCompleted, 0.55);
}

TEST(VideoFrameScanner, TruncatedMovieFailsInsteadOfReportingClean) {
    TempDir dir;
    const auto bytes = readFileBytes(defectMovie());
    const fs::path cut = dir / "cut.mp4";
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    auto info = mediaInfoFor(defectMovie());
    info.url = cut;
    try {
        VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr);
        FAIL() << "the truncated movie scanned as complete";
    } catch (const LumivaneError& error) {
        EXPECT_EQ(error.domain(), "Lumivane.VideoFrameScanner");
        EXPECT_EQ(error.code(), 4);
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("Video decoding stopped at frame ", 0), 0u) << message;
        EXPECT_NE(message.find(" of 270: "), std::string::npos) << message;
    }
}

TEST(VideoFrameScanner, DamagedPicturesFailTheScanNamingTheFirstFrame) {
    // Two pictures of the lossless H.264 and of the ProRes fixture are zeroed where they
    // are stored; the decoders would conceal or skip them.
    for (const fs::path& movie : {defectMovie(), defectMovieProRes()}) {
        SCOPED_TRACE(movie.filename().string());
        const auto probe = test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "packet=pos,size", "-of", "compact=p=0", movie.string()});
        ASSERT_EQ(probe.exitCode, 0) << probe.output;
        std::vector<std::pair<std::size_t, std::size_t>> packets;
        std::istringstream lines(probe.output);
        for (std::string line; std::getline(lines, line);) {
            std::size_t pos = 0, size = 0;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '|');) {
                if (field.rfind("pos=", 0) == 0) pos = std::stoull(field.substr(4));
                if (field.rfind("size=", 0) == 0) size = std::stoull(field.substr(5));
            }
            packets.emplace_back(pos, size);
        }
        ASSERT_GT(packets.size(), 200u);
        std::string bytes = readFileBytes(movie);
        for (std::size_t k : {120, 121}) bytes.replace(packets[k].first, packets[k].second, packets[k].second, '\0');
        TempDir dir;
        const fs::path damaged = dir / movie.filename();
        std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        auto info = mediaInfoFor(movie);
        info.url = damaged;
        try {
            VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr);
            FAIL() << "the damaged movie scanned as complete";
        } catch (const LumivaneError& error) {
            EXPECT_EQ(error.domain(), "Lumivane.VideoFrameScanner");
            EXPECT_EQ(error.code(), 4);
            // Decoding may stop at the damaged picture or the decoder may mark what it made of it.
            const std::string message = error.what();
            std::smatch m;
            ASSERT_TRUE(std::regex_search(message, m, std::regex("^Video (decoding stopped at frame|frame) (\\d+) of 270")))
                << message;
            EXPECT_GE(std::stoi(m[2]), 120) << message;
            EXPECT_LE(std::stoi(m[2]), 122) << message;
        }
    }
}

TEST(VideoFrameScanner, UnreadableFileFails) {
    TempDir dir;
    std::ofstream(dir / "junk.mov") << "junk";
    auto info = mediaInfoFor(defectMovie());
    info.url = dir / "junk.mov";
    try {
        VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr);
        FAIL();
    } catch (const LumivaneError& error) {
        EXPECT_EQ(error.domain(), "Lumivane.VideoFrameScanner");
    }
}

// Run under ThreadSanitizer in CI.
TEST(VideoFrameScannerConcurrency, CancelStopsAfterTheFrameInProgress) {
    std::stop_source stop;
    std::int64_t lastReported = 0;
    auto info = mediaInfoFor(slateMovie());
    info.hasAudioTrack = true;
    EXPECT_THROW(VideoFrameScanner::scan(info, ScanConfiguration{},
                                         [&](const ScanProgress& p) {
                                             lastReported = p.framesProcessed;
                                             if (p.framesProcessed == 48) stop.request_stop();
                                         },
                                         stop.get_token()),
                 CancellationError);
    EXPECT_EQ(lastReported, 48);
}

TEST(VideoFrameScannerConcurrency, CancelFromAnotherThreadAndParallelScans) {
    const auto info = mediaInfoFor(defectMovie());
    const auto reference = VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr);
    std::vector<std::jthread> threads;
    std::atomic<int> clean{0}, cancelled{0};
    for (int k = 0; k < 3; ++k) {
        threads.emplace_back([&, k](std::stop_token) {
            std::stop_source source;
            std::jthread canceller;
            if (k == 0) {
                canceller = std::jthread([&source] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    source.request_stop();
                });
            }
            try {
                const auto result = VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr, source.get_token());
                if (result.issues.size() == reference.issues.size() &&
                    result.sampledFrames.size() == reference.sampledFrames.size())
                    ++clean;
            } catch (const CancellationError&) {
                ++cancelled;
            }
        });
    }
    threads.clear();
    EXPECT_GE(clean.load(), 2);
    EXPECT_EQ(clean.load() + cancelled.load(), 3);
}

}  // namespace
}  // namespace lumivane
