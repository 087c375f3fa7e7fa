/*
 * Remuxes the first real video stream of a source into a new mov file and synthesises sine tones
 * for two PCM tracks beside it. Both tone tracks carry a running frame count, and the copy loop
 * uses it to keep them level with the decode time of the video packet about to be written. The
 * order is fixed: streams and encoders are set up, the header is written, packets follow, the
 * encoders are drained, and then come the trailer and the close. Failures after the old
 * destination is removed surface as exceptions, and a second function reads channel counts back
 * from a movie.
 */
#include "LumivaneKit/pipeline/SelfTestMultitrack.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"

namespace lumivane::LumivaneSelfTest {
namespace {

constexpr const char* kDomain = "Lumivane.SelfTest";
constexpr int kSampleRate = 48000;
constexpr int kChunkFrames = 4800;
constexpr double kBaseFrequency = 220.0;
constexpr double kAmplitude = 0.3;

struct ToneTrack {
    int index = 0;  // 0: the 5.1 track, 1: the stereo track
    int channels = 0;
    ffmpeg::CodecContextPtr encoder;
    AVStream* stream = nullptr;
    // Frames sent to the encoder so far. It serves as the start time of the next chunk, its pts
    // and the measure of how far the tone has got.
    int64_t written = 0;
};

// Codes used here: 1 no video, 2 encoder setup, 3 output setup, 4 writing.
[[noreturn]] void fail(int code, const std::string& message) { throw LumivaneError(kDomain, code, message); }

void writePackets(AVFormatContext* out, AVCodecContext* encoder, AVStream* stream, AVPacket* packet) {
    if (!ffmpeg::writeEncodedPackets(out, encoder, stream, packet).ok()) {
        fail(4, "Could not write multi-track test file.");
    }
}

/// Sends the tone for frames [written, written + n) of one track to its encoder.
void writeToneChunk(AVFormatContext* out, ToneTrack& track, int64_t frames, AVPacket* packet) {
    // The last chunk may be short: 10000 frames go out as 4800, 4800 and 400. Callers check
    // written < frames first, so n is at least 1.
    const int n = static_cast<int>(std::min<int64_t>(frames - track.written, kChunkFrames));
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    frame->format = AV_SAMPLE_FMT_S32;
    frame->nb_samples = n;
    frame->sample_rate = kSampleRate;
    // The format, sample count and layout must be set before av_frame_get_buffer, which sizes the
    // buffer from them.
    av_channel_layout_copy(&frame->ch_layout, &track.encoder->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) fail(4, "Could not write multi-track test file.");
    // AV_SAMPLE_FMT_S32 is interleaved, so data[0] holds the samples of all channels.
    auto* samples = reinterpret_cast<int32_t*>(frame->data[0]);
    for (int i = 0; i < n; ++i) {
        // Time counts from the start of the track, not of the chunk, so the sine runs on without a
        // jump at chunk borders.
        const double time = static_cast<double>(track.written + i) / kSampleRate;
        for (int c = 0; c < track.channels; ++c) {
            // Gives each channel its own pitch across both tracks: the 5.1 track gets harmonics 1
            // to 6 (220 to 1320 Hz), the stereo track 7 and 8 (1540 and 1760 Hz).
            const double harmonic = c + 1 + 6 * track.index;
            const float value = static_cast<float>(std::sin(harmonic * kBaseFrequency * 2.0 * M_PI * time) * kAmplitude);
            // The 24-bit encoder keeps the top 24 bits of each 32-bit sample.
            samples[static_cast<size_t>(i) * track.channels + c] =
                static_cast<int32_t>(std::lround(std::clamp(static_cast<double>(value), -1.0, 1.0) * 2147483392.0));
        }
    }
    // The encoder's time base is 1/48000, so a frame count is already a valid pts.
    frame->pts = track.written;
    if (avcodec_send_frame(track.encoder.get(), frame.get()) < 0) fail(4, "Could not write multi-track test file.");
    writePackets(out, track.encoder.get(), track.stream, packet);
    track.written += n;
}

}  // namespace

void makeMultitrackAudioCopy(const std::filesystem::path& source, const std::filesystem::path& destination) {
    std::error_code ec;
    if (std::filesystem::exists(destination, ec)) {
        std::filesystem::remove(destination, ec);
        if (ec) throw std::filesystem::filesystem_error("Could not remove the existing file", destination, ec);
    }
    ffmpeg::FormatContextPtr input = ffmpeg::openInput(source, kDomain, 3);
    int videoIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        // Cover art is also stored as a video stream, so attached pictures are passed over.
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            videoIndex = static_cast<int>(i);
            break;
        }
    }
    if (videoIndex < 0) fail(1, "No video track.");
    AVStream* inVideo = input->streams[videoIndex];
    // The container duration is in microseconds: 2500000 becomes 2.5 s, hence 120000 frames or 25
    // chunks. An unknown duration counts as 0 and leaves both tone tracks without samples.
    double duration = input->duration != AV_NOPTS_VALUE ? static_cast<double>(input->duration) / AV_TIME_BASE : 0.0;
    if (!std::isfinite(duration) || duration < 0) duration = 0;
    const int64_t frames = static_cast<int64_t>(duration * kSampleRate);

    AVFormatContext* output = nullptr;
    const int allocated = avformat_alloc_output_context2(&output, nullptr, "mov", nullptr);
    const ffmpeg::OutputContextPtr out(output);
    if (allocated < 0 || !out) fail(3, "");
    AVStream* outVideo = avformat_new_stream(out.get(), nullptr);
    if (!outVideo || avcodec_parameters_copy(outVideo->codecpar, inVideo->codecpar) < 0) fail(3, "");
    // Only a hint to the muxer, which may choose another time base in avformat_write_header;
    // packets are therefore rescaled to the stream's value at write time.
    outVideo->time_base = inVideo->time_base;
    outVideo->avg_frame_rate = inVideo->avg_frame_rate;

    ToneTrack tracks[2];
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S24LE);
    for (int t = 0; t < 2; ++t) {
        ToneTrack& track = tracks[t];
        track.index = t;
        track.channels = t == 0 ? 6 : 2;
        track.encoder.reset(avcodec_alloc_context3(pcm));
        if (!track.encoder) fail(2, "");
        av_channel_layout_from_mask(&track.encoder->ch_layout, t == 0 ? AV_CH_LAYOUT_5POINT1 : AV_CH_LAYOUT_STEREO);
        track.encoder->sample_fmt = AV_SAMPLE_FMT_S32;
        track.encoder->sample_rate = kSampleRate;
        track.encoder->time_base = AVRational{1, kSampleRate};
        if (avcodec_open2(track.encoder.get(), pcm, nullptr) < 0) fail(2, "");
        track.stream = avformat_new_stream(out.get(), nullptr);
        if (!track.stream) fail(3, "");
        avcodec_parameters_from_context(track.stream->codecpar, track.encoder.get());
        track.stream->time_base = AVRational{1, kSampleRate};
    }
    // The explicit protocol prefix keeps FFmpeg from reading a colon in the path as a protocol
    // name.
    const std::string url = "file:" + destination.string();
    if (avio_open2(&out->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr) < 0) fail(3, "");
    if (avformat_write_header(out.get(), nullptr) < 0) fail(3, "");

    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    // A packet of its own, because the tones are written while `packet` still holds the pending
    // video packet.
    ffmpeg::PacketPtr audioPacket = ffmpeg::makePacket();
    // Copy the video packets as stored; keep the tone tracks up to the video's time so the
    // muxer can interleave without holding the whole file.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index != videoIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        // Must be taken before the rescale below, which changes the packet's timestamps to the
        // output time base.
        const double packetTime = ffmpeg::toSeconds(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts,
                                                    inVideo->time_base);
        for (ToneTrack& track : tracks) {
            // Runs each tone just past the video: for a packet at 0.25 s, chunks start at 0, 0.1
            // and 0.2 s and the tone stops at 0.3 s. A NaN time gives nothing to compare with, so
            // the whole remaining tone is written.
            while (track.written < frames && (std::isnan(packetTime) ||
                                              static_cast<double>(track.written) / kSampleRate < packetTime)) {
                writeToneChunk(out.get(), track, frames, audioPacket.get());
            }
        }
        packet->stream_index = outVideo->index;
        av_packet_rescale_ts(packet.get(), inVideo->time_base, outVideo->time_base);
        // The byte position belonged to the source file and means nothing in the output.
        packet->pos = -1;
        // The call takes over the packet's data and leaves it blank, so it can be reused without
        // an unref.
        if (av_interleaved_write_frame(out.get(), packet.get()) < 0) fail(4, "Could not write multi-track test file.");
    }
    // Sound that outlasts the last video packet is written here. The null frame then puts the
    // encoder into draining, and its last packets must be out before the trailer.
    for (ToneTrack& track : tracks) {
        while (track.written < frames) writeToneChunk(out.get(), track, frames, audioPacket.get());
        avcodec_send_frame(track.encoder.get(), nullptr);
        writePackets(out.get(), track.encoder.get(), track.stream, audioPacket.get());
    }
    if (av_write_trailer(out.get()) < 0) fail(4, "Could not write multi-track test file.");
    // Closing flushes buffered bytes, so the result is checked here to report a late write
    // failure.
    if (avio_closep(&out->pb) < 0) fail(4, "Could not write multi-track test file.");
}

// Reads the stream parameters without decoding any sound. A movie made by the function above gives
// {6, 2}; one without audio gives an empty list.
std::vector<int> audioChannelCounts(const std::filesystem::path& movie) {
    ffmpeg::FormatContextPtr input = ffmpeg::openInput(movie, kDomain, 3);
    std::vector<int> counts;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) counts.push_back(par->ch_layout.nb_channels);
    }
    return counts;
}

}  // namespace lumivane::LumivaneSelfTest
