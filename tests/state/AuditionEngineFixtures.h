#pragma once
// Movies and helpers for the tests of the real playback engine: numbered frames, a tone
// whose right channel is the left one inverted, a time source moved by hand, and an
// engine harness that collects the engine's reports without an event loop.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LumivaneKit/state/FFmpegAuditionEngine.h"
#include "support/TestSupport.h"

namespace lumivane::test {

/// Frames of the numbered movies carry their index (0..127) as seven white blocks (bit k
/// lit: block k) across the middle of a dark blue 320 x 180 picture.
inline std::string numberedPicture(double seconds) {
    std::string graph = "color=c=0x203070:size=320x180:rate=25:duration=" + std::to_string(seconds) + ",format=yuv420p";
    for (int k = 0; k < 7; ++k) {
        graph += ",drawbox=x=" + std::to_string(8 + k * 44) + ":y=60:w=36:h=60:color=white:t=fill:enable='eq(mod(floor(n/pow(2\\," +
                 std::to_string(k) + "))\\,2)\\,1)'";
    }
    return graph;
}

/// 3 s, 25 fps, a key frame every 25 frames, lossless; with a 16-bit 440 Hz stereo tone
/// whose right channel is the left inverted (peaks at 1/8, so never -32768).
inline std::filesystem::path numberedMovieWithTone() {
    return ffmpegFixture("audition_numbered_tone_v2.mov",
                         {"-f", "lavfi", "-i", numberedPicture(3), "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=3", "-filter:a",
                          "aeval=val(0)|-val(0):channel_layout=stereo", "-c:v", "libx264", "-preset", "ultrafast",
                          "-qp", "0", "-g", "25", "-bf", "0", "-c:a", "pcm_s16le", "-shortest"});
}

/// The same pictures without sound.
inline std::filesystem::path numberedMovieSilent() {
    return ffmpegFixture("audition_numbered_silent_v2.mov",
                         {"-f", "lavfi", "-i", numberedPicture(3), "-c:v", "libx264", "-preset", "ultrafast", "-qp",
                          "0", "-g", "25", "-bf", "0"});
}

/// The numbered pictures with two sound tracks: the inverted tone first, then a 1 kHz
/// tone, equal on both channels.
inline std::filesystem::path numberedMovieTwoTracks() {
    return ffmpegFixture("audition_numbered_two_tracks_v2.mov",
                         {"-f", "lavfi", "-i", numberedPicture(3), "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=3", "-f", "lavfi", "-i",
                          "sine=frequency=1000:sample_rate=48000:duration=3", "-filter_complex",
                          "[1:a]aeval=val(0)|-val(0):channel_layout=stereo[a];[2:a]aeval=val(0)|val(0):channel_layout=stereo[b]",
                          "-map", "0:v", "-map", "[a]", "-map", "[b]", "-c:v", "libx264", "-preset", "ultrafast", "-qp",
                          "0", "-g", "25", "-bf", "0", "-c:a", "pcm_s16le", "-shortest"});
}

/// The index drawn into a numbered frame (any size), or -1 when there is no picture.
inline int frameIndex(const ImageRef& image) {
    if (!image || image->empty()) return -1;
    int index = 0;
    for (int k = 0; k < 7; ++k) {
        const int x = static_cast<int>((8 + k * 44 + 18) / 320.0 * image->width);
        const int y = image->height / 2;
        const std::uint8_t* p = image->at(x, y);
        if ((p[0] + p[1] + p[2]) / 3 > 128) index |= 1 << k;
    }
    return index;
}

/// A monotonic clock that moves only when told to, in whole microseconds.
class ManualTimeSource : public PlaybackTimeSource {
public:
    double now() const override { return static_cast<double>(micros_.load()) * 1e-6; }
    void advance(double seconds) { micros_ += std::llround(seconds * 1e6); }

private:
    std::atomic<std::int64_t> micros_{1'000'000'000};
};

/// The real engine on a hand-moved clock and a null output that records, with its reports
/// kept in order.
class EngineHarness {
public:
    explicit EngineHarness(AuditionEngineOptions options = {}) : time(std::make_shared<ManualTimeSource>()) {
        options.time = time;
        options.videoThreads = 1;
        options.makeOutput = [this](AuditionAudioMixer& mixer) {
            auto made = std::make_unique<NullAudioOutput>(mixer, time);
            output = made.get();
            return made;
        };
        engine = std::make_unique<FFmpegAuditionEngine>(std::move(options));
        engine->setEventSink([this](const AuditionEngineEvent& e) {
            {
                std::lock_guard lock(mutex);
                events.push_back(e);
            }
            changed.notify_all();
        });
    }

    ~EngineHarness() { engine.reset(); }  // its threads stop before the report list goes

    /// Waits (up to 20 s) until `condition` holds over the reports so far.
    bool waitFor(const std::function<bool(const std::vector<AuditionEngineEvent>&)>& condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return condition(events); });
    }

    /// Waits (up to 20 s) until `condition` holds, polling it.
    static bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    int count(AuditionEngineEvent::Kind kind) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }

    std::vector<AuditionEngineEvent> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }

    /// Opens the movie and waits until it is ready and its first picture is shown.
    bool open(const std::filesystem::path& movie) {
        const std::uint64_t item = engine->open(movie);
        return waitFor([item](const auto& all) {
                   for (const auto& e : all)
                       if (e.item == item && e.kind == AuditionEngineEvent::Kind::itemReady) return true;
                   return false;
               }) &&
               waitUntil([this] { return engine->currentFrame() != nullptr; });
    }

    /// Seeks and waits for the completion; returns whether it finished.
    bool seek(double seconds) {
        const std::uint64_t id = engine->seek(seconds);
        bool finished = false;
        waitFor([&](const auto& all) {
            for (const auto& e : all) {
                if (e.kind == AuditionEngineEvent::Kind::seekCompleted && e.seek == id) {
                    finished = e.finished;
                    return true;
                }
            }
            return false;
        });
        return finished;
    }

    /// Moves the clock and waits until the null output has pulled up to it.
    void advance(double seconds) {
        time->advance(seconds);
        const std::int64_t due = static_cast<std::int64_t>(std::floor((time->now() - start_) * 48000 + 1e-6));
        waitUntil([&] { return output->pulledFrames() >= due; });
    }

    /// Moves the clock in small steps until playback has visibly started.
    bool advanceUntilRunning(double from) {
        for (int i = 0; i < 2000; ++i) {
            advance(0.005);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (engine->currentTime() != from) return true;
        }
        return false;
    }

    std::shared_ptr<ManualTimeSource> time;
    NullAudioOutput* output = nullptr;
    std::unique_ptr<FFmpegAuditionEngine> engine;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AuditionEngineEvent> events;

private:
    double start_ = 1000.0;
};

}  // namespace lumivane::test
