#pragma once
// The movie the whole-scan benches share: 60 s of 1080p H.264 with on-screen text and
// stereo audio, made once with the ffmpeg command line in the system's temporary folder
// (with a fixed encoder thread count, so that it is the same movie on every machine).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchProcess.h"

namespace bench {

inline std::filesystem::path scanBenchMovie() {
    namespace fs = std::filesystem;
    const fs::path movie = fs::temp_directory_path() / "lumivane-bench-scan-1080p60s.mp4";
    if (fs::exists(movie)) return movie;
    const fs::path partial = movie.string() + ".partial.mp4";
    const std::string text =
        "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text='Ostrel Studio Spring "
        "Campaign':fontsize=72:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-180";
    if (run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=25:duration=60", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=48000:duration=60", "-f", "lavfi", "-i",
             "sine=frequency=660:sample_rate=48000:duration=60", "-filter_complex",
             "[0:v]" + text + "[v];[1:a][2:a]amerge=inputs=2,volume=-12dB[a]", "-map", "[v]", "-map", "[a]", "-c:v",
             "libx264", "-threads", "12", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc",
             "bt709", "-colorspace", "bt709", "-movflags", "+write_colr", "-c:a", "aac", "-b:a", "192k",
             partial.string()}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the bench movie\n");
        std::exit(1);
    }
    fs::rename(partial, movie);
    return movie;
}

}  // namespace bench
