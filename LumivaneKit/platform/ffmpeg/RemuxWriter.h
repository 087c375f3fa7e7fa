#pragma once
// Writing side of the loudness-fix remux: one muxer (QuickTime movie or MPEG-4), one
// video stream whose stored packets are passed through untouched, and one encoded
// audio stream per source audio track (24-bit PCM in a movie, AAC in MPEG-4).
//
// The file is written under a hidden, exclusively created temporary name in the
// output's folder and renamed onto the output location only once it is complete, so
// a failed or cancelled run leaves no partial file and never writes through a link.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"
#include "LumivaneKit/platform/ffmpeg/RemuxReader.h"

namespace lumivane::ffmpeg {

enum class RemuxContainer { quickTimeMovie, mpeg4 };

/// The colour tags the output's video sample entry should carry.
struct VideoColorTags {
    bool writeColr = false;  // without it no `colr` atom is written
    int primaries = AVCOL_PRI_UNSPECIFIED;
    int transfer = AVCOL_TRC_UNSPECIFIED;
    int matrix = AVCOL_SPC_UNSPECIFIED;
    int range = AVCOL_RANGE_UNSPECIFIED;
    std::optional<double> gamma;  // a `gama` atom with this value (QuickTime movie only)
};

enum class RemuxWriterStatus { unknown, writing, completed, failed, cancelled };

class RemuxWriter {
public:
    RemuxWriter(RemuxContainer container, std::filesystem::path outputPath);
    ~RemuxWriter();
    RemuxWriter(const RemuxWriter&) = delete;
    RemuxWriter& operator=(const RemuxWriter&) = delete;

    /// The video stream: parameters, codec tag, time base, pixel aspect, display matrix
    /// and other stream side data of `source`, with the given colour tags.
    void addVideoPassthrough(const AVStream* source, const VideoColorTags& tags);

    /// An encoded audio stream; returns its index among the audio streams. Throws
    /// LumivaneError("Lumivane.Media", 3, reason) when the encoder refuses the format.
    std::size_t addAudioTrack(int sampleRate, const ChannelLayout& layout, const std::optional<std::string>& language,
                              int64_t aacBitRate);

    /// Creates the temporary file and writes the header. Throws LumivaneError
    /// ("Lumivane.Media", 4, ...) on failure.
    void start();

    /// Appends a stored video packet (timestamps in `sourceTimeBase`). The packet's
    /// reference is consumed. False when the muxer refuses it (see error()).
    bool appendVideo(AVPacket* packet, AVRational sourceTimeBase);
    /// Appends interleaved float samples starting at `presentationFrame` (in 1/rate units).
    bool appendAudio(std::size_t track, const float* interleaved, int64_t frames, int64_t presentationFrame);
    void finishVideo() {}
    bool finishAudio(std::size_t track);

    /// A step run on the complete, closed file under its temporary name just before it is
    /// moved onto the output location (container details the muxer does not write). When
    /// it throws, finish() fails with the exception's text.
    void setFinishingStep(std::function<void(const std::filesystem::path&)> step) { finishingStep_ = std::move(step); }

    /// Writes the trailer, flushes to disk and moves the file onto the output location.
    /// Returns false (status failed, error() set, temporary file removed) on failure.
    bool finish();
    /// Stops writing and removes the temporary file.
    void cancel();

    RemuxWriterStatus status() const { return status_; }
    std::optional<std::string> error() const { return error_; }
    const std::filesystem::path& outputPath() const { return outputPath_; }
    const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

private:
    struct AudioTrack;
    bool encodeFrames(AudioTrack& track, bool flushAll);
    bool drainEncoder(AudioTrack& track);
    bool fail(const std::string& message);
    void closeFile();
    void discardTemporaryFile();

    RemuxContainer container_;
    std::filesystem::path outputPath_;
    std::filesystem::path temporaryPath_;
    AVFormatContext* context_ = nullptr;
    AVIOContext* io_ = nullptr;
    int fd_ = -1;
    AVStream* videoStream_ = nullptr;
    std::optional<double> gamma_;
    bool writeColr_ = false;
    int videoTimescale_ = 0;
    std::vector<std::unique_ptr<AudioTrack>> audio_;
    std::function<void(const std::filesystem::path&)> finishingStep_;
    RemuxWriterStatus status_ = RemuxWriterStatus::unknown;
    std::optional<std::string> error_;
};

}  // namespace lumivane::ffmpeg
