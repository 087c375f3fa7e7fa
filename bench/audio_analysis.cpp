// Speed of the loudness analysis beside ffmpeg's own EBU R128 meter with true peak
// (`ffmpeg -af ebur128=peak=true`) on the same movie.
//
//   bench_audio_analysis [movie]
//
// Without a movie it writes a 10-minute stereo 48 kHz programme (stepped pink noise,
// 24-bit PCM, a tiny picture) to the temporary folder first. Prints the seconds and the
// real-time factor of both, the speed-up, and both meters' figures side by side.


#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/media/MediaInspector.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::run;

// Takes the text after the last occurrence of the label, since ebur128 logs running values under
// the same labels before its closing summary. strtod skips the padding and stops at the unit, so
// "I:   -23.0 LUFS" gives -23.0.
double lastValue(const std::string& text, const std::string& label) {
    const std::size_t at = text.rfind(label);
    if (at == std::string::npos) return NAN;
    const char* start = text.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // strtod returns 0 when it finds no number, which would pass for a reading; NAN shows up in
    // the table as missing.
    return end == start ? NAN : value;
}

fs::path makeProgramme() {
    const fs::path out = fs::temp_directory_path() / "lumivane_bench_programme_10min.mov";
    // The name is fixed, so a change to the recipe below takes effect only once the old file has
    // been deleted.
    if (fs::exists(out)) return out;
    std::printf("writing a 10-minute stereo 48 kHz programme to %s ...\n", out.c_str());
    std::string log;
    // Two seeds make the channels differ. The volume is worked out anew for each audio frame: 0.25
    // at t=0, rising to 1.0 at about t=31 s, where sin(t/20) reaches 1, and back again.
    const int rc = run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "anoisesrc=c=pink:a=0.3:d=600:seed=1:r=48000", "-f", "lavfi", "-i",
                        "anoisesrc=c=pink:a=0.3:d=600:seed=2:r=48000", "-f", "lavfi", "-i",
                        "color=c=black:s=160x90:r=24:d=600", "-filter_complex",
                        "[0:a][1:a]amerge=inputs=2,volume='0.25+0.75*abs(sin(t/20))':eval=frame[a]", "-map", "2:v",
                        "-map", "[a]", "-c:v", "libx264", "-threads", "12", "-preset", "ultrafast", "-c:a", "pcm_s24le",
                        (out.string() + ".part.mov")},
                       &log);
    if (rc != 0) {
        std::fprintf(stderr, "ffmpeg failed:\n%s\n", log.c_str());
        std::exit(1);
    }
    // Renamed only after ffmpeg succeeded: an interrupted run leaves just the .part.mov, which the
    // check above ignores and -y overwrites.
    fs::rename(out.string() + ".part.mov", out);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path movie = argc > 1 ? fs::path(argv[1]) : makeProgramme();
    try {
        const lumivane::VideoMediaInfo info = lumivane::MediaInspector::inspect(movie);
        const double duration = info.durationSeconds;

        // The movie is already inspected here, so that time is not counted, while ffmpeg's time
        // includes starting the process and opening the file.
        const auto t0 = Clock::now();
        const auto ours = lumivane::AudioHealthEngine::analyze(info, lumivane::ScanConfiguration(), nullptr);
        const double ourSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

        std::string log;
        const auto t1 = Clock::now();
        // The log level stays at its default because the summary read by lastValue is printed at
        // info level; the null output discards the audio.
        const int rc = run({"ffmpeg", "-hide_banner", "-nostats", "-i", movie.string(), "-map", "0:a", "-af",
                            "ebur128=peak=true", "-f", "null", "-"},
                           &log);
        const double ffmpegSeconds = std::chrono::duration<double>(Clock::now() - t1).count();

        std::printf("movie: %s (%.1f s of audio, %lld ch, %.0f Hz)\n", movie.c_str(), duration,
                    static_cast<long long>(info.audioChannels), info.audioSampleRate);
        std::printf("%-28s %10s %12s\n", "", "seconds", "x real time");
        std::printf("%-28s %10.3f %12.1f\n", "lumivane analysis", ourSeconds, duration / ourSeconds);
        if (rc == 0) {
            std::printf("%-28s %10.3f %12.1f\n", "ffmpeg ebur128=peak=true", ffmpegSeconds, duration / ffmpegSeconds);
            // Above 1 means the analysis is faster: 6 s against 2 s prints 3.0x. The target is
            // only printed and does not change the exit status.
            std::printf("speed-up: %.1fx (target: at least 3x)\n", ffmpegSeconds / ourSeconds);
        } else {
            std::printf("ffmpeg ebur128 failed (exit %d)\n", rc);
        }
        // Printed even when ffmpeg failed; figures its log lacks then show as nan.
        std::printf("\n%-24s %12s %12s\n", "", "lumivane", "ffmpeg");
        std::printf("%-24s %12.1f %12.1f\n", "integrated (LUFS)", ours.summary.integratedLUFS, lastValue(log, "I:"));
        std::printf("%-24s %12.1f %12.1f\n", "loudness range (LU)", ours.summary.loudnessRangeLU,
                    lastValue(log, "LRA:"));
        // Only true peak was asked for, so the log holds no sample peak under the same label.
        std::printf("%-24s %12.1f %12.1f\n", "true peak (dBTP)", ours.summary.truePeakdBTP, lastValue(log, "Peak:"));
        std::printf("%-24s %12zu\n", "findings", ours.issues.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
