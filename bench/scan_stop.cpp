// How long a full scan of a 60 s 1080p H.264 movie with stereo audio and on-screen text
// takes to end once it is asked to stop, asked at several moments of the scan: while the
// video is decoded, when the vision stage starts, while text is recognised, and with two
// scans running side by side (as the watch folder runs them). Quitting the program waits
// for these ends, so each should be well below a second.
//
// The movie is the one ScanBenchMovie.h makes, shared with bench_scan_pipeline.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "ScanBenchMovie.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/platform/ocr/TextRecognizer.h"

namespace {
namespace fs = std::filesystem;
using namespace lumivane;
using Clock = std::chrono::steady_clock;

/// The moment of a scan at which the stop is asked for, told by its progress.
using Moment = std::function<bool(const ScanProgress&)>;

struct StopFigures {
    double secondsToStop = -1;  // from the stop request to the end of every scan
    bool reached = false;       // the moment came before the scans ended by themselves
    bool cancelled = true;      // every scan ended with a cancellation
};

StopFigures stopAt(const fs::path& movie, int scans, const Moment& moment) {
    std::stop_source stop;
    std::atomic<bool> reached{false};
    std::atomic<int> cancelled{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < scans; ++i) {
        threads.emplace_back([&] {
            const ProgressCallback onProgress = [&](const ScanProgress& progress) {
                if (moment(progress)) reached = true;
            };
            try {
                QCPipelineOrchestrator::runFullScan(movie, ScanConfiguration(), onProgress, stop.get_token());
            } catch (const CancellationError&) {
                ++cancelled;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "scan failed: %s\n", error.what());
            }
        });
    }
    StopFigures figures;
    // The scans end by themselves when the moment never comes.
    std::atomic<int> ended{0};
    std::thread watcher([&] {
        for (auto& thread : threads) thread.join();
        ended = 1;
    });
    while (!reached && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto asked = Clock::now();
    figures.reached = reached;
    stop.request_stop();
    watcher.join();
    figures.secondsToStop = std::chrono::duration<double>(Clock::now() - asked).count();
    figures.cancelled = cancelled == scans;
    return figures;
}

bool phaseStarts(const ScanProgress& progress, const char* prefix) { return progress.phase.rfind(prefix, 0) == 0; }

}  // namespace

int main() {
    const fs::path movie = bench::scanBenchMovie();
    struct Case {
        const char* name;
        int scans;
        Moment moment;
    };
    const std::vector<Case> cases = {
        {"while decoding (frame 300)", 1,
         [](const ScanProgress& p) { return phaseStarts(p, "Hardware scanning") && p.framesProcessed >= 300; }},
        {"at the start of the vision stage", 1,
         [](const ScanProgress& p) { return phaseStarts(p, "Running parallel Neural Engine"); }},
        {"while recognising text (frame 8 read)", 1,
         [](const ScanProgress& p) { return phaseStarts(p, "Neural Engine OCR") && p.phase.find("(8/") != std::string::npos; }},
        {"two scans side by side, while decoding", 2,
         [](const ScanProgress& p) { return phaseStarts(p, "Hardware scanning") && p.framesProcessed >= 300; }},
        {"two scans side by side, while recognising", 2,
         [](const ScanProgress& p) { return phaseStarts(p, "Neural Engine OCR") && p.phase.find("(8/") != std::string::npos; }},
    };
    std::printf("movie: %s\n", movie.c_str());
    for (const Case& c : cases) {
        const StopFigures figures = stopAt(movie, c.scans, c.moment);
        if (!figures.reached) {
            std::printf("%-44s  the scan ended before the moment came\n", c.name);
            continue;
        }
        std::printf("%-44s  %6.3f s to stop%s\n", c.name, figures.secondsToStop,
                    figures.cancelled ? "" : "  (a scan ended with a report, not a cancellation)");
    }
    // A stop cuts the images in recognition short; the layout analysis of a page, before
    // its words are read, still runs to its end.
    const ocr::RecognitionTally tally = ocr::recognitionTally();
    if (tally.images > 0) {
        std::printf("text recognition: %lld images, %.3f s each on average\n", tally.images,
                    tally.seconds / static_cast<double>(tally.images));
    }
    return 0;
}
