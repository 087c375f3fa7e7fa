/*
 * Shared groundwork for the FFmpeg code: opening local files and decoders, resampling into a float
 * vector, writing encoded packets, and turning FFmpeg's errors into text. Failures while opening
 * are thrown as LumivaneError with the caller's domain and code, while the packet and resampling
 * helpers return FFmpeg's error codes. A log callback installed at start-up finds the LogSink
 * through the `opaque` pointer of the context that logged, so openInput() and openDecoder() point
 * it at a local sink or the caller's and reset it before returning.
 */
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/file/PosixFile.h"

namespace lumivane::ffmpeg {

void FormatContextDeleter::operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }

void OutputContextDeleter::operator()(AVFormatContext* ctx) const {
    // avformat_free_context() does not close the file, so it is closed first. Formats flagged
    // AVFMT_NOFILE do their own output and have no file here to close.
    if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
}

// Moves the packets the encoder has ready into the muxer. Needing more input and being fully
// drained both end the loop with a default result; in an error result the second value is false
// for the encoder and true for the muxer.
PacketWriteResult writeEncodedPackets(AVFormatContext* output, AVCodecContext* encoder, AVStream* stream,
                                      AVPacket* packet) {
    for (;;) {
        int rc = avcodec_receive_packet(encoder, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc < 0) return {rc, false};
        // Encoder and stream may count time differently: a time stamp of 4800 in 1/48000 becomes
        // 100 in 1/1000.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the loop can
        // reuse it.
        rc = av_interleaved_write_frame(output, packet);
        if (rc < 0) return {rc, true};
    }
}

std::string errorText(int averror) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {0};
    // For a code it doesn't know, av_strerror() still writes a generic message, so the buffer
    // holds text in that case too.
    av_strerror(averror, buffer, sizeof buffer);
    return buffer;
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

std::string LogSink::firstError() const {
    // The lock is needed because FFmpeg may log from a decoder's worker threads.
    std::lock_guard lock(mutex_);
    return first_;
}

std::string LogSink::detail() const {
    const std::string first = firstError();
    return first.empty() ? std::string() : " (" + first + ")";
}

// Keeps the first line that isn't blank, trimmed of surrounding white space and final full stops
// so that it fits inside detail()'s brackets: "  Invalid data.\n" is stored as "Invalid data". A
// line made only of full stops keeps them. Later lines are ignored, as the first error is usually
// the cause of the rest.
void LogSink::record(const std::string& line) {
    std::size_t begin = line.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return;
    std::size_t end = line.find_last_not_of(" \t\r\n.");
    if (end == std::string::npos || end < begin) end = line.find_last_not_of(" \t\r\n");
    std::lock_guard lock(mutex_);
    if (first_.empty()) first_ = line.substr(begin, end - begin + 1);
}

FormatContextPtr openInput(const std::filesystem::path& path, const std::string& errorDomain, int errorCode,
                           LogSink* sink) {
    // A named pipe or a device would block the open (or feed us endless data): only a
    // regular file, after following links, is opened at all.
    if (const auto refusal = platform::checkRegularFile(path)) {
        throw LumivaneError(errorDomain, errorCode,
                            "Could not open \"" + path.filename().string() + "\": " + refusal->reason);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Reference files inside a movie (QuickTime data references) are never followed.
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) throw std::bad_alloc();
    // The context frees this string itself, so it must be allocated by FFmpeg's allocator.
    raw->format_whitelist = av_strdup("mov,mp4,m4a,3gp,3g2,mj2,mxf,wav,aiff,matroska,webm,avi,mpegts,mp3,flac,ogg,caf");
    // What the demuxer says while opening goes into our error; afterwards it goes to the
    // caller's sink, or nowhere.
    LogSink opening;
    // `opening` is declared before `ctx`, so if an exception leaves this function the context is
    // closed while the sink it points to still exists.
    raw->opaque = &opening;
    // The explicit prefix stops FFmpeg from reading a colon in the path as a protocol: "a:b.mp4"
    // would otherwise be taken as protocol "a".
    const std::string url = "file:" + path.string();
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    // avformat_open_input() leaves the options it did not use in the dictionary, which must be
    // freed on success and failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        throw LumivaneError(errorDomain, errorCode,
                            "Could not open \"" + path.filename().string() + "\": " + errorText(rc) + opening.detail());
    }
    FormatContextPtr ctx(raw);
    rc = avformat_find_stream_info(ctx.get(), nullptr);
    if (rc < 0) {
        throw LumivaneError(errorDomain, errorCode,
                            "Could not read the streams of \"" + path.filename().string() + "\": " + errorText(rc) +
                                opening.detail());
    }
    // `opening` ends with this function, so the context must stop pointing to it. The caller's
    // sink has to outlive the context.
    ctx->opaque = sink;
    if (sink && !opening.firstError().empty()) sink->record(opening.firstError());
    return ctx;
}

