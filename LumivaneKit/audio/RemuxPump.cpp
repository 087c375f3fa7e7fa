/*
 * Moves video samples and decoded audio buffers from a RemuxPumpIO to its writer in one loop,
 * keeping the tracks close together in time. The loop compares the last video time with each
 * lane's position, lets whichever is not too far ahead move, and forces a single move when the
 * pacing rule blocks everything. Audio passes through processAudioSampleBuffer on the way, and its
 * position is counted in samples. Lanes and the phase counter belong to the caller and are updated
 * in place. Any exception cancels the pending I/O before it leaves runRemuxPump.
 */
#include "LumivaneKit/audio/RemuxPump.h"

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/TextFormat.h"

namespace lumivane {

namespace {

// Used both to raise errors here and to tell them from foreign ones in runRemuxPump.
const char* const kDomain = "Lumivane.AudioFix";

const char* boolText(bool value) { return value ? "true" : "false"; }

class Pump {
public:
    Pump(RemuxPumpIO& io, std::vector<AudioLane>& lanes, const RemuxPumpSettings& settings, int& fixedPhaseBlocks,
         std::stop_token stop)
        : io_(io), lanes_(lanes), settings_(settings), fixedPhaseBlocks_(fixedPhaseBlocks), stop_(std::move(stop)) {}

    void run() {
        lastProgress_ = io_.now();
        while (true) {
            // Completion is tested before the stop request, so a stop that arrives after the last
            // track has finished does not turn a complete run into a cancellation.
            if (videoDone_ && allLanesDone()) return;
            if (stop_.stop_requested()) throw CancellationError();
            if (!io_.writerIsWriting()) {
                throw LumivaneError(kDomain, 6, io_.writerError().value_or("Remux writer stopped unexpectedly."));
            }

            // Infinity when no lane is active, which lifts the pacing limit from the video.
            const double minAudio = smallestActiveLanePosition();
            bool progress = false;

            // Video, paced against the slowest active audio lane.
            if (!videoDone_ && minAudio + kRemuxPacingWindowSeconds >= lastVideoPTS_ && io_.videoReady()) {
                moveVideo();
                progress = true;
            }
            // Audio, at most one buffer per lane, paced against the video.
            for (std::size_t i = 0; i < lanes_.size(); ++i) {
                if (lanes_[i].done) continue;
                if (!io_.audioReady(i)) continue;
                // Once the video has ended there is nothing left to pace against, so the remaining
                // audio runs freely.
                if (!(videoDone_ || lanes_[i].lastPTS <= lastVideoPTS_ + kRemuxPacingWindowSeconds)) continue;
                moveAudio(i);
                progress = true;
            }

            if (progress) {
                lastProgress_ = io_.now();
                continue;
            }

            // Nothing moved: push one buffer past the pacing rule so pacing never deadlocks.
            if (!videoDone_ && io_.videoReady()) {
                // Reached, for example, when the video is past the window but the slowest lane has
                // no buffer ready. Only one sample moves before the pacing rule is tried again, so
                // the tracks drift apart as little as possible.
                moveVideo();
                lastProgress_ = io_.now();
                continue;
            }
            bool pushedAudio = false;
            for (std::size_t i = 0; i < lanes_.size(); ++i) {
                if (lanes_[i].done || !io_.audioReady(i)) continue;
                moveAudio(i);
                pushedAudio = true;
                break;
            }
            if (pushedAudio) {
                lastProgress_ = io_.now();
                continue;
            }
            // Here neither the video nor an unfinished lane was ready. The time is measured from
            // the last move of any track, so a slow run that still advances does not time out.
            if (io_.now() - lastProgress_ < kRemuxStallTimeout) {
                io_.idleSleep(stop_);
                continue;
            }
            throw LumivaneError(kDomain, 9, stallMessage());
        }
    }

    std::string stallMessage() {
        std::vector<bool> ready;
        ready.reserve(lanes_.size());
        for (std::size_t i = 0; i < lanes_.size(); ++i) ready.push_back(io_.audioReady(i));
        return remuxStallMessage(videoDone_, io_.videoReady(), lastVideoPTS_, lanes_, ready);
    }

private:
    bool allLanesDone() const {
        for (const auto& lane : lanes_) {
            if (!lane.done) return false;
        }
        return true;
    }

    double smallestActiveLanePosition() const {
        double smallest = std::numeric_limits<double>::infinity();
        for (const auto& lane : lanes_) {
            // Finished lanes are left out; otherwise a short audio track would keep holding the
            // video back at its end.
            if (!lane.done && lane.lastPTS < smallest) smallest = lane.lastPTS;
        }
        return smallest;
    }

