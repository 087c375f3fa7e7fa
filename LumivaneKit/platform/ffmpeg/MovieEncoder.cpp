/*
 * Builds a movie file in one pass. The constructor sets up the muxer, the H.264 encoder, the
 * picture converter and, if asked for, a PCM encoder, then writes the header. Each append call
 * turns its input into a frame, sends it to its encoder and at once drains the finished packets
 * into the file through one shared packet. finish() must come last: it empties the encoders before
 * the trailer is written, and no more pictures or sound can follow it.
 */
#include "LumivaneKit/platform/ffmpeg/MovieEncoder.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"

namespace lumivane::ffmpeg {

// State shared by the constructor, the append calls and finish(). A null audioCodec is how the
// rest of the code knows that the movie has no sound.
struct MovieEncoder::Impl {
    std::string domain;
    MovieEncoderSettings settings;
    OutputContextPtr output;
    CodecContextPtr videoCodec;
    CodecContextPtr audioCodec;
    // Both streams belong to output and are freed with it, so these are plain pointers.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContextPtr scaler;
    // One picture reused for every frame; the converter draws into it.
    FramePtr yuv;
    PacketPtr packet;
    bool headerWritten = false;
    bool finished = false;

    // Error for a failed FFmpeg call: the caller's domain, code 2, and FFmpeg's text for rc after
    // a colon.
    [[noreturn]] void fail(const std::string& what, int rc) const {
        throw LumivaneError(domain, 2, what + ": " + errorText(rc));
    }

    // Writes whatever packets the encoder has ready, possibly none, since H.264 encoding holds
    // pictures back before the first packet comes out. Call it after each send, so that the
    // encoder has room for the next frame.
    void drain(AVCodecContext* codec, AVStream* stream) {
        const PacketWriteResult written = writeEncodedPackets(output.get(), codec, stream, packet.get());
        if (!written.ok()) fail(written.writeFailed ? "Writing the movie failed" : "Encoding failed", written.error);
    }
};

MovieEncoder::MovieEncoder(const std::filesystem::path& path, const MovieEncoderSettings& settings,
                           std::string errorDomain)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.domain = std::move(errorDomain);
    d.settings = settings;
    d.packet = makePacket();
    AVFormatContext* output = nullptr;
    int rc = avformat_alloc_output_context2(&output, nullptr, "mov", nullptr);
    // Ownership is taken before the check, so the context is released on the error path too.
    d.output.reset(output);
    if (rc < 0 || !d.output) d.fail("Could not create the movie writer", rc);

    // Video: H.264 High profile at the requested average bit rate.
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    // No AVERROR code exists here, so the error is thrown directly instead of through fail().
    if (!h264) throw LumivaneError(d.domain, 2, "The H.264 encoder is not available.");
    d.videoCodec.reset(avcodec_alloc_context3(h264));
    AVCodecContext* v = d.videoCodec.get();
    v->width = settings.width;
    v->height = settings.height;
    // One tick is one frame, which lets appendVideoFrame use the frame index as the timestamp.
    v->time_base = AVRational{1, settings.frameRate};
    v->framerate = AVRational{settings.frameRate, 1};
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->bit_rate = settings.videoBitRate;
    v->profile = FF_PROFILE_H264_HIGH;
    v->color_range = AVCOL_RANGE_MPEG;
    // colorPrimaries decides for all three tags: when it is 0, the transfer and matrix settings
    // are not looked at.
    if (settings.colorPrimaries) {
        v->color_primaries = static_cast<AVColorPrimaries>(settings.colorPrimaries);
        v->color_trc = static_cast<AVColorTransferCharacteristic>(settings.colorTransfer);
        v->colorspace = static_cast<AVColorSpace>(settings.colorMatrix);
    }
    // Puts the H.264 parameter sets in the codec's extradata instead of in the packets, because
    // the mov sample entry stores them. It must be set before avcodec_open2.
    v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // libx264 otherwise picks its thread count from the machine's CPUs, and the count
    // changes the bytes it writes: a fixed count makes the same movie everywhere (12 is
    // what it picks on 8 cores).
    v->thread_count = 12;
    av_opt_set(v->priv_data, "preset", "veryfast", 0);
    av_opt_set(v->priv_data, "profile", "high", 0);
    rc = avcodec_open2(v, h264, nullptr);
    if (rc < 0) d.fail("Could not open the H.264 encoder", rc);
    d.videoStream = avformat_new_stream(d.output.get(), nullptr);
    // Has to follow avcodec_open2, which fills in the extradata copied here.
    avcodec_parameters_from_context(d.videoStream->codecpar, v);
    // A finer clock than the encoder's: at 24 frames per second it is 1/12288 s, so one frame
    // lasts 512 ticks. Writing the header may still change it, so packets are rescaled to the
    // stream's value when written.
    d.videoStream->time_base = AVRational{1, settings.frameRate * 512};
    d.videoStream->avg_frame_rate = AVRational{settings.frameRate, 1};

