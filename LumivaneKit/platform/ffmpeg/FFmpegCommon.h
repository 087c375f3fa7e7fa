#pragma once
// Small RAII layer over the FFmpeg C API shared by every media reader and writer.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumivane::ffmpeg {

struct FormatContextDeleter { void operator()(AVFormatContext* ctx) const; };
struct OutputContextDeleter { void operator()(AVFormatContext* ctx) const; };
struct CodecContextDeleter { void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); } };
struct FrameDeleter { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketDeleter { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct SwsContextDeleter { void operator()(SwsContext* s) const { sws_freeContext(s); } };
struct SwrContextDeleter { void operator()(SwrContext* s) const { swr_free(&s); } };

/// An input opened with avformat_open_input (closed with avformat_close_input).
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
/// An output made with avformat_alloc_output_context2; its file, when opened, is closed too.
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;

/// FFmpeg's text for an AVERROR code.
std::string errorText(int averror);

/// What FFmpeg logs about one input or one decoder. Nothing FFmpeg logs ever reaches the
/// terminal; the errors logged for the contexts attached to a sink are kept there, so
/// that an error of ours can quote FFmpeg's own words. A sink must outlive the contexts
/// attached to it. Thread-safe (decoder threads log concurrently).
class LogSink {
public:
    /// Attaches through the context's `opaque` field, which nothing else of ours uses. A
    /// decoder must be attached before it is opened, so its threads inherit the sink.
    void attach(AVFormatContext* context) { context->opaque = this; }
    void attach(AVCodecContext* context) { context->opaque = this; }
    /// The first error logged, without FFmpeg's "[name @ address]" prefix; empty if none.
    std::string firstError() const;
    /// " (" + firstError() + ")", or nothing when no error was logged.
    std::string detail() const;
    /// Called by the log callback.
    void record(const std::string& line);

private:
    mutable std::mutex mutex_;
    std::string first_;
};

FramePtr makeFrame();
PacketPtr makePacket();

/// Opens a local movie file and reads its stream information. What is not a regular
/// file after following links (a folder, a named pipe, a device) is refused before it
/// is opened. Only the plain file protocol is allowed, and neither the concat nor the playlist demuxers, so a crafted
/// file cannot make us open other files or the network.
/// Throws LumivaneError(errorDomain, errorCode, "...") when the file cannot be opened,
/// quoting what FFmpeg logged about it. With a sink, the input stays attached to it.
FormatContextPtr openInput(const std::filesystem::path& path, const std::string& errorDomain = "Lumivane.Media",
                           int errorCode = 1, LogSink* sink = nullptr);

/// Opens a decoder for a stream. threads: 0 lets FFmpeg pick (all cores); frame and slice
/// threading are both allowed. Throws LumivaneError on failure. With a sink, the decoder
/// (and its threads) log into it.
CodecContextPtr openDecoder(const AVStream* stream, int threads = 0, const std::string& errorDomain = "Lumivane.Media",
                            int errorCode = 2, LogSink* sink = nullptr);

/// Runs a frame's samples (or, with none, the resampler's own tail) through a resampler
/// whose output is interleaved float with `channels` channels, appending what comes out to
/// `out`. Returns the number of frames appended, or a negative AVERROR (out unchanged).
int resampleAppend(SwrContext* resampler, const AVFrame* in, int channels, std::vector<float>& out);

/// What handing an encoder's packets to the muxer ended with: 0, or the first AVERROR and
/// whether it came from the encoder or from writing.
struct PacketWriteResult {
    int error = 0;
    bool writeFailed = false;
    bool ok() const { return error == 0; }
};

/// Hands every packet the encoder has ready to the muxer, moved into the stream's time base.
/// Stops at the first failure.
PacketWriteResult writeEncodedPackets(AVFormatContext* output, AVCodecContext* encoder, AVStream* stream,
                                      AVPacket* packet);

/// Seconds of a timestamp in a time base (NaN for AV_NOPTS_VALUE).
double toSeconds(int64_t timestamp, AVRational timeBase);

}  // namespace lumivane::ffmpeg
