// How long a full scan of a 60 s 1080p H.264 movie with stereo audio and on-screen text
// takes to end once it is asked to stop, asked at several moments of the scan: while the
// video is decoded, when the vision stage starts, while text is recognised, and with two
// scans running side by side (as the watch folder runs them). Quitting the program waits
// for these ends, so each should be well below a second.
//
// The movie is the one bench_scan_pipeline makes (made here too when it is missing).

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
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/pipeline/QCPipelineOrchestrator.h"
#include "LumivaneKit/platform/ocr/TextRecognizer.h"

namespace {
namespace fs = std::filesystem;
using namespace lumivane;
using Clock = std::chrono::steady_clock;

fs::path makeMovie() {
    const fs::path movie = fs::temp_directory_path() / "lumivane-bench-scan-1080p60s.mp4";
    if (fs::exists(movie)) return movie;
    const fs::path partial = movie.string() + ".partial.mp4";
    const std::string text =
        "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text='Ostrel Studio Spring "
        "Campaign':fontsize=72:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-180";
    if (bench::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=25:duration=60", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=60", "-f", "lavfi", "-i",
                    "sine=frequency=660:sample_rate=48000:duration=60", "-filter_complex",
                    "[0:v]" + text + "[v];[1:a][2:a]amerge=inputs=2,volume=-12dB[a]", "-map", "[v]", "-map", "[a]",
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-color_primaries", "bt709",
                    "-color_trc", "bt709", "-colorspace", "bt709", "-movflags", "+write_colr", "-c:a", "aac", "-b:a",
                    "192k", partial.string()}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the bench movie\n");
        std::exit(1);
    }
    fs::rename(partial, movie);
    return movie;
}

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
    const fs::path movie = makeMovie();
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
    // One image's recognition cannot be interrupted: a stop waits for the images in
    // recognition at that moment.
    const ocr::RecognitionTally tally = ocr::recognitionTally();
    if (tally.images > 0) {
        std::printf("text recognition: %lld images, %.3f s each on average\n", tally.images,
                    tally.seconds / static_cast<double>(tally.images));
    }
    return 0;
}
