/*
 * Runs the vision stage by giving four detectors a thread each and joining their findings in a
 * fixed order. The calling thread starts them, then collects their results one after another, so
 * the merged list does not depend on which detector finishes first. The tasks read the caller's
 * arguments and the local frame rates by reference, so none may outlive the call. Both a caller's
 * stop and a detector's error travel as stop requests to the tasks, and the threads are joined
 * before the call returns or throws.
 */
#include "LumivaneKit/video/VisionAIEngine.h"

#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <thread>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/video/DuplicateBRollDetector.h"
#include "LumivaneKit/video/LipSyncDriftDetector.h"

namespace lumivane::VisionAIEngine {

VisionWorkQueue& ocrQueue() {
    // Allocated once and never deleted: the queue's worker threads are detached and loop forever,
    // so destroying it at program exit would pull the mutex and job list from under them.
    static auto* queue = new VisionWorkQueue("com.ostrel.lumivane.vision.ocr", VisionWorkQueue::Kind::concurrent);
    return *queue;
}

VisionWorkQueue& enhanceQueue() {
    static auto* queue = new VisionWorkQueue("com.ostrel.lumivane.vision.enhance", VisionWorkQueue::Kind::concurrent);
    return *queue;
}

VisionWorkQueue& featurePrintQueue() {
    // Serial means one worker thread, so jobs run one at a time in the order they were queued.
    static auto* queue = new VisionWorkQueue("com.ostrel.lumivane.vision.featureprint", VisionWorkQueue::Kind::serial);
    return *queue;
}

VisionWorkQueue& faceQueue() {
    static auto* queue = new VisionWorkQueue("com.ostrel.lumivane.vision.face", VisionWorkQueue::Kind::serial);
    return *queue;
}

double stageFPS(double frameRate) {
    // Needed because std::max(NaN, 1.0) compares false and would return the NaN. A rate of 0
    // becomes 1.0, while 23.976 passes unchanged and rounds to a nominal 24.
    if (std::isnan(frameRate)) return 1.0;
    return std::max(frameRate, 1.0);
}

std::int64_t nominalFPS(double frameRate) { return Timecode::roundToInt64(stageFPS(frameRate)); }

namespace {

// One detector running on a thread of its own; its result or error is collected
// when awaited. A stop request reaches it through its stop token.
template <typename T>
class ChildTask {
public:
    template <typename F>
    explicit ChildTask(F body)
        : future_(promise_.get_future()), thread_([this, body = std::move(body)](std::stop_token stop) mutable {
              try {
                  promise_.set_value(body(stop));
              } catch (...) {
                  // An exception leaving a thread's function would end the process, so it is kept
                  // for await() to rethrow.
                  promise_.set_exception(std::current_exception());
              }
          }) {}

