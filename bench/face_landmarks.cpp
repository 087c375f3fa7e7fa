// Face-landmark time per frame: the first request (model load), then a frame with a
// face (the 512 x 512 photograph and a 240 x 240 crop of it) and a 640 x 360 frame
// without one, the size the lip-sync check receives.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "LumivaneKit/platform/face/FaceLandmarks.h"
#include "tests/support/PngImage.h"

namespace {

using namespace lumivane;

// Measures what platform::detectFaceLandmarks costs per call. main times one call by itself before
// the benchmark library starts, then the registered cases repeat the call on images that already
// exist when their loops begin. The photograph is loaded once, on the first use of photo(), and
// main, the full-size case and the crop all share it by reference.
const RgbImage& photo() {
    static const RgbImage image = test::loadPng(test::facePhotoPath());
    return image;
}

// The square must lie wholly inside src, as no coordinate is clamped here: the one caller reads
// columns 103 to 342 and rows 7 to 246 of the photograph.
RgbImage crop(const RgbImage& src, int x0, int y0, int size) {
    RgbImage out(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = src.at(x0 + x, y0 + y);
            std::copy(p, p + 3, out.at(x, y));
        }
    }
    return out;
}

void BM_FacePhoto512(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::detectFaceLandmarks(photo()));
    state.SetLabel("one 512x512 frame with a face per iteration");
}
BENCHMARK(BM_FacePhoto512)->Unit(benchmark::kMillisecond);

void BM_FaceCrop240(benchmark::State& state) {
    const RgbImage image = crop(photo(), 103, 7, 240);
    for (auto _ : state) benchmark::DoNotOptimize(platform::detectFaceLandmarks(image));
    state.SetLabel("one 240x240 frame with a face per iteration");
}
BENCHMARK(BM_FaceCrop240)->Unit(benchmark::kMillisecond);

void BM_NoFace640x360(benchmark::State& state) {
    RgbImage image(640, 360);
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / 640);
            p[1] = static_cast<std::uint8_t>(y * 255 / 360);
            // The XOR lays fine texture over the two smooth ramps. The mask keeps the low byte, so
            // x = 300, y = 5 gives 297 and then 41.
            p[2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(platform::detectFaceLandmarks(image));
    state.SetLabel("one 640x360 frame without a face per iteration");
}
BENCHMARK(BM_NoFace640x360)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    // Has to stay ahead of the benchmarks: one-time set-up is paid in this call and so stays out
    // of their averages.
    const auto faces = platform::detectFaceLandmarks(photo());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("first request (model load + one 512x512 frame): %.0f ms, %zu face(s)\n", ms, faces.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
