// Memory of one scan of a 10-minute 1080p25 H.264 master with stereo audio and a title
// (made once with the ffmpeg command line and cached in the build folder):
//  - the peak resident size of `lumivane --scan` (its rusage); target at most 700 MB;
//  - the resident size of the desktop application, scanning through the view model as
//    the window does, once idle again after each scan: fresh, after a 10-second movie of
//    the same kind (libraries, recognition models and a movie open in the player), and
//    after the 10-minute master. Target: within 150 MB of the application before it.

#include <QApplication>
#include <QByteArray>
#include <QThread>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchProcess.h"
#include "LumivaneKit/state/LumivaneViewModel.h"

namespace {
namespace fs = std::filesystem;
using namespace lumivane;
using Clock = std::chrono::steady_clock;

/// A 1080p25 movie of `seconds` with a title and two tones, made once.
fs::path makeMovie(int seconds) {
    const fs::path folder = fs::path(LUMIVANE_BINARY_DIR) / "bench-movies";
    const fs::path movie = folder / ("lumivane-bench-memory-1080p25-" + std::to_string(seconds) + "s.mp4");
    if (fs::exists(movie)) return movie;
    fs::create_directories(folder);
    const fs::path partial = movie.string() + ".partial.mp4";
    const std::string duration = std::to_string(seconds);
    const std::string text =
        "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text='Ostrel Studio Spring "
        "Campaign':fontsize=72:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-180";
    std::printf("making %s\n", movie.c_str());
    std::fflush(stdout);
    if (bench::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=25:duration=" + duration, "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=" + duration, "-f", "lavfi", "-i",
                    "sine=frequency=660:sample_rate=48000:duration=" + duration, "-filter_complex",
                    "[0:v]" + text + "[v];[1:a][2:a]amerge=inputs=2,volume=-12dB[a]", "-map", "[v]", "-map", "[a]",
                    "-c:v", "libx264", "-threads", "12", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                    "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-movflags",
                    "+write_colr", "-c:a", "aac", "-b:a", "192k", partial.string()}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the bench movie\n");
        std::exit(1);
    }
    fs::rename(partial, movie);
    return movie;
}

/// This process's resident size now, in MB (VmRSS).
double residentMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

/// Runs the event loop for `seconds`.
void idle(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

/// Scans the movie as the window does and waits until the application is idle again.
void scanAndSettle(LumivaneViewModel& vm, const fs::path& movie) {
    vm.scanVideo(movie);
    while (vm.isScanning() || !vm.report() || vm.report()->mediaInfo.url != movie) idle(0.5);
    idle(5);
}

}  // namespace

int main(int, char** argv) {
    const fs::path master = makeMovie(600);
    const fs::path spot = makeMovie(10);

    rusage usage{};
    std::string output;
    const auto start = Clock::now();
    const int status = bench::run({LUMIVANE_EXECUTABLE, "--scan", master.string()}, &output, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("lumivane --scan (exit %d, %.0f s): %s", status, seconds,
                output.substr(0, output.find('\n', output.find('\n') + 1) + 1).c_str());
    std::printf("peak resident size of lumivane --scan:            %5.0f MB  (target at most 700 MB)\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);

    // The application: offscreen, with settings of its own so that the user's stay as they are.
    const fs::path home = fs::temp_directory_path() / ("lumivane-bench-memory-" + std::to_string(::getpid()));
    fs::create_directories(home);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.string()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    {
        LumivaneViewModel vm;
        idle(2);
        const double fresh = residentMB();
        scanAndSettle(vm, spot);
        const double warm = residentMB();
        scanAndSettle(vm, master);
        const double after = residentMB();
        std::printf("application, fresh window:                        %5.0f MB\n", fresh);
        std::printf("application after scanning the 10 s movie:        %5.0f MB\n", warm);
        std::printf("application after scanning the 10-minute master: %5.0f MB  (%+.0f MB on the window before it; "
                    "target within 150 MB; %+.0f MB on the fresh window)\n",
                    after, after - warm, after - fresh);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