    // Blocks until the body has delivered, and may be called only once, since get() empties the
    // future.
    T await() { return future_.get(); }
    void cancel() { thread_.request_stop(); }
    void waitUntilEnded() {
        if (thread_.joinable()) thread_.join();
    }

private:
    // The order of these members matters: the thread starts last, when the promise is ready, and
    // is destroyed first, its destructor requesting a stop and joining while the promise still
    // exists.
    std::promise<T> promise_;
    std::future<T> future_;
    std::jthread thread_;
};

using SuiteResult = std::pair<std::vector<QCIssue>, std::vector<DetectedTitleAppearance>>;

}  // namespace

VisionAIResult analyze(const VideoMediaInfo& mediaInfo, const VideoScanResult& videoResult,
                       const AudioScanResult& audioResult, const ScanConfiguration& config,
                       const ProgressCallback& onProgress, std::stop_token stop, EarlyTextReading* early) {
    const double fps = stageFPS(mediaInfo.frameRate);
    const std::int64_t nominal = nominalFPS(mediaInfo.frameRate);

    if (onProgress) onProgress(ScanProgress("Running parallel Neural Engine AI QC...", 0.65, 0, 0, 0));

    ChildTask<std::vector<QCIssue>> offline([&](std::stop_token token) -> std::vector<QCIssue> {
        if (!config.enableFlashAndOffline || videoResult.redSlateCandidates.empty()) return {};
        return verifyMediaOfflineSlatesParallel(videoResult.redSlateCandidates, nominal, token);
    });
    ChildTask<SuiteResult> suite([&](std::stop_token token) -> SuiteResult {
        const bool any = config.enableWatermarkScan || config.enableTitleSpellcheck || config.enablePrivacyRadar ||
                         config.enableSafeZoneCheck;
        if (!any || videoResult.sampledFrames.empty()) return {};
        return runOCRSuiteParallel(mediaInfo, videoResult.sampledFrames, config, nominal, onProgress, early, token);
    });
    ChildTask<std::vector<QCIssue>> broll([&](std::stop_token token) -> std::vector<QCIssue> {
        if (!config.enableDuplicateBRoll || videoResult.sampledFrames.size() < 4) return {};
        return detectDuplicateBRoll(videoResult.sampledFrames, config.duplicateBRollMaxDistance,
                                    config.duplicateBRollMinSeparationSeconds, nominal, token);
    });
    ChildTask<std::optional<QCIssue>> lipSync([&](std::stop_token token) -> std::optional<QCIssue> {
        if (!config.enableLipSync || !mediaInfo.hasAudioTrack || videoResult.lipSyncFrames.size() < 16 ||
            audioResult.speechEnvelope.empty()) {
            return std::nullopt;
        }
        // Takes the unrounded rate, where the other detectors get the nominal one.
        return detectLipSyncDrift(videoResult.lipSyncFrames, audioResult.speechEnvelope, fps, token);
    });

    // A stop request of the caller reaches every detector still running.
    std::stop_callback passOn(stop, [&] {
        // Runs at once, on this thread, if the stop was requested before the callback was
        // registered.
        offline.cancel();
        suite.cancel();
        broll.cancel();
        lipSync.cancel();
    });

    // Await in detector order; on the first error cancel those not yet awaited, wait
    // for them (last started first) and pass the error on.
    int awaited = 0;
    // An error surfaces only when its detector's turn comes: if lip-sync fails first, the three
    // before it are still awaited. If the suite throws, awaited is 1, so suite, broll and lipSync
    // are cancelled and offline, already finished, is not.
    try {
        auto offlineIssues = offline.await();
        awaited = 1;
        auto suiteResult = suite.await();
        awaited = 2;
        auto brollIssues = broll.await();
        awaited = 3;
        auto lipSyncIssue = lipSync.await();
        awaited = 4;
        // A stop that came as the last detector ended still ends the stage without a result.
        if (stop.stop_requested()) throw CancellationError();

        VisionAIResult result;
        result.issues.reserve(offlineIssues.size() + suiteResult.first.size() + brollIssues.size() + 1);
        result.issues.insert(result.issues.end(), offlineIssues.begin(), offlineIssues.end());
        result.issues.insert(result.issues.end(), suiteResult.first.begin(), suiteResult.first.end());
        result.issues.insert(result.issues.end(), brollIssues.begin(), brollIssues.end());
        if (lipSyncIssue) result.issues.push_back(std::move(*lipSyncIssue));
        result.detectedTitles = std::move(suiteResult.second);
        return result;
    } catch (...) {
        // Every cancel comes before the first wait, so the remaining detectors wind down together
        // rather than one by one.
        if (awaited < 4) lipSync.cancel();
        if (awaited < 3) broll.cancel();
        if (awaited < 2) suite.cancel();
        if (awaited < 1) offline.cancel();
        lipSync.waitUntilEnded();
        broll.waitUntilEnded();
        suite.waitUntilEnded();
        offline.waitUntilEnded();
        throw;
    }
}

}  // namespace lumivane::VisionAIEngine
