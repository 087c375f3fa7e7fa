// Speed of the revision diff on two generated clips: frame pairs compared per second,
// beside the rate at which the same two files decode side by side with nothing else
// done. The comparison should reach at least 80 % of the side-by-side decode rate.
//
// Usage: bench_revision_diff [seconds] [width] [height]   (default 30 s of 1280x720 at 30 fps)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"
#include "LumivaneKit/video/RevisionDiffEngine.h"

namespace {

namespace fs = std::filesystem;

using bench::run;

// Compares the speed of RevisionDiffEngine::compare with plain decoding of the same two files.
// main generates the clips, decodes both in parallel over the chunks from planChunks, then runs
// the comparison and prints its rate as a percentage of the decode rate. Both rates are pairs of
// frames over wall-clock time, so the two phases must run one after the other and not overlap.
double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Without a range the whole file is read. Each decoder gets half the hardware threads, held
// between 1 and 8: 12 threads give 6, 32 give 8, and an unknown count, reported as 0, gives 1.
std::int64_t decodeAll(const fs::path& path, std::optional<std::pair<double, double>> range) {
    auto decoder = lumivane::VideoDecoder::open(path, static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u)));
    if (range) decoder->setRange(range->first, range->second);
    lumivane::VideoFrame frame;
    std::int64_t count = 0;
    while (decoder->read(frame)) ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const int duration = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::string width = argc > 2 ? argv[2] : "1280";
    const std::string height = argc > 3 ? argv[3] : "720";
    // The process id keeps runs that overlap in time out of each other's folder, which is deleted
    // at the end.
    const fs::path dir = fs::temp_directory_path() / ("lumivane_bench_diff_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path a = dir / "a.mp4";
    const fs::path b = dir / "b.mp4";
    const std::string source = "testsrc2=size=" + width + "x" + height + ":rate=30:duration=" + std::to_string(duration);
    std::printf("generating two %d s clips of %sx%s at 30 fps (H.264)...\n", duration, width.c_str(), height.c_str());
    // The second clip differs from the first by a white box shown from 5 to 7 s, 320 x 144 pixels
    // at the lower left for 1280x720. A duration under 5 s therefore gives two clips with the same
    // picture content.
    if (run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "libx264",
             "-threads", "12", "-preset", "veryfast", "-pix_fmt", "yuv420p", a.string()}) != 0 ||
        run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-vf",
             "drawbox=x=0:y=ih*0.8:w=iw/4:h=ih/5:color=white:t=fill:enable='between(t,5,7)'", "-c:v", "libx264",
             "-threads", "12", "-preset", "veryfast", "-pix_fmt", "yuv420p", b.string()}) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        fs::remove_all(dir);
        return 1;
    }

    // Decode only, the way the comparison reads: both files at once, in the same chunks.
    const auto plan = lumivane::RevisionDiffEngine::planChunks(static_cast<double>(duration));
    auto start = std::chrono::steady_clock::now();
    // Two slots per chunk: chunk 1 uses 2 for the first file and 3 for the second. Each thread
    // writes its own slot and the vector is never resized, so no lock is needed.
    std::vector<std::int64_t> counts(plan.size() * 2);
    {
        // The jthreads join when this vector leaves the inner block. The block must close before
        // the clock is read and the counts are summed, or readers could still be running.
        std::vector<std::jthread> readers;
        for (std::size_t c = 0; c < plan.size(); ++c) {
            std::optional<std::pair<double, double>> range;
            if (plan[c]) range = std::make_pair(plan[c]->startSeconds(), plan[c]->endSeconds());
            // c and range are captured by value because they change or end with the loop pass
            // while the thread may still be starting.
            readers.emplace_back([&, c, range] { counts[2 * c] = decodeAll(a, range); });
            readers.emplace_back([&, c, range] { counts[2 * c + 1] = decodeAll(b, range); });
        }
    }
    const double decodeSeconds = seconds(start);
    std::int64_t pairs = 0;
    // A frame counts only if both files have it: 900 and 899 frames in a chunk make 899 pairs.
    for (std::size_t c = 0; c < plan.size(); ++c) pairs += std::min(counts[2 * c], counts[2 * c + 1]);
    const double decodeRate = static_cast<double>(pairs) / decodeSeconds;

    start = std::chrono::steady_clock::now();
    const lumivane::RevisionDiffReport report = lumivane::RevisionDiffEngine::compare(a, b, nullptr);
    const double compareSeconds = seconds(start);
    const double compareRate = static_cast<double>(report.framesCompared) / compareSeconds;

    std::printf("chunks                         : %zu\n", plan.size());
    std::printf("decode only, both files        : %lld pairs in %.2f s = %.0f pairs/s\n",
                static_cast<long long>(pairs), decodeSeconds, decodeRate);
    std::printf("revision diff                  : %lld pairs in %.2f s = %.0f frames compared/s\n",
                static_cast<long long>(report.framesCompared), compareSeconds, compareRate);
    // For example, 400 compared against 500 decoded pairs per second prints 80 %.
    std::printf("diff rate / decode rate        : %.0f %% (target at least 80 %%)\n", 100 * compareRate / decodeRate);
    std::printf("changed segments               : %zu\n", report.segments.size());
    fs::remove_all(dir);
    return 0;
}
