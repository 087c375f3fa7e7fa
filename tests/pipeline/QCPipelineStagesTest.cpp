#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/pipeline/QCPipelineStages.h"
#include "pipeline/ReportFixtures.h"

namespace lumivane {
namespace {
using namespace std::chrono_literals;
using QCPipelineOrchestrator::runStages;
using test::sampleIssue;
using test::sampleMedia;

struct FakeVideoResult {
    std::int64_t framesAnalyzed = 0;
    std::vector<QCIssue> issues;
};
struct FakeVisionResult {
    std::vector<QCIssue> issues;
    std::vector<DetectedTitleAppearance> detectedTitles;
};
using Stages = QCPipelineOrchestrator::ScanStages<FakeVideoResult, FakeVisionResult>;

/// Records every progress row, from any thread.
struct ProgressLog {
    std::mutex mutex;
    std::vector<ScanProgress> rows;
    ProgressCallback callback() {
        return [this](const ScanProgress& p) {
            std::lock_guard lock(mutex);
            rows.push_back(p);
        };
    }
};

ColorMetadata tags(std::optional<std::uint16_t> p, std::optional<std::uint16_t> t, std::optional<std::uint16_t> m) {
    ColorMetadata metadata;
    metadata.hasColrAtom = p || t || m;
    if (metadata.hasColrAtom) metadata.colrType = "nclc";
    metadata.colorPrimaries = p;
    metadata.transferFunction = t;
    metadata.matrixCoefficients = m;
    return metadata;
}

/// Stages that answer at once: 100 frames, one finding from each of video, audio and vision.
Stages quickStages(VideoMediaInfo media = sampleMedia()) {
    Stages stages;
    stages.inspect = [media](const std::filesystem::path&) { return media; };
    stages.scanVideo = [](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback& progress,
                          std::stop_token) {
        progress(ScanProgress("video", 0.3, 24, 100, 50));
        return FakeVideoResult{100, {sampleIssue(QCSeverity::warning, 0, 0, "video@0"),
                                     sampleIssue(QCSeverity::info, 50, 50, "video@50")}};
    };
    stages.analyzeAudio = [](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback& progress,
                             std::stop_token) {
        progress(ScanProgress("audio", 0.58, 0, 0, 0));
        AudioScanResult result{AudioHealthSummary::empty(), {sampleIssue(QCSeverity::critical, 0, 0, "audio@0")}, {}};
        result.summary.hasAudio = true;
        result.summary.integratedLUFS = -14;
        result.speechEnvelope.push_back({0.025, 0.5f});
        return result;
    };
    stages.analyzeVision = [](const VideoMediaInfo&, const FakeVideoResult&, const AudioScanResult& audio,
                              const ScanConfiguration&, const ProgressCallback& progress, std::stop_token) {
        progress(ScanProgress("vision", 0.65, 0, 0, 0));
        FakeVisionResult result;
        result.issues.push_back(
            sampleIssue(QCSeverity::warning, 25, 25, "vision@25 envelope=" + std::to_string(audio.speechEnvelope.size())));
        result.detectedTitles.push_back(DetectedTitleAppearance{Uuid::random(), "TITLE", 1, 2, "00:00:01:00", 25, {}});
        return result;
    };
    return stages;
}

std::vector<std::string> titles(const ScanReport& report) {
    std::vector<std::string> result;
    for (const auto& issue : report.issues) result.push_back(issue.title);
    return result;
}

TEST(ScanStages, BuildsTheOrderedReportWithFirstAndLastProgressRows) {
    VideoMediaInfo media = sampleMedia();
    media.colorMetadata = tags(1, 2, 1);
    media.totalFrames = 80;  // fewer than the scanner analyses
    ProgressLog log;
    const ScanReport report = runStages(quickStages(media), "/x.mov", ScanConfiguration(), log.callback());

    // By time, most severe first on ties; equal keys keep the stage order (colour tags first).
    EXPECT_EQ(titles(report),
              (std::vector<std::string>{"Mac QuickTime Gamma Shift Risk (1-2-1)", "audio@0", "video@0",
                                        "vision@25 envelope=1", "video@50"}));
    EXPECT_EQ(report.framesAnalyzed, 100);
    EXPECT_EQ(report.mediaInfo, media);
    EXPECT_TRUE(report.audioSummary.hasAudio);
    EXPECT_EQ(report.detectedTitles.size(), 1u);
    EXPECT_EQ(report.preset, DeliveryPreset::youtube);
    EXPECT_GE(report.scanDurationSeconds, 0.01);
    EXPECT_FALSE(report.gammaPatchedAt.has_value());
    EXPECT_FALSE(report.patchedOutputURL.has_value());

    ASSERT_EQ(log.rows.size(), 5u);
    const ScanProgress& first = log.rows.front();
    EXPECT_EQ(first.phase, "Inspecting container & NCLC color tags...");
    EXPECT_EQ(first.fractionCompleted, 0.04);
    EXPECT_EQ(first.framesProcessed, 0);
    EXPECT_EQ(first.totalFrames, 0);
    const ScanProgress& last = log.rows.back();
    EXPECT_EQ(last.phase, "Pre-flight check complete");
    EXPECT_EQ(last.fractionCompleted, 1.0);
    EXPECT_EQ(last.framesProcessed, 100);
    EXPECT_EQ(last.totalFrames, 100);  // max(frames analysed, probed total)
    // A scan this quick is timed as 0.01 s at the least.
    EXPECT_LE(last.currentFPS, 100 / 0.01 + 1e-6);
    EXPECT_NEAR(last.currentFPS, 100 / report.scanDurationSeconds, 1e-6);
    EXPECT_EQ(log.rows[3].phase, "vision");
}

TEST(ScanStages, ColourTagFindingFollowsTheTagsAndTheSwitch) {
    const struct {
        ColorMetadata metadata;
        bool enabled;
        const char* title;  // empty: no colour-tag finding
        QCSeverity severity;
    } cases[] = {
        {tags(1, 2, 1), true, "Mac QuickTime Gamma Shift Risk (1-2-1)", QCSeverity::critical},
        {tags(1, 2, 1), false, "", QCSeverity::pass},
        {tags(std::nullopt, std::nullopt, std::nullopt), true, "Missing QuickTime NCLC Color Tags",
         QCSeverity::warning},
        {tags(1, std::nullopt, 1), true, "Missing QuickTime NCLC Color Tags", QCSeverity::warning},
        {tags(1, 1, 1), true, "", QCSeverity::pass},
        {tags(9, 16, 9), true, "", QCSeverity::pass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metadata.nclcTripletString() + (c.enabled ? " on" : " off"));
        VideoMediaInfo media = sampleMedia();
        media.colorMetadata = c.metadata;
        ScanConfiguration config;
        config.enableGammaCheck = c.enabled;
        const ScanReport report = runStages(quickStages(media), "/x.mov", config, {});
        std::vector<QCIssue> colour;
        for (const auto& issue : report.issues) {
            if (issue.category == QCCategory::gammaShift) colour.push_back(issue);
        }
        if (std::string(c.title).empty()) {
            EXPECT_TRUE(colour.empty());
            continue;
        }
        ASSERT_EQ(colour.size(), 1u);
        const QCIssue& issue = colour[0];
        EXPECT_EQ(issue.title, c.title);
        EXPECT_EQ(issue.severity, c.severity);
        EXPECT_EQ(issue.detail, c.metadata.humanExplanation());
        EXPECT_EQ(issue.timecode, "00:00:00:00");
        EXPECT_EQ(issue.startSeconds, 0);
        EXPECT_EQ(issue.endFrameIndex, 0);
        EXPECT_EQ(issue.confidence, 1.0);
        EXPECT_FALSE(issue.boundingBox.has_value());
        EXPECT_TRUE(issue.metadata.empty());
        EXPECT_EQ(issue.suggestedFix,
                  "Click 'Fix Mac Gamma (Lossless)' to rewrite the container colr/nclc/gama atoms in 0.1s with zero "
                  "re-encoding.");
    }
}

TEST(ScanStages, AudioSwitchOffGivesTheEmptySummaryAndEnvelope) {
    Stages stages = quickStages();
    std::atomic<bool> audioCalled{false};
    stages.analyzeAudio = [&](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                              std::stop_token) -> AudioScanResult {
        audioCalled = true;
        throw std::logic_error("must not run");
    };
    ScanConfiguration config;
    config.enableAudioHealth = false;
    const ScanReport report = runStages(stages, "/x.mov", config, {});
    EXPECT_FALSE(audioCalled);
    EXPECT_EQ(report.audioSummary, AudioHealthSummary::empty());
    EXPECT_EQ(titles(report), (std::vector<std::string>{"video@0", "vision@25 envelope=0", "video@50"}));
}

TEST(ScanStages, VideoAndAudioRunAtTheSameTime) {
    // Each stage waits until the other has started: this only finishes when both run at once.
    Stages stages = quickStages();
    std::promise<void> videoStarted, audioStarted;
    auto videoSeen = videoStarted.get_future().share();
    auto audioSeen = audioStarted.get_future().share();
    auto video = stages.scanVideo;
    auto audio = stages.analyzeAudio;
    stages.scanVideo = [&, video](const VideoMediaInfo& m, const ScanConfiguration& c, const ProgressCallback& p,
                                  std::stop_token s) {
        videoStarted.set_value();
        if (audioSeen.wait_for(10s) != std::future_status::ready) throw std::runtime_error("audio never started");
        return video(m, c, p, s);
    };
    stages.analyzeAudio = [&, audio](const VideoMediaInfo& m, const ScanConfiguration& c, const ProgressCallback& p,
                                     std::stop_token s) {
        audioStarted.set_value();
        if (videoSeen.wait_for(10s) != std::future_status::ready) throw std::runtime_error("video never started");
        return audio(m, c, p, s);
    };
    EXPECT_EQ(runStages(stages, "/x.mov", ScanConfiguration(), {}).issues.size(), 4u);
}

/// A stage that runs until it is asked to stop, then fails with the cancellation error.
template <class Result>
Result runUntilStopped(std::stop_token stop, std::atomic<bool>& stopped) {
    for (int i = 0; i < 1000 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(5ms);
    stopped = stop.stop_requested();
    throw CancellationError();
}

TEST(ScanStages, FailureRulesPassTheRightErrorOn) {
    // The probe fails: only the first row is sent.
    {
        Stages stages = quickStages();
        stages.inspect = [](const std::filesystem::path&) -> VideoMediaInfo {
            throw LumivaneError("Lumivane.MediaInspector", 1, "No video track found in x.m4a.");
        };
        ProgressLog log;
        try {
            runStages(stages, "/x.m4a", ScanConfiguration(), log.callback());
            FAIL();
        } catch (const LumivaneError& error) {
            EXPECT_EQ(std::string(error.what()), "No video track found in x.m4a.");
        }
        ASSERT_EQ(log.rows.size(), 1u);
        EXPECT_EQ(log.rows[0].fractionCompleted, 0.04);
    }
    // The video stage fails: the audio stage is stopped and the video error passes on.
    {
        Stages stages = quickStages();
        std::atomic<bool> audioStopped{false};
        stages.scanVideo = [](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                              std::stop_token) -> FakeVideoResult {
            std::this_thread::sleep_for(20ms);
            throw LumivaneError("Lumivane.VideoFrameScanner", 3, "video failed");
        };
        stages.analyzeAudio = [&](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                                  std::stop_token stop) { return runUntilStopped<AudioScanResult>(stop, audioStopped); };
        ProgressLog log;
        EXPECT_THROW(
            {
                try {
                    runStages(stages, "/x.mov", ScanConfiguration(), log.callback());
                } catch (const LumivaneError& error) {
                    EXPECT_EQ(error.code(), 3);
                    throw;
                }
            },
            LumivaneError);
        EXPECT_TRUE(audioStopped);
        for (const auto& row : log.rows) EXPECT_NE(row.fractionCompleted, 1.0);
    }
    // The audio stage fails early: the video stage still runs to its end, then the audio error passes on.
    {
        Stages stages = quickStages();
        std::atomic<bool> videoFinished{false};
        auto video = stages.scanVideo;
        stages.scanVideo = [&, video](const VideoMediaInfo& m, const ScanConfiguration& c, const ProgressCallback& p,
                                      std::stop_token s) {
            std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(s.stop_requested());
            videoFinished = true;
            return video(m, c, p, s);
        };
        stages.analyzeAudio = [](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                                 std::stop_token) -> AudioScanResult { throw std::runtime_error("audio failed"); };
        bool visionRan = false;
        stages.analyzeVision = [&](const VideoMediaInfo&, const FakeVideoResult&, const AudioScanResult&,
                                   const ScanConfiguration&, const ProgressCallback&, std::stop_token) {
            visionRan = true;
            return FakeVisionResult{};
        };
        try {
            runStages(stages, "/x.mov", ScanConfiguration(), {});
            FAIL();
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "audio failed");
        }
        EXPECT_TRUE(videoFinished);
        EXPECT_FALSE(visionRan);
    }
    // Both fail: the video error wins even when the audio one came first.
    {
        Stages stages = quickStages();
        stages.scanVideo = [](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                              std::stop_token) -> FakeVideoResult {
            std::this_thread::sleep_for(30ms);
            throw std::runtime_error("video error");
        };
        stages.analyzeAudio = [](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                                 std::stop_token) -> AudioScanResult { throw std::runtime_error("audio error"); };
        try {
            runStages(stages, "/x.mov", ScanConfiguration(), {});
            FAIL();
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "video error");
        }
    }
    // The vision stage fails: its error passes on and no final row is sent.
    {
        Stages stages = quickStages();
        stages.analyzeVision = [](const VideoMediaInfo&, const FakeVideoResult&, const AudioScanResult&,
                                  const ScanConfiguration&, const ProgressCallback&, std::stop_token) -> FakeVisionResult {
            throw std::runtime_error("vision error");
        };
        ProgressLog log;
        EXPECT_THROW(runStages(stages, "/x.mov", ScanConfiguration(), log.callback()), std::runtime_error);
        for (const auto& row : log.rows) EXPECT_NE(row.phase, "Pre-flight check complete");
    }
}

TEST(ScanStagesConcurrency, CancellingTheCallerStopsBothStagesAndTheVideoErrorWins) {
    Stages stages = quickStages();
    std::atomic<bool> videoStopped{false}, audioStopped{false};
    stages.scanVideo = [&](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                           std::stop_token stop) { return runUntilStopped<FakeVideoResult>(stop, videoStopped); };
    stages.analyzeAudio = [&](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                              std::stop_token stop) { return runUntilStopped<AudioScanResult>(stop, audioStopped); };
    std::stop_source caller;
    std::thread canceller([&] {
        std::this_thread::sleep_for(30ms);
        caller.request_stop();
    });
    EXPECT_THROW(runStages(stages, "/x.mov", ScanConfiguration(), {}, caller.get_token()), CancellationError);
    canceller.join();
    EXPECT_TRUE(videoStopped);
    EXPECT_TRUE(audioStopped);
}

TEST(ScanStages, TheFractionNeverGoesDownWhateverOrderTheStagesReportIn) {
    Stages stages = quickStages();
    // The loudness analysis reports as it starts, while the frame scanner is at its
    // beginning; text recognition's workers finish out of order.
    std::promise<void> audioReported;
    stages.analyzeAudio = [&, audio = stages.analyzeAudio](const VideoMediaInfo& m, const ScanConfiguration& c,
                                                           const ProgressCallback& p, std::stop_token s) {
        auto result = audio(m, c, p, s);
        audioReported.set_value();
        return result;
    };
    stages.scanVideo = [&](const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback& progress,
                           std::stop_token) {
        progress(ScanProgress("video", 0.02, 24, 1000, 50));
        audioReported.get_future().wait();
        for (int n = 48; n <= 1000; n += 24) progress(ScanProgress("video", n / 1000.0 * 0.55, n, 1000, 50));
        return FakeVideoResult{1000, {}};
    };
    stages.analyzeVision = [](const VideoMediaInfo&, const FakeVideoResult&, const AudioScanResult&,
                              const ScanConfiguration&, const ProgressCallback& progress, std::stop_token) {
        progress(ScanProgress("vision", 0.65, 0, 0, 0));
        for (double fraction : {0.75, 0.72, 0.81, 0.94, 0.88}) progress(ScanProgress("ocr", fraction, 0, 0, 0));
        return FakeVisionResult{};
    };
    ProgressLog log;
    runStages(stages, "/x.mov", ScanConfiguration(), log.callback());

    double highest = 0;
    for (const ScanProgress& row : log.rows) {
        EXPECT_GE(row.fractionCompleted, highest) << row.phase;
        highest = std::max(highest, row.fractionCompleted);
    }
    const auto audio = std::find_if(log.rows.begin(), log.rows.end(), [](const ScanProgress& row) { return row.phase == "audio"; });
    ASSERT_NE(audio, log.rows.end());
    EXPECT_EQ(audio->fractionCompleted, 0.04) << "the audio row jumped ahead of the frame scanner";
    EXPECT_NEAR(log.rows.back().fractionCompleted, 1.0, 0.0);
}

TEST(ScanStagesConcurrency, AStopDuringTheVisionStageEndsTheScanWithoutAReport) {
    Stages stages = quickStages();
    std::stop_source caller;
    std::atomic<bool> visionStopped{false};
    stages.analyzeVision = [&](const VideoMediaInfo&, const FakeVideoResult&, const AudioScanResult&,
                               const ScanConfiguration&, const ProgressCallback&, std::stop_token stop) {
        caller.request_stop();  // the user cancels, or quits, while the frames are read
        visionStopped = stop.stop_requested();
        return FakeVisionResult{};  // what it had read: not a result to report
    };
    EXPECT_THROW(runStages(stages, "/x.mov", ScanConfiguration(), {}, caller.get_token()), CancellationError);
    EXPECT_TRUE(visionStopped);
}

TEST(ScanStagesConcurrency, ProgressFromBothStagesAtOnceIsDelivered) {
    Stages stages = quickStages();
    auto spam = [](const ProgressCallback& progress, const char* phase) {
        for (int i = 0; i < 500; ++i) progress(ScanProgress(phase, 0.5, i, 500, 1));
    };
    auto video = stages.scanVideo;
    auto audio = stages.analyzeAudio;
    stages.scanVideo = [&, video](const VideoMediaInfo& m, const ScanConfiguration& c, const ProgressCallback& p,
                                  std::stop_token s) {
        spam(p, "v");
        return video(m, c, p, s);
    };
    stages.analyzeAudio = [&, audio](const VideoMediaInfo& m, const ScanConfiguration& c, const ProgressCallback& p,
                                     std::stop_token s) {
        spam(p, "a");
        return audio(m, c, p, s);
    };
    ProgressLog log;
    runStages(stages, "/x.mov", ScanConfiguration(), log.callback());
    EXPECT_EQ(log.rows.size(), 1000u + 5u);
}

}  // namespace
}  // namespace lumivane
