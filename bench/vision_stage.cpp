// Vision stage speed: seconds per text-recognition pass on kept frames (1280 wide,
// engines reused, one image at a time), the contrast-enhanced second pass, what each step
// of a pass costs, and the whole vision stage on a 60 s 720p movie with text: its time
// per recognition and how many cores it kept busy.
//
//   bench_vision_stage [movie]
// Without an argument it makes the movie (60 s, 1280x720, 25 fps, H.264, moving
// colour gradients with changing titles, a lower third, a faint watermark and a
// credential line) in a scratch folder with the ffmpeg command line.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/platform/ocr/OcrImageOps.h"
#include "LumivaneKit/platform/ocr/TesseractEngine.h"
#include "LumivaneKit/platform/ocr/TextRecognizer.h"
#include "StageFigures.h"
#include "LumivaneKit/video/VideoFrameScanner.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace fs = std::filesystem;
using namespace lumivane;

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool makeMovie(const fs::path& out) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string filters =
        "drawtext=fontfile=" + font + ":text='Quarterly Results':fontcolor=white:fontsize=56:x=80:y=80:enable='lt(t,20)',"
        "drawtext=fontfile=" + font + ":text='Rafeal Dunmore, CEO':fontcolor=white:fontsize=40:x=80:y=560:"
        "box=1:boxcolor=black@0.8:boxborderw=16:enable='between(t,20,40)',"
        "drawtext=fontfile=" + font + ":text='shutterstock':fontcolor=white@0.35:fontsize=72:x=420:y=300:enable='gt(t,30)',"
        "drawtext=fontfile=" + font + ":text='password\\: hunter2xyz':fontcolor=white:fontsize=36:x=80:y=400:enable='gt(t,45)'";
    // Slowly moving colour gradients worked out on a small grid and scaled up: the same
    // pictures on every run, so that the findings of two builds can be compared.
    const std::string background =
        "color=c=black:s=160x90:r=25:d=60,format=gbrp,"
        "geq=r='128+100*sin(2*PI*(X/160+T/23))':g='128+100*sin(2*PI*(Y/90+T/17)+X/60)':"
        "b='128+100*cos(2*PI*((X+Y)/250+T/29))',scale=1280:720:flags=bicubic";
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i \"" + background + "\" -vf \"" + filters +
                                "\" -c:v libx264 -threads 12 -preset veryfast -pix_fmt yuv420p '" + out.string() + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path movie;
    fs::path scratch;
    if (argc > 1) {
        movie = argv[1];
    } else {
        char pattern[] = "/tmp/lumivane-vision-bench-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        scratch = pattern;
        movie = scratch / "titles_720p.mp4";
        if (!makeMovie(movie)) {
            std::fprintf(stderr, "ffmpeg could not make the movie\n");
            return 1;
        }
    }

    const VideoMediaInfo info = MediaInspector::inspect(movie);
    ScanConfiguration config;
    config.clientProperNouns = {"Rafael Dunmore"};
    const auto videoResult = VideoFrameScanner::scan(info, config, [](const ScanProgress&) {});
    const auto& frames = videoResult.sampledFrames;
    std::printf("movie: %s, %lldx%lld, %.1f s, %zu kept frames\n", movie.filename().c_str(),
                static_cast<long long>(info.width), static_cast<long long>(info.height), info.durationSeconds, frames.size());
    if (frames.empty()) return 1;

    // Warm the engine pool so loading the model is not counted.
    (void)ocr::recognizeText(*frames[0].cgImage.rgb(), false);

    const std::size_t sample = std::min<std::size_t>(frames.size(), 24);
    auto start = std::chrono::steady_clock::now();
    std::size_t lines = 0;
    for (std::size_t i = 0; i < sample; ++i) lines += ocr::recognizeText(*frames[i].cgImage.rgb(), false).size();
    const double plain = since(start) / static_cast<double>(sample);

    start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < sample; ++i) {
        auto enhanced = VisionAIEngine::enhanceForWatermarkDetection(*frames[i].cgImage.rgb());
        // One reading, as the vision stage reads the enhanced copy.
        if (enhanced) (void)ocr::recognizeText(*enhanced, false, ocr::Readings::one);
    }
    const double enhancedPass = since(start) / static_cast<double>(sample);

    std::printf("recognition pass (plain, %dx%d): %.3f s per frame (%zu lines in %zu frames)\n", frames[0].cgImage.width(),
                frames[0].cgImage.height(), plain, lines, sample);
    std::printf("enhanced watermark pass incl. enhancement: %.3f s per frame\n", enhancedPass);
    std::printf("target: at most 0.25 s per pass on one core\n");

    // The steps of a pass, one image at a time (the pixel steps use every core they can).
    double luma = 0, upscale = 0, polarity = 0, engine = 0, enhancement = 0, enhancedPolarity = 0, enhancedEngine = 0;
    {
        ocr::TesseractEngine tesseract(false);
        auto timed = [](double& total, auto&& step) {
            const auto t = std::chrono::steady_clock::now();
            auto result = step();
            total += since(t);
            return result;
        };
        for (std::size_t i = 0; i < sample; ++i) {
            const ImageRef rgb = frames[i].cgImage.rgb();
            const RgbImage& image = *rgb;
            const double scale = std::clamp(1080.0 / image.height, 1.0, 2.0);
            const int w = static_cast<int>(std::lround(image.width * scale)), h = static_cast<int>(std::lround(image.height * scale));
            const int window = std::max(15, static_cast<int>(std::lround(std::min(w, h) * 0.06)));
            const auto grey = timed(luma, [&] { return ocr::toLuma(image); });
            const auto page = timed(upscale, [&] { return scale > 1.0 ? ocr::resize(grey, w, h) : grey; });
            const auto normalised = timed(polarity, [&] { return ocr::normalizeTextPolarity(page, window); });
            timed(engine, [&] { return tesseract.recognize(normalised, 300); });
            const auto enhanced = timed(enhancement, [&] { return *VisionAIEngine::enhanceForWatermarkDetection(image); });
            const auto enhancedPage = ocr::resize(ocr::toLuma(enhanced), w, h);
            const auto enhancedNormalised = timed(enhancedPolarity, [&] { return ocr::normalizeTextPolarity(enhancedPage, window); });
            timed(enhancedEngine, [&] { return tesseract.recognize(enhancedNormalised, 300); });
        }
    }
    const double ms = 1000.0 / static_cast<double>(sample);
    std::printf("plain pass steps:    luma %.1f ms, upscale %.1f ms, polarity normalisation %.1f ms, engine %.1f ms\n",
                luma * ms, upscale * ms, polarity * ms, engine * ms);
    std::printf("enhanced pass steps: enhancement %.1f ms, polarity normalisation %.1f ms, engine %.1f ms\n",
                enhancement * ms, enhancedPolarity * ms, enhancedEngine * ms);

    std::size_t reports = 0;
    bench::StageFigures figures;
    const auto result = VisionAIEngine::analyze(info, videoResult, AudioScanResult{}, config,
                                                [&](const ScanProgress&) { ++reports; });
    figures.stop();
    std::printf("whole vision stage: %.2f s for %zu kept frames (%zu findings, %zu titles)\n", figures.wall(), frames.size(),
                result.issues.size(), result.detectedTitles.size());
    figures.print("  ");
    for (const auto& issue : result.issues) std::printf("  %s  %s\n", issue.timecode.c_str(), issue.title.c_str());
    for (const auto& title : result.detectedTitles) {
        std::printf("  title %s-%.1f s: %s\n", title.timecode.c_str(), title.endSeconds, title.text.c_str());
    }

    if (!scratch.empty()) fs::remove_all(scratch);
    return 0;
}
