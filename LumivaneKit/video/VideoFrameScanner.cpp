/*
 * Decodes a video once, front to back, measures each picture on a 32 by 32 grid of samples, and
 * picks from those figures the frames to keep as images. Measuring, comparing and picking happen
 * on the scanning thread in frame order, because the sampling policy carries state from one frame
 * to the next. Kept frames go to a shared pool that scales them and files them in lists under a
 * lock. After the last frame the scan waits for those jobs, sorts the lists, and runs the enabled
 * flash and freeze detectors over the collected metrics.
 */
#include "LumivaneKit/video/VideoFrameScanner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Timecode.h"
#include "LumivaneKit/platform/concurrency/ThreadPriority.h"
#include "LumivaneKit/platform/concurrency/WorkerPool.h"
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"
#include "LumivaneKit/platform/memory/FrameMemory.h"
#include "LumivaneKit/platform/memory/PictureStore.h"
#include "LumivaneKit/video/Rec709Luma.h"

namespace lumivane::VideoFrameScanner {

namespace {

constexpr int kGrid = 32;
constexpr int kGridSamples = kGrid * kGrid;
// Also the number of permits per scan. A job holds its decoded picture until it is done, so this
// bounds the pictures a scan keeps alive for captures.
constexpr int kMaxCapturesInFlight = 8;

// ---------------------------------------------------------------------------------------
// The process-wide pool that turns kept frames into images, off the decoding thread.

WorkerPool& captureQueue() {
    static WorkerPool pool(kMaxCapturesInFlight);
    return pool;
}

/// The state the capture jobs of one scan share with it.
struct CaptureShared {
    std::mutex mutex;  // guards the three lists
    std::vector<SampledVideoFrame> aiFrames;
    std::vector<LipSyncSampleFrame> lipSyncFrames;
    std::vector<SampledVideoFrame> redSlateCandidates;
    KeptFrameCallback onKeptFrame;  // set before the first capture starts
    std::shared_ptr<PictureStore> store;  // set before the first capture starts; null: images stay in memory

    // The scanning thread takes a permit before submitting and the job gives it back, so decoding
    // stalls at eight pending captures instead of piling up pictures.
    std::counting_semaphore<kMaxCapturesInFlight> permits{kMaxCapturesInFlight};

    std::mutex groupMutex;  // the wait group of jobs in flight
    std::condition_variable groupEmpty;
    int inFlight = 0;

    void enter() {
        std::lock_guard lock(groupMutex);
        ++inFlight;
    }
    void leave() {
        {
            std::lock_guard lock(groupMutex);
            --inFlight;
        }
        // The job's own shared_ptr keeps this object alive through the notify, even if the waiter
        // wakes first and drops the scan's reference.
        groupEmpty.notify_all();
    }
    void waitAll() {
        std::unique_lock lock(groupMutex);
        groupEmpty.wait(lock, [this] { return inFlight == 0; });
    }
};

/// Waits for the capture jobs of a scan however the scan ends.
struct CaptureDrain {
    CaptureShared& shared;
    ~CaptureDrain() { shared.waitAll(); }
};

struct CaptureJob {
    VideoFrame frame;
    SamplingDecision decision;
    std::int64_t frameIndex;
    double timeSeconds;
    float meanLuma;
};

// Scales without a lock and takes the mutex only to append. Jobs may finish in any order, so the
// lists stay unsorted until the scan has drained them.
void runCapture(const CaptureJob& job, CaptureShared& shared) {
    FrameImage aiImage;
    FrameImage redSlateImage;
    FrameImage lipSyncImage;
    try {
        // Each image goes into the scan's picture store at once and waits there for the
        // vision stage, taking no memory meanwhile.
        if (job.decision.aiFrame) aiImage = FrameImage(makeDownscaledCGImage(job.frame, 1280), shared.store);
        if (job.decision.redSlateCandidate) {
            // A frame wanted for both purposes is scaled once, with the 1280 limit, and shared;
            // the 960 version is made only when there is no AI image.
            redSlateImage = aiImage ? aiImage : FrameImage(makeDownscaledCGImage(job.frame, 960), shared.store);
        }
        // The lip-sync check follows the mouth from frame to frame, so the cheapest
        // resampling serves it: these are the most numerous images the scan keeps.
        if (job.decision.lipSyncFrame) {
            lipSyncImage = FrameImage(makeDownscaledCGImage(job.frame, 640, RgbScaling::twoTap), shared.store);
        }
    } catch (...) {
        // An image that cannot be made is simply missing.
    }
    const SampledVideoFrame kept{job.frameIndex, job.timeSeconds, job.decision.aiSceneCut, job.meanLuma, aiImage};
    {
        std::lock_guard lock(shared.mutex);
        // After a throw, images made earlier in the try block are still filed. A failed one has
        // already used up its place in the policy's quota.
        if (aiImage) shared.aiFrames.push_back(kept);
        if (redSlateImage) {
            shared.redSlateCandidates.push_back(
                {job.frameIndex, job.timeSeconds, job.decision.redSlateSceneCut, job.meanLuma, redSlateImage});
        }
        if (lipSyncImage) shared.lipSyncFrames.push_back({job.frameIndex, job.timeSeconds, lipSyncImage});
    }
    // Runs outside the mutex, so a slow callback does not block other appends. It must expect to
    // be called off the scanning thread and out of frame order.
    if (aiImage && shared.onKeptFrame) shared.onKeptFrame(kept);
}

template <class T>
void sortByFrame(std::vector<T>& list) {
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.frameIndex < b.frameIndex; });
}

