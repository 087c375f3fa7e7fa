/*
 * Turns one time range of two movies into a list of differences, one per thumbnail pair. Two
 * decoder threads each fill a bounded channel with thumbnails, while the calling thread takes
 * batches from both, pairs them by position and measures them, spreading larger batches over a
 * shared worker pool. The threads share a cancel flag, the channels and one locked slot for the
 * first decoder error. Both movies must be open before decoding starts, and both decoders must
 * have joined before the error is checked and the samples are returned.
 */
#include "LumivaneKit/video/RevisionDiffPipeline.h"

#include "LumivaneKit/platform/concurrency/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <latch>
#include <mutex>
#include <thread>
#include <utility>

#include "LumivaneKit/model/Errors.h"

namespace lumivane {

namespace {

// As a sum over all cells the gate lies at 0.012 * 261120 = 3133.44, so a total difference of 3134
// is the smallest that passes.
constexpr float kBoxGateMeanDiff = 0.012f;
constexpr int kChangedCellThreshold = 12;
constexpr std::size_t kParallelFromPairs = 8;

/// A small process-wide pool for comparing large batches in parallel. Created on
/// first use; its workers sleep between jobs.
WorkerPool& diffWorkerPool() {
    // A static local is initialised once even when several chunks arrive here together, so they
    // all share this pool. An unknown core count of 0 still gives two workers.
    static WorkerPool pool(std::min(std::max(2u, std::thread::hardware_concurrency()), 8u));
    return pool;
}

/// Compares pairs [0, n) of the unread parts of both batches into `out`, each
/// iteration writing only its own sample.
void comparePairs(const CompactLumaFrame* a, const CompactLumaFrame* b, std::size_t n, std::int64_t firstFrame,
                  FrameDiffSample* out) {
    if (n < kParallelFromPairs) {
        for (std::size_t k = 0; k < n; ++k) out[k] = compareLumaPair(a[k], b[k], firstFrame + static_cast<std::int64_t>(k));
        return;
    }
    auto& pool = diffWorkerPool();
    // The calling thread takes a part as well, hence the + 1, and n / 4 keeps at least four pairs
    // in each part. With 8 workers, 64 pairs make 9 parts and 10 pairs make 2.
    const std::size_t parts = std::min<std::size_t>(pool.workerCount() + 1, n / 4);
    // Counts only the submitted parts, since part 0 runs on this thread.
    std::latch done(static_cast<std::ptrdiff_t>(parts - 1));
    auto runPart = [=](std::size_t part) {
        // One part's end uses the same formula as the next part's begin, so there is no gap or
        // overlap. For 64 pairs in 9 parts, part 0 covers 0 to 6 and part 8 covers 56 to 63.
        const std::size_t begin = n * part / parts;
        const std::size_t end = n * (part + 1) / parts;
        for (std::size_t k = begin; k < end; ++k) {
            out[k] = compareLumaPair(a[k], b[k], firstFrame + static_cast<std::int64_t>(k));
        }
    };
    for (std::size_t part = 1; part < parts; ++part) {
        pool.submit([&done, runPart, part] {
            runPart(part);
            done.count_down();
        });
    }
    runPart(0);
    // The jobs hold a reference to the latch and pointers into the caller's batches, so this
    // function must not return before the last one has counted down.
    done.wait();
}

}  // namespace

RevisionDiffTimeRange RevisionDiffTimeRange::fromSeconds(double startSeconds, double durationSeconds) {
    // Start and duration are rounded separately, so the end can be a tick off: 0.4 ticks each
    // round to 0 and 0, while their sum of 0.8 would round to 1.
    auto ticks = [](double seconds) { return static_cast<std::int64_t>(std::llround(seconds * kTimescale)); };
    return RevisionDiffTimeRange{ticks(startSeconds), ticks(durationSeconds)};
}

void sampleDiffGrid(const std::uint8_t* plane, int width, int height, std::ptrdiff_t bytesPerRow,
                    std::array<std::uint8_t, kDiffGridCells>& grid) {
    grid.fill(0);
    if (plane == nullptr || width <= 0 || height <= 0) return;
    for (int i = 0; i < kDiffGridSize; ++i) {
        // The offset is computed in ptrdiff_t, so a large plane does not overflow int, and the
        // stride may be wider than the visible row.
        const std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(diffGridPosition(height, i)) * bytesPerRow;
        for (int j = 0; j < kDiffGridSize; ++j) {
            grid[static_cast<std::size_t>(i * kDiffGridSize + j)] = row[diffGridPosition(width, j)];
        }
    }
}

std::uint8_t videoToFullRangeLuma(std::uint8_t y) {
    if (y < 16) return 0;
    if (y >= 235) return 255;
    // 126 becomes 255 * 110 / 219 = 128 and 234 becomes 253. The early return below 16 keeps a
    // negative value from wrapping in the cast.
    return static_cast<std::uint8_t>(255 * (y - 16) / 219);
}

CompactLumaFrame makeCompactLumaFrame(const DiffDecodedPicture& picture, double timeSeconds) {
    CompactLumaFrame frame;
    frame.timeSeconds = timeSeconds;
    switch (picture.gridKind) {
        case DiffLumaGrid::videoRange:
            for (std::size_t k = 0; k < kDiffGridCells; ++k) frame.luma[k] = videoToFullRangeLuma(picture.grid[k]);
            break;
        case DiffLumaGrid::fullRange:
            frame.luma = picture.grid;
            break;
        // The luma array starts zeroed, so an unreadable picture becomes a black thumbnail, and
        // two of them compare as equal.
        case DiffLumaGrid::none:
            break;
    }
    return frame;
}

FrameDiffSample compareLumaPair(const CompactLumaFrame& a, const CompactLumaFrame& b, std::int64_t frame) {
    FrameDiffSample sample;
    sample.frame = frame;
    // The sample carries the time of side a only. Pairs are matched by position, so the time of b
    // may differ and is not looked at.
    sample.time = a.timeSeconds;
    // The largest possible sum is 1024 * 255 = 261120, which fits easily and is also the divisor
    // that brings the mean to the range 0 to 1.
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < kDiffGridCells; ++k) {
        sum += static_cast<std::uint32_t>(std::abs(int{a.luma[k]} - int{b.luma[k]}));
    }
    sample.meanDiff = static_cast<float>(sum) / 261120.0f;
    // A strong but tiny change gets no box: one cell going from 0 to 255 gives a mean of about
    // 0.001. A box can also stay empty above the gate, as when every cell differs by 11, a mean of
    // about 0.043.
    if (sample.meanDiff > kBoxGateMeanDiff) {
        for (int r = 0; r < kDiffGridSize; ++r) {
            for (int c = 0; c < kDiffGridSize; ++c) {
                const std::size_t k = static_cast<std::size_t>(r * kDiffGridSize + c);
                if (std::abs(int{a.luma[k]} - int{b.luma[k]}) >= kChangedCellThreshold) {
                    // The bounds are inclusive. They start at 32 and -1, so the first changed cell
                    // sets both the minimum and the maximum.
                    sample.minC = std::min<std::int64_t>(sample.minC, c);
                    sample.maxC = std::max<std::int64_t>(sample.maxC, c);
                    sample.minR = std::min<std::int64_t>(sample.minR, r);
                    sample.maxR = std::max<std::int64_t>(sample.maxR, r);
                }
            }
        }
    }
    return sample;
}

