/*
 * Builds the test movies by handing ffmpeg filter recipes and encoder settings to ffmpegFixture,
 * which returns the path of the result. Defects are drawn by frame number, so tests can expect
 * them at exact positions. The generated picture sources have no end of their own, so each video
 * recipe needs its frame limit. mediaInfoFor then reads a finished movie's facts by opening and
 * decoding it.
 */
#include "ScannerFixtures.h"

#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"
#include "support/TestSupport.h"

namespace lumivane::test {

namespace {

// The filters run in order. Each loop adds copies of one frame, 9 and 21 of them, giving runs of
// 10 and 22, and the second start counts frames after the first insertion. setpts then renumbers
// the times evenly at 30 fps. The boxes come last, so their n counts final frames, and between
// includes both ends: 90 to 103 is 14 black frames.
const std::string kDefects =
    "testsrc2=size=320x180:rate=30,"
    "loop=loop=9:size=1:start=150,loop=loop=21:size=1:start=200,setpts=N/30/TB,"
    "drawbox=color=black:t=fill:enable='between(n,30,31)',"
    "drawbox=color=white:t=fill:enable='eq(n,60)',"
    "drawbox=color=black:t=fill:enable='between(n,90,103)'";

}  // namespace

std::filesystem::path defectMovie() {
    return ffmpegFixture("scan_defects_v2.mp4", {"-f", "lavfi", "-i", kDefects, "-frames:v", "270", "-c:v", "libx264",
                                                 "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
                                                 "-movflags", "+faststart"});
}

std::filesystem::path defectMovieProRes() {
    return ffmpegFixture("scan_defects_prores_v2.mov", {"-f", "lavfi", "-i", kDefects, "-frames:v", "270", "-c:v",
                                                        "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"});
}

std::filesystem::path sliverMovie1080() {
    return ffmpegFixture("scan_sliver_1080_v1.mp4",
                         {"-f", "lavfi", "-i",
                          "testsrc2=size=1920x1080:rate=24,drawbox=x=0:y=0:w=3:h=ih:color=black:t=fill:enable='gte(n,12)'",
                          "-frames:v", "48", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "8", "-pix_fmt",
                          "yuv420p"});
}

std::filesystem::path letterboxMovie() {
    return ffmpegFixture("scan_letterbox_v1.mp4",
                         {"-f", "lavfi", "-i",
                          "testsrc2=size=320x180:rate=25,drawbox=x=0:y=0:w=iw:h=4:color=black:t=fill,"
                          "drawbox=x=0:y=176:w=iw:h=4:color=black:t=fill",
                          "-frames:v", "50", "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
}

std::filesystem::path vfrMovie() {
    // Every third step is doubled: frames 0, 1, 2, 3 land at ticks 0, 1, 2, 4 of 1/30 s. The vfr
    // mode keeps those gaps instead of filling them with repeated frames.
    return ffmpegFixture("scan_vfr_v1.mp4", {"-f", "lavfi", "-i",
                                             "testsrc2=size=160x90:rate=30,setpts='(N+floor(N/3))/30/TB'",
                                             "-frames:v", "40", "-fps_mode", "vfr", "-c:v", "libx264", "-qp", "0"});
}

std::filesystem::path audioOnlyMovie() {
    return ffmpegFixture("scan_audio_only_v1.m4a",
                         {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "aac"});
}

std::filesystem::path slateMovie() {
    return ffmpegFixture("scan_slate_v1.mp4",
                         {"-f", "lavfi", "-i",
                          "testsrc2=size=320x180:rate=25,drawbox=color=red:t=fill:enable='between(n,50,69)'",
                          "-frames:v", "100", "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
}

VideoMediaInfo mediaInfoFor(const std::filesystem::path& movie) {
    VideoMediaInfo info;
    info.url = movie;
    info.fileName = movie.filename().string();
    auto decoder = VideoDecoder::open(movie);
    // A movie that cannot be opened still yields its path and file name, with the other fields
    // left at their defaults.
    if (!decoder) return info;
    info.frameRate = decoder->frameRate();
    info.durationSeconds = decoder->durationSeconds();
    info.width = decoder->width();
    info.height = decoder->height();
    VideoFrame frame;
    while (decoder->read(frame)) ++info.totalFrames;
    return info;
}

}  // namespace lumivane::test