// The last test demands a clear lead over the other channels: r 0.50, g 0.17, b 0.10 passes the
// three thresholds but fails with a lead of 0.33.
inline bool isRed(float r, float g, float b) { return r > 0.48f && g < 0.18f && b < 0.18f && r - std::max(g, b) > 0.35f; }
inline bool isMagenta(float r, float g, float b) { return r > 0.55f && b > 0.35f && g < 0.16f; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Measurement

std::optional<FrameStatistics> measureFrame(const PixelSampler& picture, float* grid) {
    // An empty result leaves the grid untouched, and the scan then keeps its last measured grid
    // for the next comparison.
    if (!picture.valid()) return std::nullopt;
    const int W = picture.width();
    const int H = picture.height();
    if (W < 1 || H < 1) return std::nullopt;
    float sum = 0, sumSquares = 0;
    int red = 0, magenta = 0;
    const bool yuv = picture.kind() == PixelSampler::Kind::yuv;
    for (int i = 0; i < kGrid; ++i) {
        // The offset of a 64th moves samples towards the middle of their cells: for H 1080 the
        // rows are 16, 49, 83 and so on to 1062. A picture smaller than the grid repeats rows;
        // with H 8 each is read four times.
        const int row = std::min(H / 64 + (H * i) / kGrid, H - 1);
        for (int k = 0; k < kGrid; ++k) {
            const int col = std::min(W / 64 + (W * k) / kGrid, W - 1);
            float y, r, g, b;
            bool testColour;
            if (yuv) {
                const int Y = picture.luma(row, col);
                // Maps video-range luma to 0 to 1: 16 gives 0, 235 gives 1, and values beyond are
                // clamped.
                y = std::clamp((static_cast<float>(Y) - 16.0f) * 0.00456621f, 0.0f, 1.0f);
                const Chroma8 c = picture.chroma(row, col);
                const float cb = static_cast<float>(c.cb) - 128.0f;
                const float cr = static_cast<float>(c.cr) - 128.0f;
                // At cr 24 or less, r leads g by at most 2.326 * 24 + 0.213 * 127, about 83 of 255
                // or 0.33. isRed needs over 0.35 and isMagenta over 0.39, so skipping the
                // conversion loses no hit.
                testColour = cr > 24.0f;
                if (testColour) {
                    const float yl = 1.164f * (static_cast<float>(Y) - 16.0f);
                    r = (yl + 1.793f * cr) * 0.003921569f;
                    g = (yl - 0.213f * cb - 0.533f * cr) * 0.003921569f;
                    b = (yl + 2.112f * cb) * 0.003921569f;
                } else {
                    r = g = b = 0;
                }
            } else {
                const Rgb8 px = picture.rgb(row, col);
                r = px.r / 255.0f;
                g = px.g / 255.0f;
                b = px.b / 255.0f;
                y = rec709Luma(r, g, b);
                testColour = true;
            }
            grid[i * kGrid + k] = y;
            sum += y;
            sumSquares += y * y;
            if (testColour) {
                if (isRed(r, g, b)) ++red;
                if (isMagenta(r, g, b)) ++magenta;
            }
        }
    }
    FrameStatistics stats;
    stats.meanLuma = sum / kGridSamples;
    // Variance is the mean square minus the squared mean. Rounding can push it just below zero on
    // a flat picture, and the clamp keeps the square root from giving NaN.
    stats.lumaStdDev = std::sqrt(std::max(sumSquares / kGridSamples - stats.meanLuma * stats.meanLuma, 0.0f));
    stats.redFraction = static_cast<float>(red) / kGridSamples;
    stats.magentaFraction = static_cast<float>(magenta) / kGridSamples;
    return stats;
}

// The mean shows a change of the whole picture, the maximum a local one: a single sample changing
// by 0.8 gives a mean of only 0.0008.
void gridDifference(const float* current, const float* previous, float& sadFromPrev, float& maxTileDiff) {
    float sum = 0, largest = 0;
    for (int i = 0; i < kGridSamples; ++i) {
        const float d = std::fabs(current[i] - previous[i]);
        sum += d;
        largest = std::max(largest, d);
    }
    sadFromPrev = sum / kGridSamples;
    maxTileDiff = largest;
}

ImageRef makeDownscaledCGImage(const VideoFrame& frame, double maxWidth) {
    return makeDownscaledCGImage(frame, maxWidth, RgbScaling::area);
}

ImageRef makeDownscaledCGImage(const VideoFrame& frame, double maxWidth, RgbScaling scaling) {
    if (!frame.hasPicture()) return nullptr;
    // Fractions are dropped, and anything below 1, NaN included, becomes a limit of 1.
    const int limit = maxWidth >= 1 ? static_cast<int>(std::floor(maxWidth)) : 1;
    return convertToRgb(frame.picture.get(), limit, scaling);
}

// ---------------------------------------------------------------------------------------
// Sampling policy

FrameSamplingPolicy::FrameSamplingPolicy(double fps, double durationSeconds, bool lipSync)
    : lipSyncStride_(std::max<std::int64_t>(1, Timecode::roundToInt64(fps / 12.0))),
      aiInterval_(durationSeconds > 600 ? 2.0 : 0.85),
      lipSync_(lipSync) {}

// Call once per frame in rising order: every decision moves the timers, countdown and quotas that
// later ones depend on.
SamplingDecision FrameSamplingPolicy::decide(std::int64_t f, double t, const FrameMetrics& m) {
    SamplingDecision d;
    const bool sceneCut = f >= 1 && m.sadFromPrev > 0.17f;
    // The gap runs from the last accepted candidate, so a slate held at 25 fps yields roughly
    // every tenth frame.
    if ((m.redFraction > 0.4f || m.magentaFraction > 0.4f) && t - lastRedSlate_ >= 0.4) {
        d.redSlateCandidate = true;
        d.redSlateSceneCut = sceneCut;
        lastRedSlate_ = t;
    }
    bool dueAfterCut = false;
    if (sceneCut) {
        sceneCutCountdown_ = 1;
    } else {
        // The picture is taken two frames after a cut: a cut at frame 100 sets 1, frame 101 lowers
        // it to 0, and frame 102 is due, leaving -1 for idle. A new cut restarts the count, so a
        // run of cuts gives one picture once it ends.
        dueAfterCut = sceneCutCountdown_ == 0;
        sceneCutCountdown_ = sceneCutCountdown_ > 0 ? sceneCutCountdown_ - 1 : -1;
    }
    const bool dueOnClock = t - lastClockAI_ >= aiInterval_;
    if ((dueOnClock || dueAfterCut) && aiCount_ < kMaxAIFrames) {
        d.aiFrame = true;
        d.aiSceneCut = dueAfterCut;
        ++aiCount_;
        // A capture due only to a cut leaves the clock alone, so the regular rhythm is not
        // shifted.
        if (dueOnClock) lastClockAI_ = t;
    }
    // The stride aims at about twelve frames a second: at 60 fps it is 5, so frames 0, 5 and 10
    // qualify. Near-black frames are passed over without using quota.
    if (lipSync_ && lipSyncCount_ < kMaxLipSyncFrames && f % lipSyncStride_ == 0 && m.meanLuma > 0.06f) {
        d.lipSyncFrame = true;
        ++lipSyncCount_;
    }
    return d;
}

// ---------------------------------------------------------------------------------------
// The scan

VideoScanResult scan(const VideoMediaInfo& mediaInfo, const ScanConfiguration& config,
                     const ProgressCallback& onProgress, std::stop_token stopToken) {
    return scan(mediaInfo, config, onProgress, std::move(stopToken), KeptFrameCallback{});
}

VideoScanResult scan(const VideoMediaInfo& mediaInfo, const ScanConfiguration& config,
                     const ProgressCallback& onProgress, std::stop_token stopToken,
                     const KeptFrameCallback& onKeptFrame) {
    keepFreedFrameMemory();
    VideoScanResult result;
    // Keeps the fallback time f / fps finite when the reported rate is 0.
    const double fps = std::max(mediaInfo.frameRate, 1.0);

    std::unique_ptr<VideoDecoder> decoder;
    try {
        decoder = VideoDecoder::open(mediaInfo.url, 0, kErrorDomain, 3, 2);
    } catch (const LumivaneError& error) {
        if (error.domain() == kErrorDomain && error.code() == 2) {
            throw LumivaneError(kErrorDomain, 2, "Unable to attach VideoToolbox track output.");
        }
        throw;
    }
    // Without a decoder the frame stages are skipped, yet the variable frame rate warning can
    // still be added.
    if (decoder) {
        // A damaged stream fails the scan: the decoder's concealment must never pass a
        // broken master off as clean.
        decoder->reportDamage();
        const std::int64_t total = mediaInfo.totalFrames < 2 ? 1 : mediaInfo.totalFrames;
        const std::int64_t nominal = Timecode::roundToInt64(fps);
        FrameSamplingPolicy policy(fps, mediaInfo.durationSeconds, config.enableLipSync && mediaInfo.hasAudioTrack);

        std::vector<FrameMetrics> metrics;
        // Only a hint, so a negative or huge reported count is clamped; the vector still grows
        // past it when needed.
        metrics.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(mediaInfo.totalFrames, 0, 120000)));
        std::vector<QCIssue> edgeIssues;
        auto shared = std::make_shared<CaptureShared>();
        shared->onKeptFrame = onKeptFrame;
        shared->store = PictureStore::createTemporary();
        // Declared after shared, so it is destroyed first and still has an object to wait on. It
        // covers exits with no explicit wait, such as a throwing progress callback.
        CaptureDrain drain{*shared};

        std::vector<float> gridA(kGridSamples, 0.0f), gridB(kGridSamples, 0.0f);
        float* current = gridA.data();
        float* previous = gridB.data();
        bool hasPrevious = false;
        // Far enough back that the first frame, at time 0 or later, meets the 2.5 second gap.
        double lastEdgeTime = -10.0;
        std::int64_t counter = 0;
        const auto start = std::chrono::steady_clock::now();

        VideoFrame frame;
        for (;;) {
            if (stopToken.stop_requested()) {
                shared->waitAll();
                throw CancellationError();
            }
            bool got = false;
            try {
                got = decoder->read(frame);
            } catch (const VideoDecodeError& error) {
                shared->waitAll();
                // The counter has not advanced yet, so this position is zero-based.
                const std::string position = std::to_string(counter) + " of " + std::to_string(mediaInfo.totalFrames);
                if (error.kind() == VideoDecodeError::Kind::damagedFrame) {
                    throw LumivaneError(kErrorDomain, 4, "Video frame " + position + " is damaged: " + error.what() + ".");
                }
                throw LumivaneError(kErrorDomain, 4, "Video decoding stopped at frame " + position + ": " + error.what());
            }
            if (!got) break;
            if (!frame.hasPicture()) {
                // A frame without a picture still takes an index, which keeps later indexes in
                // step, but adds no record; a position in metrics can therefore differ from its
                // frameIndex.
                ++counter;
                continue;
            }
            const std::int64_t f = counter;
            double t = frame.timeSeconds;
            if (!std::isfinite(t)) {
                t = static_cast<double>(f) / fps;
            } else if (t < 0) {
                t = 0;
            }
            // lastEdgeTime moves only on a hit, so until a sliver is found every twelfth frame
            // qualifies.
            const bool edgeQualifies = config.enableEdgeBlanking && f % 12 == 0 && t - lastEdgeTime >= 2.5;

            FrameMetrics record;
            record.frameIndex = f;
            record.timeSeconds = t;
            std::optional<EdgeSliverHit> hit;
            bool measured = false;
            {
                const auto sampling = frame.sampler();
                if (const auto stats = measureFrame(sampling.sampler, current)) {
                    measured = true;
                    record.meanLuma = stats->meanLuma;
                    record.lumaStdDev = stats->lumaStdDev;
                    record.redFraction = stats->redFraction;
                    record.magentaFraction = stats->magentaFraction;
                    if (edgeQualifies && record.meanLuma > 0.12f) hit = detectEdgeBlankingSliver(sampling.sampler);
                }
            }
            // After an unmeasured frame, the next measured one is compared with the last grid that
            // was filled, not with its direct neighbour.
            if (measured && hasPrevious) gridDifference(current, previous, record.sadFromPrev, record.maxTileDiff);
            metrics.push_back(record);

            if (hit) {
                edgeIssues.push_back(makeEdgeBlankingIssue(*hit, f, t, nominal));
                lastEdgeTime = t;
            }

            const SamplingDecision decision = policy.decide(f, t, record);
            if (decision.any()) {
                shared->permits.acquire();
                // Must come before submit: otherwise waitAll could see zero while the job is still
                // queued.
                shared->enter();
                auto job = std::make_shared<CaptureJob>(CaptureJob{frame, decision, f, t, record.meanLuma});
                captureQueue().submit([job, shared] {
                    // Captures only have to keep up; the decoder's threads come first.
                    thread_local const bool lowered = (lowerCurrentThreadPriority(), true);
                    (void)lowered;
                    runCapture(*job, *shared);
                    // The picture goes before the permit, so the permits truly bound the pictures
                    // held. leave comes last, since the scan may collect the lists as soon as it
                    // runs.
                    job->frame.picture.reset();
                    shared->permits.release();
                    shared->leave();
                });
            }

            ++counter;
            if (counter % 24 == 0 && onProgress) {
                const double elapsed =
                    std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.001);
                const double rate = static_cast<double>(counter) / elapsed;
                // The scan's share of progress stops at 0.55, even if more frames arrive than were
                // announced; 3000 of 6000 gives 0.275.
                const double fraction = std::min(static_cast<double>(counter) / static_cast<double>(total) * 0.55, 0.55);
                onProgress(ScanProgress("Hardware scanning video frames (" +
                                            std::to_string(static_cast<std::int64_t>(rate)) + " fps \u00B7 NV12)...",
                                        fraction, counter, total, rate));
            }
            frame = VideoFrame{};
            if (measured) {
                hasPrevious = true;
                // Swapping pointers makes this grid the previous one without a copy; an unmeasured
                // frame must not swap, as its grid was never filled.
                std::swap(current, previous);
            }
        }
        // Every job must have appended before the lists are moved out, or late images would be
        // lost.
        shared->waitAll();

        result.framesAnalyzed = counter;
        {
            std::lock_guard lock(shared->mutex);
            result.sampledFrames = std::move(shared->aiFrames);
            result.lipSyncFrames = std::move(shared->lipSyncFrames);
            result.redSlateCandidates = std::move(shared->redSlateCandidates);
        }
        sortByFrame(result.sampledFrames);
        sortByFrame(result.lipSyncFrames);
        sortByFrame(result.redSlateCandidates);

        if (config.enableFlashAndOffline) {
            auto found = detectFlashAndDeadFrames(metrics, fps);
            result.issues.insert(result.issues.end(), found.begin(), found.end());
        }
        if (config.enableFrozenFrame) {
            auto found = detectFrozenFrames(metrics, fps, config.frozenFrameMinCount);
            result.issues.insert(result.issues.end(), found.begin(), found.end());
        }
        // Issues are grouped by detector, flash first, then frozen, then edge, so the list as a
        // whole is not sorted by time.
        if (config.enableEdgeBlanking) result.issues.insert(result.issues.end(), edgeIssues.begin(), edgeIssues.end());
    }
    if (mediaInfo.isVariableFrameRate) result.issues.push_back(makeVariableFrameRateIssue(fps));
    return result;
}

}  // namespace lumivane::VideoFrameScanner
