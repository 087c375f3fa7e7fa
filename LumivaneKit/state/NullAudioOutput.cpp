/*
 * Plays to no device: a thread pulls frames from the mixer at the pace of a time source and drops
 * them, or keeps copies up to a limit. The constructor starts the thread; the destructor stops and
 * joins it. The mutex guards the stop flag and the recording, while the pulled count is published
 * atomically.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "LumivaneKit/state/AuditionAudioOutput.h"

namespace lumivane {

namespace {

class SteadyTimeSource : public PlaybackTimeSource {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

/// Largest piece pulled at once.
constexpr std::size_t kPullFrames = 1024;
/// How often the thread looks at the time source.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

}  // namespace

std::shared_ptr<const PlaybackTimeSource> steadyTimeSource() {
    static const auto source = std::make_shared<const SteadyTimeSource>();
    return source;
}

NullAudioOutput::NullAudioOutput(AuditionAudioMixer& mixer, std::shared_ptr<const PlaybackTimeSource> time)
    : mixer_(mixer), time_(std::move(time)) {
    thread_ = std::thread([this] { run(); });
}

NullAudioOutput::~NullAudioOutput() {
    {
        // Set under the mutex so the thread cannot miss it between testing the flag and going to
        // sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NullAudioOutput::record(std::size_t maxFrames) {
    std::lock_guard lock(mutex_);
    recordLimit_ = maxFrames;
    recordedFrames_ = 0;
    recorded_.clear();
}

std::vector<std::vector<float>> NullAudioOutput::takeRecorded() {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<float>> out;
    out.swap(recorded_);
    return out;
}

void NullAudioOutput::run() {
    const double start = time_->now();
    const int rate = mixer_.deviceRate();
    std::vector<float> buffer(kPullFrames * AuditionAudioMixer::kDeviceChannels);
    std::int64_t pulled = 0;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        // Counted from the start, not added up per poll, so late wakeups lose no frames: at a rate
        // of 48000, 0.01 s makes 480 due. The small addend keeps a product just below a whole
        // number from flooring one frame short.
        const auto due = static_cast<std::int64_t>(std::floor((time_->now() - start) * rate + 1e-6));
        while (pulled < due) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(due - pulled, kPullFrames));
            mixer_.pull(buffer.data(), n);
            pulled += static_cast<std::int64_t>(n);
            {
                // What was pulled is kept (when asked) before the count moves on, so a
                // reader that sees the count also sees the samples.
                std::lock_guard keep(mutex_);
                // A piece that would pass the limit is skipped whole: with a limit of 1500, a
                // first 1024 is kept and a second is not.
                if (recordedFrames_ + n <= recordLimit_) {
                    recorded_.emplace_back(buffer.begin(),
                                           buffer.begin() + static_cast<std::ptrdiff_t>(n * AuditionAudioMixer::kDeviceChannels));
                    recordedFrames_ += n;
                }
            }
            pulled_.store(pulled, std::memory_order_release);
        }
        lock.lock();
        wake_.wait_for(lock, kPollInterval, [this] { return stop_; });
    }
}

}  // namespace lumivane