void decodeDiffStream(DiffMovie& movie, const std::optional<RevisionDiffTimeRange>& range, double fps,
                      AtomicBool& cancelFlag, BoundedFrameChannel<CompactLumaFrame>& channel) {
    std::unique_ptr<DiffFrameReader> reader = movie.startReading(range);
    if (!reader) {
        throw LumivaneError(kRevisionDiffErrorDomain, 4, "AVAssetReader failed to start.");
    }
    // The rate serves only for times the stream does not give. NaN fails the first test, and
    // infinity or a value below 1 also falls back to 1, so the division below is always defined.
    const double rate = (fps >= 1 && std::isfinite(fps)) ? fps : 1.0;
    std::int64_t samplesRead = 0;
    DiffDecodedPicture picture;
    for (;;) {
        if (cancelFlag.value()) return;
        picture.presentationSeconds.reset();
        picture.hasImage = true;
        picture.gridKind = DiffLumaGrid::videoRange;
        if (!reader->next(picture)) return;
        if (!picture.hasImage) {
            // The sample is counted so that later fallback times keep their place: at 25 fps, a
            // picture after one good and one empty sample gets 2 / 25 = 0.08 s. Nothing is sent,
            // so it takes no slot in the pairing.
            ++samplesRead;
            continue;
        }
        double time;
        if (picture.presentationSeconds && std::isfinite(*picture.presentationSeconds)) {
            // Timestamps before zero are raised to 0.
            time = std::max(*picture.presentationSeconds, 0.0);
        } else {
            time = static_cast<double>(samplesRead) / rate;
        }
        CompactLumaFrame thumbnail = makeCompactLumaFrame(picture, time);
        ++samplesRead;
        // A refused thumbnail means the consumer has finished, so decoding ends quietly without an
        // error.
        if (!channel.send(std::move(thumbnail))) return;
    }
}

