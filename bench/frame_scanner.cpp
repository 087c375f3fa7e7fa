// Frame scanner throughput: frames per second of the whole frame scan beside the
// decode-only rate of the same file on the same machine (7 alternating pairs of runs).
//
//   bench_frame_scanner [movie ...]
// Without arguments it makes 1080p clips (H.264 8-bit 4:2:0 and ProRes 10-bit 4:2:2 at
// 25 fps, 10 s and 30 s long) in a scratch folder with the ffmpeg command line and
// measures each. The scan keeps up to 72 lip-sync images in the first seconds and an
// analysis image every 0.85 s, so the shortest clip shows the heaviest share of image
// conversions; the clips are measured as if they had sound (lip-sync images kept).
//
// A second table gives what those conversions cost: milliseconds per picture on one
// thread for the widths the scan keeps (640 for lip-sync images, 1280 for analysis
// images), with each resampling mode, from the first frames of each movie.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "LumivaneKit/model/MediaInfo.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"
#include "LumivaneKit/video/VideoFrameScanner.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace fs = std::filesystem;
using namespace lumivane;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct DecodeRun {
    long frames = 0;
    double fps = 0;
};

DecodeRun decodeOnly(const fs::path& movie) {
    const auto start = std::chrono::steady_clock::now();
    auto decoder = VideoDecoder::open(movie);
    DecodeRun run;
    if (!decoder) return run;
    VideoFrame frame;
    while (decoder->read(frame)) ++run.frames;
    run.fps = run.frames / seconds(start);
    return run;
}

double scanOnly(const fs::path& movie, long frames) {
    auto decoder = VideoDecoder::open(movie);
    VideoMediaInfo info;
    info.url = movie;
    info.frameRate = decoder ? decoder->frameRate() : 0;
    info.durationSeconds = decoder ? decoder->durationSeconds() : 0;
    info.totalFrames = frames;
    info.hasAudioTrack = true;  // lip-sync frames are kept too, as in a real scan
    decoder.reset();
    const auto start = std::chrono::steady_clock::now();
    const auto result = VideoFrameScanner::scan(info, ScanConfiguration{}, nullptr);
    return result.framesAnalyzed / seconds(start);
}

constexpr int kRounds = 7;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double millisecondsPerPicture(const std::vector<VideoFrame>& frames, int width, RgbScaling scaling, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t made = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& frame : frames) made += convertToRgb(frame.picture.get(), width, scaling) != nullptr;
    }
    return made ? 1000.0 * seconds(start) / static_cast<double>(made) : 0.0;
}

void printConversionCosts(const fs::path& movie) {
    auto decoder = VideoDecoder::open(movie);
    if (!decoder) throw std::runtime_error("no video track");
    std::vector<VideoFrame> frames;
    VideoFrame frame;
    while (frames.size() < 12 && decoder->read(frame)) frames.push_back(frame);
    if (frames.empty()) throw std::runtime_error("no frames");
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frames.front().picture->format));
    const std::pair<RgbScaling, const char*> modes[] = {
        {RgbScaling::smooth, "smooth"}, {RgbScaling::area, "area"}, {RgbScaling::twoTap, "twoTap"}};
    for (const auto& [scaling, name] : modes) {
        millisecondsPerPicture(frames, 640, scaling, 1);  // warm up
        const double small = millisecondsPerPicture(frames, 640, scaling, 4);
        const double large = millisecondsPerPicture(frames, 1280, scaling, 4);
        std::printf("%-32s %12s %8s %12.2f %12.2f\n", movie.filename().c_str(), format ? format : "?", name, small,
                    large);
    }
}

bool makeClip(const fs::path& out, int seconds, const std::vector<std::string>& codec) {
    std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=" +
        std::to_string(seconds);
    for (const auto& a : codec) command += " " + a;
    command += " '" + out.string() + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> movies;
    fs::path scratch;
    for (int i = 1; i < argc; ++i) movies.emplace_back(argv[i]);
    if (movies.empty()) {
        scratch = fs::temp_directory_path() / ("lumivane-bench-" + std::to_string(getpid()));
        fs::create_directories(scratch);
        std::printf("Making 1080p clips in %s ...\n", scratch.c_str());
        const std::vector<std::string> h264Codec = {
            "-c:v", "libx264", "-threads", "12", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"};
        const std::vector<std::string> proresCodec = {
            "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"};
        for (const int seconds : {10, 30}) {
            const auto tag = std::to_string(seconds) + "s";
            const auto h264 = scratch / ("bench_1080p_h264_" + tag + ".mp4");
            const auto prores = scratch / ("bench_1080p_prores10_" + tag + ".mov");
            if (!makeClip(h264, seconds, h264Codec) || !makeClip(prores, seconds, proresCodec)) {
                std::fprintf(stderr, "ffmpeg could not make the clips\n");
                fs::remove_all(scratch);
                return 1;
            }
            movies.push_back(h264);
            movies.push_back(prores);
        }
    }
    std::printf("%-32s %8s %14s %14s %8s %12s\n", "movie", "frames", "decode fps", "scanner fps", "ratio", "range");
    int status = 0;
    for (const auto& movie : movies) {
        try {
            decodeOnly(movie);  // warm the file cache
            // Decode-only and scanner runs alternate so that each pair sees the same
            // machine state; printed are the medians of the rates, the median of the
            // pairs' ratios and the lowest and highest ratio.
            std::vector<double> decodeRates, scanRates, ratios;
            long frames = 0;
            for (int round = 0; round < kRounds; ++round) {
                const DecodeRun decode = decodeOnly(movie);
                frames = decode.frames;
                const double scan = scanOnly(movie, decode.frames);
                decodeRates.push_back(decode.fps);
                scanRates.push_back(scan);
                ratios.push_back(decode.fps > 0 ? 100.0 * scan / decode.fps : 0.0);
            }
            const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("%-32s %8ld %14.1f %14.1f %7.1f%% %6.1f-%.1f%%\n", movie.filename().c_str(), frames,
                        median(decodeRates), median(scanRates), median(ratios), *lowest, *highest);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", movie.c_str(), error.what());
            status = 1;
        }
    }
    std::printf("\n%-32s %12s %8s %12s %12s\n", "movie", "format", "scaling", "640 wide ms", "1280 wide ms");
    for (const auto& movie : movies) {
        try {
            printConversionCosts(movie);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", movie.c_str(), error.what());
            status = 1;
        }
    }
    if (!scratch.empty()) fs::remove_all(scratch);
    return status;
}
