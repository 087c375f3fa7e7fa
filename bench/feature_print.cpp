// Feature-print time per frame (720p and 160x90) and the distance figures of the demo
// master: its drawn frames and the frames the scanner keeps from the encoded master.
// The figures are the calibration behind the shot-cut and duplicate limits.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/video/DuplicateBRollDetector.h"
#include "LumivaneKit/video/FeaturePrint.h"
#include "LumivaneKit/video/VideoFrameScanner.h"

namespace {

using namespace lumivane;
namespace demo = lumivane::DemoVideoGenerator;

// Prints how far apart feature prints of the demo video lie, then times making and comparing them.
// demoFrame draws single frames in memory for the matrix and the benchmarks, while
// printMasterFigures goes through a real file: generate, inspect, scan, then print the kept
// frames. Both reports name shots through shotName, whose frame limits must match the demo video's
// layout, as must the limits 35 and 180 used for the re-use figures.
RgbImage demoFrame(int n, int width = demo::kWidth, int height = demo::kHeight) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4, 0);
    demo::renderDemoFrame(bgra.data(), width * 4, n, width, height, false);
    RgbImage image(width, height);
    // The renderer's four-byte BGRA pixels become three-byte RGB, so the indexes advance by 4 and
    // 3: the second pixel is read from bytes 4 to 6 and written to 3 to 5, and its fourth byte is
    // dropped.
    for (std::size_t i = 0, j = 0; i < bgra.size(); i += 4, j += 3) {
        image.pixels[j] = bgra[i + 2];
        image.pixels[j + 1] = bgra[i + 1];
        image.pixels[j + 2] = bgra[i];
    }
    return image;
}

// A pair without a distance shows up as -1 in the printed tables.
float dist(const FeaturePrint& a, const FeaturePrint& b) { return FeaturePrints::distance(a, b).value_or(-1.0f); }

// Each limit is the last frame of its shot, so the tests must stay in rising order: 37 is still
// black, 38 is already lower-third.
const char* shotName(int n) {
    if (n <= 35) return "skyline";
    if (n <= 37) return "black";
    if (n <= 83) return "lower-third";
    if (n <= 125) return "warm";
    if (n <= 129) return "slate";
    if (n <= 179) return "teal";
    return "skyline-reuse";
}

void printDrawnFigures() {
    // Three frames from each of five shots, such as 0, 21 and 35 for the skyline; the short black
    // and slate shots are left out.
    const int samples[] = {0, 21, 35, 40, 61, 83, 86, 107, 125, 132, 153, 174, 182, 203, 224};
    std::vector<FeaturePrint> prints;
    for (int n : samples) prints.push_back(*FeaturePrints::generate(demoFrame(n)));
    std::printf("Drawn demo frames (1280x720), distance matrix:\n      ");
    for (int n : samples) std::printf("%6d", n);
    std::printf("\n");
    for (std::size_t i = 0; i < prints.size(); ++i) {
        // The label takes six characters, like the blank start of the header row, which keeps the
        // columns under their frame numbers.
        std::printf("%5d ", samples[i]);
        for (std::size_t j = 0; j < prints.size(); ++j) std::printf("%6.2f", dist(prints[i], prints[j]));
        std::printf("  %s\n", shotName(samples[i]));
    }
}

void printMasterFigures() {
    const auto dir = std::filesystem::temp_directory_path() / "lumivane_bench_feature_print";
    std::filesystem::create_directories(dir);
    const auto master = dir / "demo.mov";
    demo::generateDemoMaster(master, false);
    const VideoMediaInfo info = MediaInspector::inspect(master);
    ScanConfiguration config;
    const VideoScanResult scan = VideoFrameScanner::scan(info, config, {});
    std::vector<FeaturePrint> prints;
    std::printf("\nSampled frames of the encoded demo master:\n");
    for (const auto& f : scan.sampledFrames) {
        // One print is added per sampled frame, in order, so prints[i] belongs to
        // scan.sampledFrames[i]; the loops below rely on that.
        prints.push_back(*FeaturePrints::generate(*f.cgImage.rgb()));
        std::printf("  frame %3lld  t=%.3f cut=%d luma=%.3f  %s", static_cast<long long>(f.frameIndex), f.timeSeconds,
                    f.isSceneCut ? 1 : 0, f.meanLuma, shotName(static_cast<int>(f.frameIndex)));
        if (prints.size() > 1) std::printf("  d(prev)=%.3f", dist(prints[prints.size() - 2], prints.back()));
        std::printf("\n");
    }
    std::printf("  closest skyline first use to its re-use / to other shots:\n");
    for (std::size_t i = 0; i < prints.size(); ++i) {
        if (scan.sampledFrames[i].frameIndex > 35) continue;
        // 9 is only a starting value for the minimum and is printed as it stands if no frame falls
        // into that group.
        float reuse = 9, other = 9;
        for (std::size_t j = 0; j < prints.size(); ++j) {
            const auto n = scan.sampledFrames[j].frameIndex;
            if (n <= 35) continue;
            const float d = dist(prints[i], prints[j]);
            // Frames from 180 on count as re-use. The rest count as other shots only above a mean
            // luma of 0.05, so that near-black frames don't set the closest distance.
            if (n >= 180) reuse = std::min(reuse, d);
            else if (scan.sampledFrames[j].meanLuma > 0.05f) other = std::min(other, d);
        }
        std::printf("    frame %3lld: re-use %.3f, other %.3f\n", static_cast<long long>(scan.sampledFrames[i].frameIndex),
                    reuse, other);
    }
    // Runs the detector on the same frames with the configured limits, so its findings can be read
    // against the distances above.
    const auto issues = VisionAIEngine::detectDuplicateBRoll(scan.sampledFrames, config.duplicateBRollMaxDistance,
                                                             config.duplicateBRollMinSeparationSeconds, 24);
    std::printf("  duplicate findings: %zu\n", issues.size());
    for (const auto& issue : issues) std::printf("    %s at %s: %s\n", issue.title.c_str(), issue.timecode.c_str(), issue.detail.c_str());
    std::filesystem::remove_all(dir);
}

void BM_FeaturePrint720p(benchmark::State& state) {
    const RgbImage image = demoFrame(100);
    for (auto _ : state) benchmark::DoNotOptimize(FeaturePrints::generate(image));
    state.SetLabel("one 1280x720 frame per iteration");
}
BENCHMARK(BM_FeaturePrint720p)->Unit(benchmark::kMillisecond);

void BM_FeaturePrintSmall(benchmark::State& state) {
    const RgbImage image = demoFrame(100, 160, 90);
    for (auto _ : state) benchmark::DoNotOptimize(FeaturePrints::generate(image));
    state.SetLabel("one 160x90 frame per iteration");
}
BENCHMARK(BM_FeaturePrintSmall)->Unit(benchmark::kMicrosecond);

void BM_FeatureDistance(benchmark::State& state) {
    // Frames 10 (skyline) and 100 (warm) come from different shots. Both prints are made before
    // the loop, so only the comparison is timed.
    const auto a = *FeaturePrints::generate(demoFrame(10, 160, 90));
    const auto b = *FeaturePrints::generate(demoFrame(100, 160, 90));
    for (auto _ : state) benchmark::DoNotOptimize(FeaturePrints::distance(a, b));
}
BENCHMARK(BM_FeatureDistance);

}  // namespace

int main(int argc, char** argv) {
    // Both reports run before the benchmark flags are parsed, so they are printed whatever filter
    // is given.
    printDrawnFigures();
    printMasterFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