CodecContextPtr openDecoder(const AVStream* stream, int threads, const std::string& errorDomain, int errorCode,
                            LogSink* sink) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        throw LumivaneError(errorDomain, errorCode,
                            std::string("No decoder for codec ") + avcodec_get_name(stream->codecpar->codec_id));
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) throw std::bad_alloc();
    int rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (rc < 0) throw LumivaneError(errorDomain, errorCode, "Could not set up the decoder: " + errorText(rc));
    // Tells the decoder the unit of the packets' time stamps, which it needs when it adjusts them,
    // for example after trimming samples.
    ctx->pkt_timebase = stream->time_base;
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    LogSink opening;
    ctx->opaque = sink ? sink : &opening;
    rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        const std::string detail = sink ? sink->detail() : opening.detail();
        throw LumivaneError(errorDomain, errorCode, "Could not open the decoder: " + errorText(rc) + detail);
    }
    // Without a caller's sink this stores null, which detaches the decoder from the local one
    // before it goes out of scope.
    ctx->opaque = sink;
    return ctx;
}

// Appends to `out`, growing it to the most the resampler could give and then cutting it to what it
// gave. With room for 1100 stereo frames and 1024 produced, it grows by 2200 floats and ends 2048
// longer. A negative result leaves `out` at its old length. A null `in` flushes the buffered
// samples. Only one plane is passed, so the resampler must be set to packed float output with
// `channels` channels.
int resampleAppend(SwrContext* resampler, const AVFrame* in, int channels, std::vector<float>& out) {
    const int inFrames = in ? in->nb_samples : 0;
    const int room = swr_get_out_samples(resampler, inFrames);
    if (room <= 0) return 0;
    const std::size_t base = out.size();
    out.resize(base + static_cast<std::size_t>(room) * static_cast<std::size_t>(channels));
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data() + base)};
    const int produced =
        swr_convert(resampler, planes, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, inFrames);
    out.resize(base + static_cast<std::size_t>(std::max(produced, 0)) * static_cast<std::size_t>(channels));
    return produced;
}

double toSeconds(int64_t timestamp, AVRational timeBase) {
    // NaN marks a missing time stamp; callers test the result with std::isfinite() before using
    // it.
    if (timestamp == AV_NOPTS_VALUE) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(timestamp) * av_q2d(timeBase);
}

}  // namespace lumivane::ffmpeg

namespace {

// FFmpeg prints to standard error by default, which would put its lines before the
// command line's one failure line. Its errors go to the sink of the context that logged
// them (see LogSink); everything else is dropped.
void logIntoSinks(void* logger, int level, const char* format, va_list arguments) {
    // FFmpeg's more severe levels have lower numbers, so fatal messages pass this test as well as
    // errors.
    if (level > AV_LOG_ERROR || !logger) return;
    // Every object FFmpeg logs for starts with a pointer to its class.
    const AVClass* kind = *static_cast<const AVClass* const*>(logger);
    void* opaque = nullptr;
    // Only these two context types are known to carry a sink. Messages from other objects, such as
    // a resampler, leave `opaque` null and are dropped.
    if (kind == avformat_get_class()) {
        opaque = static_cast<AVFormatContext*>(logger)->opaque;
    } else if (kind == avcodec_get_class()) {
        opaque = static_cast<AVCodecContext*>(logger)->opaque;
    }
    if (!opaque) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    // The cast has no check behind it: any format or codec context in the program that sets
    // `opaque` must set it to a LogSink. Text beyond 511 characters has been cut off.
    static_cast<lumivane::ffmpeg::LogSink*>(opaque)->record(text);
}

// The initialiser runs for its side effects during static initialisation. The level and callback
// apply to the whole process, not to one context.
const int kQuietFFmpegLogs = [] {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(logIntoSinks);
    return 0;
}();

}  // namespace