std::vector<FrameDiffSample> compareChunkParallel(const std::filesystem::path& urlA, const std::filesystem::path& urlB,
                                                  const std::optional<RevisionDiffTimeRange>& timeRange, double fps,
                                                  const DiffBatchCallback& onBatchCompared, std::stop_token stopToken,
                                                  const DiffMovieOpener& opener) {
    // Both movies open and show their tracks before any decoding starts.
    std::unique_ptr<DiffMovie> movieA;
    std::unique_ptr<DiffMovie> movieB;
    {
        std::exception_ptr openError;
        // An exception leaving a thread would end the process, so it is carried over in openError.
        // If opening A throws, the jthread joins while unwinding, before openError is destroyed,
        // and the error of A is the one reported.
        std::jthread openerB([&] {
            try {
                movieB = opener(urlB);
            } catch (...) {
                openError = std::current_exception();
            }
        });
        movieA = opener(urlA);
        // movieB and openError are written by the other thread and may be read only after this
        // join.
        openerB.join();
        if (openError) std::rethrow_exception(openError);
    }
    if (!movieA || !movieA->hasVideoTrack() || !movieB || !movieB->hasVideoTrack()) {
        throw LumivaneError(kRevisionDiffErrorDomain, 2, "Missing video track.");
    }

    // The channels, flag, lock and error slot are declared outside the block that holds the
    // decoder threads, because those threads use them by reference until they join.
    BoundedFrameChannel<CompactLumaFrame> channelA(kDiffChannelCapacity);
    BoundedFrameChannel<CompactLumaFrame> channelB(kDiffChannelCapacity);
    AtomicBool cancelFlag;
    std::mutex errorLock;
    std::exception_ptr firstError;

    auto decoder = [&](DiffMovie& movie, BoundedFrameChannel<CompactLumaFrame>& channel) {
        try {
            decodeDiffStream(movie, timeRange, fps, cancelFlag, channel);
        } catch (...) {
            std::lock_guard guard(errorLock);
            if (!firstError) firstError = std::current_exception();
        }
        // Closed after success and failure alike, since decodeDiffStream never does it. The
        // consumer relies on this to see the end of a side instead of waiting for more thumbnails.
        channel.close();
    };

    std::vector<FrameDiffSample> samples;
    {
        std::jthread decoderA(decoder, std::ref(*movieA), std::ref(channelA));
        std::jthread decoderB(decoder, std::ref(*movieB), std::ref(channelB));

        // The consumer runs on the calling thread.
        samples.reserve(1024);
        std::vector<CompactLumaFrame> batchA;
        std::vector<CompactLumaFrame> batchB;
        std::size_t readA = 0;
        std::size_t readB = 0;
        bool endedA = false;
        bool endedB = false;
        std::int64_t pairCount = 0;
        std::vector<FrameDiffSample> batchSamples;
        try {
            while (!stopToken.stop_requested()) {
                // A side is refilled only when its batch is used up, as the two may deliver
                // different amounts. With 64 from A and 40 from B, 40 pairs are compared, then B
                // is refilled while A keeps its last 24.
                if (readA >= batchA.size() && !endedA) {
                    batchA = channelA.receiveBatch(kDiffBatchSize);
                    readA = 0;
                    // An empty batch marks the end of that side, and the flag prevents any further
                    // receive from it.
                    endedA = batchA.empty();
                }
                if (readB >= batchB.size() && !endedB) {
                    batchB = channelB.receiveBatch(kDiffBatchSize);
                    readB = 0;
                    endedB = batchB.empty();
                }
                const std::size_t n = std::min(batchA.size() - readA, batchB.size() - readB);
                if (n == 0) {
                    // The shorter side ends the comparison; thumbnails left over on the longer
                    // side produce no samples.
                    if (endedA || endedB) break;
                    continue;
                }
                batchSamples.resize(n);
                // pairCount is the frame number of the first pair, so numbering runs on across
                // batches: after a first batch of 64, the next one starts at 64.
                comparePairs(batchA.data() + readA, batchB.data() + readB, n, pairCount, batchSamples.data());
                samples.insert(samples.end(), batchSamples.begin(), batchSamples.end());
                readA += n;
                readB += n;
                pairCount += static_cast<std::int64_t>(n);
                if (onBatchCompared) onBatchCompared(static_cast<std::int64_t>(n));
            }
        } catch (...) {
            // A failing batch callback still stops the decoders before it is passed on.
            cancelFlag.setValue(true);
            // A decoder checks the flag only between pictures, so the channels are closed too and
            // its next send is refused. This must happen before the block is left, because leaving
            // it joins both threads.
            channelA.close();
            channelB.close();
            throw;
        }
        // Needed on the normal path as well: after a stop request, or when one side ended early,
        // the other decoder may still be running.
        cancelFlag.setValue(true);
        channelA.close();
        channelB.close();
        // Both decoders leave here (jthread joins).
    }
    {
        std::lock_guard guard(errorLock);
        // A decoder error discards the samples gathered so far, because a failed side closes its
        // channel and would otherwise look like a movie that simply ended early.
        if (firstError) std::rethrow_exception(firstError);
    }
    return samples;
}

std::vector<FrameDiffSample> compareChunkParallel(const std::filesystem::path& urlA, const std::filesystem::path& urlB,
                                                  const std::optional<RevisionDiffTimeRange>& timeRange, double fps,
                                                  const DiffBatchCallback& onBatchCompared, std::stop_token stopToken) {
    return compareChunkParallel(urlA, urlB, timeRange, fps, onBatchCompared, std::move(stopToken),
                                ffmpegDiffMovieOpener());
}

}  // namespace lumivane
