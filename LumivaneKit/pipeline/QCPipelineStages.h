#pragma once
// The stage logic of a full scan, independent of the engines that fill each stage:
// probe, the colour-tag finding, the frame scanner and the loudness analysis side by
// side, the vision stage on what those two produced, and the ordered report.
//
// A video result type must expose `framesAnalyzed` and `issues`; a vision result type
// `issues` and `detectedTitles`. The real engines are wired in QCPipelineOrchestrator.cpp.

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "LumivaneKit/model/ColorMetadata.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/model/ScanProgress.h"
#include "LumivaneKit/model/ScanReport.h"

namespace lumivane::QCPipelineOrchestrator {

/// The colour-tag finding for a movie's colour metadata: critical for a gamma-shift risk,
/// a warning for missing tags, nothing when the tags match QuickTime or describe HDR.
std::optional<QCIssue> colorTagFinding(const ColorMetadata& metadata);

template <class VideoResult, class VisionResult>
struct ScanStages {
    std::function<VideoMediaInfo(const std::filesystem::path&)> inspect;
    std::function<VideoResult(const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                              std::stop_token)>
        scanVideo;
    std::function<AudioScanResult(const VideoMediaInfo&, const ScanConfiguration&, const ProgressCallback&,
                                  std::stop_token)>
        analyzeAudio;
    std::function<VisionResult(const VideoMediaInfo&, const VideoResult&, const AudioScanResult&,
                               const ScanConfiguration&, const ProgressCallback&, std::stop_token)>
        analyzeVision;
};

namespace detail {

/// One stage running on its own thread; its result or its error is kept for the waiter.
template <class Result>
class ChildStage {
public:
    template <class Work>
    explicit ChildStage(Work work)
        : thread_([this, work = std::move(work)]() mutable {
              try {
                  result_.emplace(work());
              } catch (...) {
                  error_ = std::current_exception();
              }
          }) {}

    ~ChildStage() { wait(); }
    ChildStage(const ChildStage&) = delete;
    ChildStage& operator=(const ChildStage&) = delete;

    /// Waits for the stage; returns its result or throws its error.
    Result take() {
        wait();
        if (error_) std::rethrow_exception(error_);
        return std::move(*result_);
    }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::optional<Result> result_;
    std::exception_ptr error_;
    std::thread thread_;  // last: it starts only after the members it writes exist
};

/// Passes a scan's progress rows on so that the fraction never goes down: the stages
/// report from several threads at once, text recognition from several workers. Each row
/// is passed on under a lock, its fraction raised to the highest passed on so far.
class ForwardProgress {
public:
    explicit ForwardProgress(ProgressCallback downstream) : downstream_(std::move(downstream)) {}