    void moveVideo() {
        std::optional<RemuxVideoSample> sample = io_.copyNextVideoSample();
        // An empty result marks the end of the track: it is finished once, and videoDone_ prevents
        // further reads.
        if (!sample) {
            io_.finishVideo();
            videoDone_ = true;
            return;
        }
        // A sample without a finite time is still written and only leaves the pacing position
        // where it was.
        if (sample->presentationSeconds && std::isfinite(*sample->presentationSeconds)) {
            lastVideoPTS_ = *sample->presentationSeconds;
        }
        if (!io_.appendVideoSample(*sample)) {
            throw LumivaneError(kDomain, 7, io_.writerError().value_or("Video passthrough append failed."));
        }
    }

    void moveAudio(std::size_t index) {
        AudioLane& lane = lanes_[index];
        std::optional<DecodedAudioBuffer> buffer = io_.copyNextAudioBuffer(index);
        if (!buffer) {
            io_.finishAudio(index);
            lane.done = true;
            return;
        }
        // The first buffer of a track sets where its clock starts, so audio that begins
        // later (or earlier) than the video keeps its place against the picture.
        if (lane.lastPTS < 0.0 && lane.sampleOffset == 0 && buffer->presentationSeconds &&
            std::isfinite(*buffer->presentationSeconds)) {
            // A first buffer at 0.5 s and 48000 Hz starts the count at 24000. Later timestamps are
            // not consulted: after 1024 frames the count is 25024 and the position about 0.521 s.
            // This must precede processing, which is handed the lane.
            lane.sampleOffset = std::llround(*buffer->presentationSeconds * lane.sampleRate);
        }
        std::optional<ProcessedAudioBuffer> processed =
            processAudioSampleBuffer(buffer->samples, lane, settings_.linearGain, settings_.ceilingLinear,
                                     settings_.fixInvertedPhase, fixedPhaseBlocks_);
        if (!processed) {
            // Dropping it would shorten the track and shift everything after it.
            throw LumivaneError(kDomain, 8,
                                "Audio track " + std::to_string(index + 1) + " (" + std::to_string(lane.channels) +
                                    " channels) delivered a buffer that could not be processed (" +
                                    std::to_string(buffer->samples.size()) +
                                    " samples). The fix was stopped so the audio would not drift out of sync.");
        }
        lane.sampleOffset += processed->frameCount;
        lane.lastPTS = static_cast<double>(lane.sampleOffset) / lane.sampleRate;
        if (!io_.appendAudioBuffer(index, *processed)) {
            throw LumivaneError(kDomain, 8, io_.writerError().value_or("Audio write append failed."));
        }
    }

    RemuxPumpIO& io_;
    std::vector<AudioLane>& lanes_;
    const RemuxPumpSettings& settings_;
    int& fixedPhaseBlocks_;
    std::stop_token stop_;

    bool videoDone_ = false;
    double lastVideoPTS_ = -1.0;
    std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace

void RemuxPumpIO::idleSleep(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is always false and nothing notifies the local condition, so the wait ends
    // after 2 ms or as soon as a stop is requested.
    wake.wait_for(lock, stop, std::chrono::milliseconds(2), [] { return false; });
    if (stop.stop_requested()) throw CancellationError();
}

// Builds one line such as "Remux writer stalled (videoDone=false ready=true vPTS=12.50; a1
// done=false ready=false pts=3.00)." Lanes are numbered from 1, and a lane without a readiness
// entry is shown as not ready.
std::string remuxStallMessage(bool videoDone, bool videoReady, double lastVideoPTS,
                              const std::vector<AudioLane>& lanes, const std::vector<bool>& laneReady) {
    std::string text = "Remux writer stalled (videoDone=";
    text += boolText(videoDone);
    text += " ready=";
    text += boolText(videoReady);
    text += " vPTS=" + formatText("%.2f", lastVideoPTS) + "; ";
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (i > 0) text += "; ";
        text += "a" + std::to_string(i + 1) + " done=" + boolText(lanes[i].done) +
                " ready=" + boolText(i < laneReady.size() && laneReady[i]) +
                " pts=" + formatText("%.2f", lanes[i].lastPTS);
    }
    text += ").";
    return text;
}

void runRemuxPump(RemuxPumpIO& io, std::vector<AudioLane>& lanes, const RemuxPumpSettings& settings,
                  int& fixedPhaseBlocks, std::stop_token stop) {
    Pump pump(io, lanes, settings, fixedPhaseBlocks, std::move(stop));
    try {
        pump.run();
    } catch (const LumivaneError& error) {
        // Pending work is cancelled before the error is sorted. Errors of this domain and
        // cancellations keep their type and code; a LumivaneError from another domain becomes code
        // 3 with its text kept.
        io.cancelPending();
        if (error.domain() == kDomain || dynamic_cast<const CancellationError*>(&error)) throw;
        // A source that failed part-way: the reader's own error, as a read failure.
        throw LumivaneError(kDomain, 3, error.what());
    } catch (...) {
        // Exceptions of other types, such as a failed allocation, get the same cancellation but
        // pass on unchanged.
        io.cancelPending();
        throw;
    }
}

}  // namespace lumivane
