// Cost of turning kept frames into images: milliseconds per picture for the widths the
// frame scanner keeps (640 for lip-sync frames, 1280 for analysis frames), one thread,
// with each resampling mode.
//
//   bench_rgb_conversion [movie ...]
// Without arguments it makes two 1080p clips (H.264 8-bit 4:2:0 and ProRes 10-bit 4:2:2)
// in a scratch folder with the ffmpeg command line.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace fs = std::filesystem;
using namespace lumivane;

namespace {

// Times convertToRgb alone: main decodes up to 12 frames of each movie into memory first, then
// millisecondsPerPicture converts those same frames repeatedly for each scaling mode and width.
// With no movies named, makeClip supplies two through a shell command. A movie that fails is
// reported on stderr and sets the exit status to 1, while the rest are still measured.
bool makeClip(const fs::path& out, const std::string& codec) {
    // The codec text stays unquoted because the shell must split it into separate options; the
    // quotes round the path keep one with spaces whole.
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=1 " + codec +
        " '" + out.string() + "'";
    return std::system(command.c_str()) == 0;
}

// Divides the whole elapsed time by the pictures made, not by the conversions tried: 12 frames
// over 4 rounds make 48 pictures, so 0.24 s gives 5 ms. Returns 0 when no conversion succeeded,
// which avoids a division by zero.
double millisecondsPerPicture(const std::vector<VideoFrame>& frames, int width, RgbScaling scaling, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t made = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& frame : frames) made += convertToRgb(frame.picture.get(), width, scaling) != nullptr;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return made ? 1000.0 * seconds / static_cast<double>(made) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> movies;
    fs::path scratch;
    for (int i = 1; i < argc; ++i) movies.emplace_back(argv[i]);
    if (movies.empty()) {
        // The process id keeps two runs at the same time out of each other's folder.
        scratch = fs::temp_directory_path() / ("lumivane-bench-rgb-" + std::to_string(getpid()));
        fs::create_directories(scratch);
        const auto h264 = scratch / "rgb_1080p_h264.mp4";
        const auto prores = scratch / "rgb_1080p_prores10.mov";
        if (!makeClip(h264, "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p") ||
            !makeClip(prores, "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le")) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
        movies = {h264, prores};
    }
    std::printf("%-28s %12s %8s %12s %12s\n", "movie", "format", "scaling", "640 wide ms", "1280 wide ms");
    int status = 0;
    for (const auto& movie : movies) {
        try {
            auto decoder = VideoDecoder::open(movie);
            if (!decoder) throw std::runtime_error("no video track");
            std::vector<VideoFrame> frames;
            VideoFrame frame;
            while (frames.size() < 12 && decoder->read(frame)) frames.push_back(frame);
            if (frames.empty()) throw std::runtime_error("no frames");
            // The name is null for a format FFmpeg doesn't know, hence the "?" below.
            const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frames.front().picture->format));
            for (const auto scaling : {RgbScaling::smooth, RgbScaling::area, RgbScaling::twoTap}) {
                // The result is dropped, so first-use costs stay out of the two figures below.
                millisecondsPerPicture(frames, 640, scaling, 1);  // warm up
                const double small = millisecondsPerPicture(frames, 640, scaling, 4);
                const double large = millisecondsPerPicture(frames, 1280, scaling, 4);
                std::printf("%-28s %12s %8s %12.2f %12.2f\n", movie.filename().c_str(), format ? format : "?",
                            scaling == RgbScaling::smooth ? "smooth" : (scaling == RgbScaling::area ? "area" : "twoTap"), small, large);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", movie.c_str(), error.what());
            status = 1;
        }
    }
    // Empty when movies were named, so this removes only the folder made above.
    if (!scratch.empty()) fs::remove_all(scratch);
    return status;
}