    d.yuv = makeFrame();
    d.yuv->format = AV_PIX_FMT_YUV420P;
    d.yuv->width = settings.width;
    d.yuv->height = settings.height;
    if ((rc = av_frame_get_buffer(d.yuv.get(), 0)) < 0) d.fail("Could not allocate a picture", rc);
    // Source and target sizes are equal, so this converts the pixel format without resizing the
    // picture.
    d.scaler.reset(sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width, settings.height,
                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                  nullptr, nullptr));
    if (!d.scaler) throw LumivaneError(d.domain, 2, "Could not set up the picture converter.");
    // BT.709 matrix, full-range RGB in, video-range YUV out.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // The last three arguments are brightness, contrast and saturation; 0 and 1 << 16 (1.0 in
    // 16.16 fixed point) leave them unchanged.
    sws_setColorspaceDetails(d.scaler.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);

    if (settings.audioSampleRate > 0) {
        const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        d.audioCodec.reset(avcodec_alloc_context3(pcm));
        AVCodecContext* a = d.audioCodec.get();
        a->sample_fmt = AV_SAMPLE_FMT_S16;
        a->sample_rate = settings.audioSampleRate;
        av_channel_layout_default(&a->ch_layout, settings.audioChannels);
        a->time_base = AVRational{1, settings.audioSampleRate};
        rc = avcodec_open2(a, pcm, nullptr);
        if (rc < 0) d.fail("Could not open the PCM encoder", rc);
        d.audioStream = avformat_new_stream(d.output.get(), nullptr);
        avcodec_parameters_from_context(d.audioStream->codecpar, a);
        d.audioStream->time_base = AVRational{1, settings.audioSampleRate};
    }

    // The explicit protocol keeps a colon in the path from being read as the name of another
    // protocol.
    const std::string url = "file:" + path.string();
    rc = avio_open2(&d.output->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (rc < 0) d.fail("Could not create \"" + path.filename().string() + "\"", rc);
    AVDictionary* options = nullptr;
    // Asks the mov muxer for a colour atom, under the same condition as the tags set on the
    // encoder.
    if (settings.colorPrimaries) av_dict_set(&options, "movflags", "write_colr", 0);
    rc = avformat_write_header(d.output.get(), &options);
    // The muxer leaves the options it did not use in the dictionary, so it is freed before the
    // result is checked.
    av_dict_free(&options);
    if (rc < 0) d.fail("Could not start writing the movie", rc);
    d.headerWritten = true;
}

// Defined here because Impl is incomplete in the header. Destruction does not write the trailer;
// only finish() does.
MovieEncoder::~MovieEncoder() = default;

void MovieEncoder::appendVideoFrame(const std::uint8_t* bgra, int bytesPerRow, int64_t index) {
    Impl& d = *impl_;
    // The encoder may still hold a reference to the previous picture. In that case this gives yuv
    // a new buffer, so that drawing the next picture cannot change the one being encoded.
    int rc = av_frame_make_writable(d.yuv.get());
    if (rc < 0) d.fail("Could not prepare a picture", rc);
    const uint8_t* src[1] = {bgra};
    const int srcStride[1] = {bytesPerRow};
    sws_scale(d.scaler.get(), src, srcStride, 0, d.settings.height, d.yuv->data, d.yuv->linesize);
    // Counted in ticks of 1 / frameRate: index 48 at 24 frames per second is shown at 2 s.
    d.yuv->pts = index;
    rc = avcodec_send_frame(d.videoCodec.get(), d.yuv.get());
    if (rc < 0) d.fail("Encoding failed", rc);
    d.drain(d.videoCodec.get(), d.videoStream);
}

void MovieEncoder::appendAudio(const std::int16_t* interleaved, int frames, int64_t firstFrame) {
    Impl& d = *impl_;
    if (!d.audioCodec) throw LumivaneError(d.domain, 2, "This movie has no audio track.");
    FramePtr frame = makeFrame();
    frame->format = AV_SAMPLE_FMT_S16;
    // Samples per channel, not the total across channels.
    frame->nb_samples = frames;
    frame->sample_rate = d.settings.audioSampleRate;
    av_channel_layout_copy(&frame->ch_layout, &d.audioCodec->ch_layout);
    int rc = av_frame_get_buffer(frame.get(), 0);
    if (rc < 0) d.fail("Could not allocate sound", rc);
    // Interleaved samples all lie in the first plane, two bytes each: 1024 stereo frames take 1024
    // * 2 * 2 = 4096 bytes.
    std::memcpy(frame->data[0], interleaved, static_cast<size_t>(frames) * d.settings.audioChannels * 2);
    frame->pts = firstFrame;
    rc = avcodec_send_frame(d.audioCodec.get(), frame.get());
    if (rc < 0) d.fail("Encoding sound failed", rc);
    d.drain(d.audioCodec.get(), d.audioStream);
}

void MovieEncoder::finish() {
    Impl& d = *impl_;
    // A second call after success does nothing.
    if (d.finished) return;
    // A null frame tells the encoder that no more input comes, so the drain below also gets the
    // pictures it was holding back.
    int rc = avcodec_send_frame(d.videoCodec.get(), nullptr);
    if (rc < 0) d.fail("Encoding failed", rc);
    d.drain(d.videoCodec.get(), d.videoStream);
    if (d.audioCodec) {
        avcodec_send_frame(d.audioCodec.get(), nullptr);
        d.drain(d.audioCodec.get(), d.audioStream);
    }
    // The trailer holds the index of all samples, so it comes after both encoders are drained.
    rc = av_write_trailer(d.output.get());
    if (rc < 0) d.fail("Could not finish the movie", rc);
    // Closing flushes the last buffered bytes, so a write error can first show up here. It also
    // sets pb to null.
    rc = avio_closep(&d.output->pb);
    if (rc < 0) d.fail("Could not close the movie", rc);
    d.finished = true;
}

}  // namespace lumivane::ffmpeg
