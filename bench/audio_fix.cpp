// Time of the loudness fix of a movie beside ffmpeg's single-pass loudnorm remux of the
// same file (video copied, audio normalised and encoded the same way).
//
//   bench_audio_fix [movie] [seconds]
//
// Without a movie it generates a 1080p H.264 movie with stereo PCM of the given length
// (default 60 s) in a scratch folder. The movie is copied into a scratch folder first so
// the fixed copies never land beside the original.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "LumivaneKit/audio/AudioHealthEngine.h"
#include "LumivaneKit/audio/AudioRemuxNormalizer.h"
#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Uuid.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::run;

// Wall-clock seconds on the steady clock, which changes to the system time do not disturb.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumivane;
    // A writable array, because mkdtemp replaces the X's in place with the name of the folder it
    // made.
    char pattern[] = "/tmp/lumivane-bench-fix-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path scratch = pattern;
    // Kept until the end instead of returned early, so that success and failure both pass through
    // the clean-up.
    int status = 0;
    try {
        fs::path movie;
        // An argument with an extension, such as clip.mov, is a movie to copy; one without, such
        // as 90, is the length in seconds of the movie to generate.
        if (argc > 1 && fs::path(argv[1]).extension() != "") {
            movie = scratch / fs::path(argv[1]).filename();
            fs::copy_file(argv[1], movie);
        } else {
            const std::string seconds = argc > 1 ? argv[1] : (argc > 2 ? argv[2] : "60");
            movie = scratch / "Bench.mov";
            std::printf("generating %s s of 1080p H.264 with stereo PCM...\n", seconds.c_str());
            // The tones are quiet, peaking at 0.05 + 0.02 = 0.07 of full scale at most. B-frames
            // are asked for explicitly because the ultrafast preset turns them off; with them,
            // frames are stored in another order than shown, which the video copy has to keep.
            if (run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc2=s=1920x1080:r=25:d=" + seconds, "-f", "lavfi", "-i",
                     "aevalsrc=0.05*sin(2*PI*440*t)+0.02*sin(2*PI*3000*t)|0.05*sin(2*PI*550*t):s=48000:c=stereo:d=" +
                         seconds,
                     "-c:v", "libx264", "-threads", "12", "-preset", "ultrafast", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a",
                     "pcm_s16le", movie.string()}) != 0) {
                // Thrown rather than exiting on the spot, so the scratch folder is still removed.
                throw std::runtime_error("could not generate the movie");
            }
        }

        const VideoMediaInfo info = MediaInspector::inspect(movie);
        ScanConfiguration config;
        const auto scanStart = Clock::now();
        const AudioScanResult scan = AudioHealthEngine::analyze(info, config, [](const ScanProgress&) {});
        const double scanSeconds = secondsSince(scanStart);
        // The fix takes a scan report, so the audio results are wrapped in one. Building it here
        // keeps the time of the scan out of that of the fix.
        const ScanReport report(Uuid::random(), std::chrono::system_clock::now(), 1.0, info.totalFrames, info,
                                scan.summary, scan.issues, {}, config.preset);

        const auto fixStart = Clock::now();
        const AudioFixResult result = AudioRemuxNormalizer::normalizeAudioLosslessVideo(report, true);
        const double fixSeconds = secondsSince(fixStart);

        // The reference follows the normalizer's own choice of container for this movie: AAC in
        // mp4, otherwise 24-bit PCM in mov.
        const bool mp4 = AudioRemuxNormalizer::writesMPEG4(movie);
        const fs::path reference = scratch / (std::string("loudnorm.") + (mp4 ? "mp4" : "mov"));
        const auto refStart = Clock::now();
        char loudnorm[128];
        // The target is rounded to a whole LUFS: a target of -16 with a ceiling of -1 gives
        // "loudnorm=I=-16:TP=-1.0".
        std::snprintf(loudnorm, sizeof loudnorm, "loudnorm=I=%.0f:TP=%.1f", config.preset.targetLUFS(),
                      AudioRemuxNormalizer::ceilingdBTP(config.preset));
        // The sample rate is set because loudnorm can put out 192 kHz audio whatever its input;
        // 48000 stands in when the inspected rate is not positive.
        std::vector<std::string> ffArgs = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", movie.string(),
                                           "-map", "0:v:0", "-map", "0:a", "-c:v", "copy", "-af", loudnorm,
                                           "-ar", std::to_string(static_cast<int>(info.audioSampleRate > 0 ? info.audioSampleRate : 48000)),
                                           "-c:a", mp4 ? "aac" : "pcm_s24le", reference.string()};
        // A failure here only marks the row below; the bench still prints its figures and exits
        // with 0.
        const int ffStatus = run(ffArgs);
        const double refSeconds = secondsSince(refStart);

        std::printf("movie                 %s (%.1f s, %lldx%lld, %s)\n", info.fileName.c_str(), info.durationSeconds,
                    static_cast<long long>(info.width), static_cast<long long>(info.height),
                    info.codecDisplayName.c_str());
        std::printf("scan (loudness)       %8.2f s\n", scanSeconds);
        // The lower bound keeps the division from hitting zero. A 60 s movie fixed in 4 s prints
        // 15.0x.
        std::printf("loudness fix          %8.2f s  (%.1f -> %.1f LUFS, %.2f dBTP, %.1fx real time)\n", fixSeconds,
                    result.previousLUFS, result.updatedLUFS, result.updatedTruePeakdBTP,
                    info.durationSeconds / std::max(fixSeconds, 1e-9));
        std::printf("ffmpeg loudnorm       %8.2f s%s\n", refSeconds, ffStatus == 0 ? "" : "  (ffmpeg failed)");
        // Below 1 means the fix is faster than loudnorm: 3 s against 6 s prints 0.50.
        std::printf("fix / loudnorm        %8.2f\n", fixSeconds / std::max(refSeconds, 1e-9));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_audio_fix: %s\n", error.what());
        status = 1;
    }
    // With an error code remove_all reports failure without throwing, so a folder that cannot be
    // deleted does not alter the exit status.
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
