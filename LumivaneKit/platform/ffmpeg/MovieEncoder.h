#pragma once
// Writes a new QuickTime movie from drawn pictures and PCM sound: one H.264 video
// track fed with 32-bit BGRA pictures, and optionally one 16-bit stereo PCM track.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lumivane::ffmpeg {

struct MovieEncoderSettings {
    int width = 1280;
    int height = 720;
    int frameRate = 24;             // frames per second; frame n is shown at n / frameRate s
    int64_t videoBitRate = 6'000'000;
    int audioSampleRate = 48'000;   // 0: no audio track
    int audioChannels = 2;
    /// Colour tags written into the sample entry (ISO/IEC 23091-4 codes); 0 writes none.
    int colorPrimaries = 1;
    int colorTransfer = 1;
    int colorMatrix = 1;
};

class MovieEncoder {
public:
    /// Creates the file (an existing one is replaced by the muxer). errorDomain is used for
    /// every error this writer throws.
    MovieEncoder(const std::filesystem::path& path, const MovieEncoderSettings& settings, std::string errorDomain);
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    /// Appends the next picture (premultiplied BGRA, `bytesPerRow` apart) as frame `index`.
    void appendVideoFrame(const std::uint8_t* bgra, int bytesPerRow, int64_t index);
    /// Appends interleaved signed 16-bit samples starting at sample frame `firstFrame`.
    void appendAudio(const std::int16_t* interleaved, int frames, int64_t firstFrame);
    /// Flushes the encoder and writes the movie's index. The file is complete afterwards.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumivane::ffmpeg
