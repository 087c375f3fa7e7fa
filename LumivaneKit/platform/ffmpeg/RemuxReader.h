#pragma once
// Reading side of the loudness-fix remux. Every track gets a reader of its own (its own
// demuxer, all other streams discarded), so tracks are pulled independently and no
// track's packets pile up in memory while another is read:
//  - VideoPacketReader hands out the stored packets of one video stream as they are
//    (never decoded);
//  - AudioTrackReader decodes one audio stream and converts it to interleaved 32-bit
//    float at a chosen rate and channel layout.
// Failures part-way throw LumivaneError with the reader's own text; the end of a stream
// returns nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace lumivane::ffmpeg {

/// Owns an AVChannelLayout (uninit on destruction).
class ChannelLayout {
public:
    ChannelLayout() = default;
    explicit ChannelLayout(const AVChannelLayout& layout);
    ChannelLayout(const ChannelLayout& other);
    ChannelLayout& operator=(const ChannelLayout& other);
    ~ChannelLayout();

    static ChannelLayout mono();
    static ChannelLayout stereo();
    /// `channels` channels in order, without roles.
    static ChannelLayout unspecified(int channels);

    const AVChannelLayout& get() const { return layout_; }
    int channels() const { return layout_.nb_channels; }
    /// FFmpeg's description, e.g. "5.1(side)" or "4 channels".
    std::string describe() const;

private:
    AVChannelLayout layout_{};
};

/// What the source says about one audio stream, before any fallback.
struct SourceAudioTrack {
    int streamIndex = -1;
    bool hasDescription = false;  // a known codec with parameters
    int sampleRate = 0;
    int channels = 0;
    ChannelLayout layout;         // as stored (may be unspecified)
    std::optional<std::string> language;
};

struct SourceTracks {
    std::optional<int> firstVideoStream;  // not counting cover pictures
    std::vector<SourceAudioTrack> audio;  // in stream order
};

/// The layout a remuxed track is decoded to and written with: the source's own layout
/// when it names its channels (by roles or one by one) and has `channels` of them;
/// otherwise mono for one channel, stereo for two, and channels in order without roles
/// for more.
ChannelLayout remuxChannelLayout(const SourceAudioTrack& track, int channels);

/// Lists the video and audio streams of a movie (file protocol only).
/// Throws LumivaneError(errorDomain, errorCode, ...) when it cannot be opened.
SourceTracks listSourceTracks(const std::filesystem::path& path, const std::string& errorDomain, int errorCode);

/// Opens a movie for one stream only; every other stream is discarded.
FormatContextPtr openSingleStreamInput(const std::filesystem::path& path, int streamIndex,
                                       const std::string& errorDomain, int errorCode);

class VideoPacketReader {
public:
    VideoPacketReader(const std::filesystem::path& path, int streamIndex, const std::string& errorDomain,
                      int errorCode);

    const AVStream* stream() const { return context_->streams[streamIndex_]; }
    AVRational timeBase() const { return stream()->time_base; }

    /// The next stored packet of the stream, nothing at its end.
    PacketPtr next();
    void cancel() { reading_ = false; }
    bool isReading() const { return reading_; }

private:
    std::filesystem::path path_;
    FormatContextPtr context_;
    int streamIndex_;
    int64_t delivered_ = 0;
    bool reading_ = true;
};

struct DecodedAudio {
    std::vector<float> samples;  // interleaved
    int64_t frames = 0;
    double presentationSeconds = 0;  // NaN when the decoder gave no time
};

class AudioTrackReader {
public:
    /// Throws LumivaneError(errorDomain, errorCode, ...) when the track cannot be decoded
    /// or converted to the requested form.
    AudioTrackReader(const std::filesystem::path& path, int streamIndex, int outputRate,
                     const ChannelLayout& outputLayout, const std::string& errorDomain, int errorCode);

    /// The next decoded buffer, nothing at the end of the track.
    std::optional<DecodedAudio> next();
    void cancel() { reading_ = false; }
    bool isReading() const { return reading_; }

private:
    bool pullFrame();  // true when a decoded frame is in frame_
    std::optional<DecodedAudio> convert(const AVFrame* frame);
    [[noreturn]] void fail(const std::string& what, int averror);

    std::filesystem::path path_;
    FormatContextPtr context_;
    CodecContextPtr decoder_;
    SwrContextPtr resampler_;
    FramePtr frame_;
    PacketPtr packet_;
    int streamIndex_;
    int outputRate_;
    int outputChannels_;
    bool demuxEnded_ = false;
    bool decoderDrained_ = false;
    bool resamplerFlushed_ = false;
    bool reading_ = true;
    double lastEndSeconds_ = 0;  // time just after the last delivered frame
    bool haveTime_ = false;
};

}  // namespace lumivane::ffmpeg
