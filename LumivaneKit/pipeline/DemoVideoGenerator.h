#pragma once
// The synthetic 10-second 720p24 commercial master with planted defects, used by the
// demo, the self-test and the tests.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <vector>

typedef struct _cairo cairo_t;

namespace lumivane::DemoVideoGenerator {

inline constexpr int kFrameCount = 240;
inline constexpr int kFrameRate = 24;
inline constexpr int kWidth = 1280;
inline constexpr int kHeight = 720;
inline constexpr int kChunkCount = 100;
inline constexpr int kSamplesPerChunk = 4800;
inline constexpr int kSampleRate = 48000;

/// Writes the first version (every planted defect) or the fixed revision to `location`,
/// replacing any file there, and tags it 1-2-1. The movie is written beside the location
/// and replaces the file there only once complete; on any failure the file there stays as
/// it was. What stands at the location must be a regular file (a link to one is followed).
/// Throws LumivaneError("Lumivane.Demo", ...), the file layer's errors or CancellationError.
void generateDemoMaster(const std::filesystem::path& location, bool fixedRevision, std::stop_token stop = {});

/// Interleaved stereo 16-bit samples of sound chunk `chunkIndex` (left first).
std::vector<std::int16_t> makeAudioChunk(int chunkIndex, int samplesPerChunk, int sampleRate);

/// Draws frame `frame` of the chosen version into premultiplied BGRA memory
/// (`bytesPerRow` apart, first row the top of the picture). Nothing is drawn when
/// `pixels` is null.
void renderDemoFrame(std::uint8_t* pixels, int bytesPerRow, int frame, int width, int height, bool fixedRevision);

/// The shots drawn more than once; `ctx` has its origin at the bottom-left, y upwards.
void drawSkylineDroneShot(cairo_t* ctx, double w, double h, double offset);
void drawStockWatermarkOverlay(cairo_t* ctx, double w, double h);

}  // namespace lumivane::DemoVideoGenerator