    void pass(ScanProgress row) {
        std::lock_guard lock(mutex_);
        row.fractionCompleted = std::max(row.fractionCompleted, highest_);
        highest_ = row.fractionCompleted;
        if (downstream_) downstream_(row);
    }
    /// A row that tells what runs, not how far the scan is: passed on at the fraction reached.
    void passPhase(ScanProgress row) {
        row.fractionCompleted = 0;
        pass(std::move(row));
    }

private:
    std::mutex mutex_;
    double highest_ = 0;
    ProgressCallback downstream_;
};

/// Asks a stop source to stop when the scope is left by an exception.
class StopOnUnwind {
public:
    explicit StopOnUnwind(std::stop_source& source) : source_(source) {}
    ~StopOnUnwind() {
        if (std::uncaught_exceptions() > exceptions_) source_.request_stop();
    }
    StopOnUnwind(const StopOnUnwind&) = delete;
    StopOnUnwind& operator=(const StopOnUnwind&) = delete;

private:
    std::stop_source& source_;
    int exceptions_ = std::uncaught_exceptions();
};

}  // namespace detail

/// Runs one full scan through the given stages. Blocking; call it from a worker thread.
///
/// The video and audio stages run at the same time under one stop source that follows
/// `stop`; the vision stage takes `stop` too, and a scan asked to stop by then ends with
/// CancellationError rather than a report of what the stages had done. The video result
/// is awaited first: when the video stage fails, the audio stage is stopped and waited
/// for and the video error is thrown; an audio failure is thrown once the video stage has
/// ended. Errors pass through unchanged. `onProgress` is called
/// from this thread, from both stage threads and from whatever threads the stages use,
/// one call at a time, and the fraction it receives never goes down. The loudness
/// analysis reports once, as it starts, while the frame scanner is still early in its own
/// band: its row is passed on at the fraction reached so far.
template <class VideoResult, class VisionResult>
ScanReport runStages(const ScanStages<VideoResult, VisionResult>& stages, const std::filesystem::path& url,
                     const ScanConfiguration& config, const ProgressCallback& onProgress, std::stop_token stop = {}) {
    detail::ForwardProgress forward(onProgress);
    const ProgressCallback progress = [&forward](const ScanProgress& row) { forward.pass(row); };
    const ProgressCallback audioProgress = [&forward](const ScanProgress& row) { forward.passPhase(row); };
    const auto start = std::chrono::steady_clock::now();
    progress(ScanProgress("Inspecting container & NCLC color tags...", 0.04, 0, 0, 0.0));

    const VideoMediaInfo mediaInfo = stages.inspect(url);

    std::optional<QCIssue> colourFinding;
    if (config.enableGammaCheck) colourFinding = colorTagFinding(mediaInfo.colorMetadata);

    // Both children stop when the caller asks, or when the video stage fails (audio only).
    std::stop_source children;
    std::stop_callback forwardStop(stop, [&children] { children.request_stop(); });
    std::stop_source audioOnly;
    std::stop_callback forwardToAudio(children.get_token(), [&audioOnly] { audioOnly.request_stop(); });

    std::optional<detail::ChildStage<VideoResult>> video;
    std::optional<detail::ChildStage<AudioScanResult>> audio;
    // Destroyed before the children, so an early exit stops them before waiting for them.
    const detail::StopOnUnwind stopChildrenOnError(children);
    video.emplace([&] { return stages.scanVideo(mediaInfo, config, progress, children.get_token()); });
    if (config.enableAudioHealth) {
        audio.emplace([&] { return stages.analyzeAudio(mediaInfo, config, audioProgress, audioOnly.get_token()); });
    }

    std::optional<VideoResult> videoResult;
    try {
        videoResult.emplace(video->take());
    } catch (...) {
        audioOnly.request_stop();
        if (audio) audio->wait();
        throw;
    }
    AudioScanResult audioResult =
        audio ? audio->take() : AudioScanResult{AudioHealthSummary::empty(), {}, {}};

    VisionResult visionResult = stages.analyzeVision(mediaInfo, *videoResult, audioResult, config, progress, stop);
    if (stop.stop_requested()) throw CancellationError();

    std::vector<QCIssue> issues;
    if (colourFinding) issues.push_back(std::move(*colourFinding));
    issues.insert(issues.end(), videoResult->issues.begin(), videoResult->issues.end());
    issues.insert(issues.end(), audioResult.issues.begin(), audioResult.issues.end());
    issues.insert(issues.end(), visionResult.issues.begin(), visionResult.issues.end());

    const std::int64_t frames = videoResult->framesAnalyzed;
    const double elapsed =
        std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.01);
    progress(ScanProgress("Pre-flight check complete", 1.0, frames, std::max(frames, mediaInfo.totalFrames),
                          static_cast<double>(frames) / elapsed));
    const auto scannedAt = std::chrono::system_clock::now();

    return ScanReport(Uuid::random(), scannedAt, elapsed, frames, mediaInfo, std::move(audioResult.summary),
                      std::move(issues), std::move(visionResult.detectedTitles), config.preset, std::nullopt,
                      std::nullopt);
}

}  // namespace lumivane::QCPipelineOrchestrator
