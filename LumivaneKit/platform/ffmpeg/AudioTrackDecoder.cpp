/*
 * Decodes a single audio track to interleaved float frames whose positions are counted on an
 * output timeline, so that a seek can land on an exact frame. read() hands out queued silence,
 * then queued samples, and calls pump() only when both are used up; pump() sends a packet through
 * receiveAll(), accept(), convert() and place() into the queue. seek() goes to a point somewhat
 * before the target, clears the decoder, resampler and queue, and sets `wanted` to the target
 * frame. place() then discards what was decoded ahead of that frame.
 */
#include "LumivaneKit/platform/ffmpeg/AudioTrackDecoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"

namespace lumivane::ffmpeg {

namespace {

/// Decoding starts this much before a seek target, so codecs that overlap frames (AAC)
/// have their previous frame when the target's samples come out.
constexpr double kSeekPreRoll = 0.1;

[[noreturn]] void fail(int code, const std::string& message) {
    throw LumivaneError(AudioTrackDecoder::kErrorDomain, code, message);
}

/// The streams of a file that are audio tracks, in file order.
std::vector<int> audioStreams(const AVFormatContext* format) {
    std::vector<int> out;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) out.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace

// `wanted` and `produced` are both frame indexes at the output rate. They differ only until the
// decoded sound reaches the wanted position; from then on they advance together. The `zeros` are
// handed out before `pending`, which holds because a gap can arise only at the first placement
// after opening or seeking, when `pending` is empty.
struct AudioTrackDecoder::State {
    FormatContextPtr format;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    CodecContextPtr decoder;
    SwrContextPtr resampler;
    AVChannelLayout layout{};    // output layout: the track's own (or the default for its count)
    AVChannelLayout inLayout{};  // what the resampler was made for
    int inRate = 0;
    int inFormat = -1;
    int channels = 0;
    std::vector<int> channelIds;
    int rate = 0;
    std::string fileName;

    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    std::vector<float> pending;    // converted frames not yet handed out
    std::size_t head = 0;          // in floats
    std::int64_t zeros = 0;        // silent frames to hand out before `pending`
    std::int64_t wanted = 0;       // output index of the next frame that joins the queue
    std::int64_t produced = 0;     // output index of the next frame the converter gives
    bool aligned = false;          // the first decoded samples after a seek have been placed
    bool demuxerDone = false;
    bool finished = false;

    ~State() {
        av_channel_layout_uninit(&layout);
        av_channel_layout_uninit(&inLayout);
    }

    std::size_t queuedFrames() const { return (pending.size() - head) / static_cast<std::size_t>(channels); }

    void setUpResampler(const AVFrame& in) {
        AVChannelLayout source{};
        if (in.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || in.ch_layout.nb_channels <= 0) {
            av_channel_layout_default(&source, std::max(1, in.ch_layout.nb_channels));
        } else if (av_channel_layout_copy(&source, &in.ch_layout) < 0) {
            fail(2, "Could not read the channel layout of the audio in \"" + fileName + "\".");
        }
        // The channel count is fixed when the track is opened: the float stride of `pending` and
        // the channel ids given to the caller depend on it, so a frame with another count cannot
        // be converted on the fly.
        if (source.nb_channels != channels) {
            av_channel_layout_uninit(&source);
            fail(3, "The audio of \"" + fileName + "\" changes its channel count part-way.");
        }
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, rate, &source,
                                     static_cast<AVSampleFormat>(in.format), in.sample_rate, 0, nullptr);
        // Owned before the result is checked, so a context that fails to initialise is freed as
        // well.
        SwrContextPtr swr(raw);
        if (rc >= 0) rc = swr_init(swr.get());
        if (rc < 0) {
            av_channel_layout_uninit(&source);
            fail(2, "Could not set up audio conversion for \"" + fileName + "\": " + errorText(rc));
        }
        av_channel_layout_uninit(&inLayout);
        // The struct copy passes on any channel map `source` owns; `source` must not be
        // uninitialised afterwards.
        inLayout = source;
        inRate = in.sample_rate;
        inFormat = in.format;
        resampler = std::move(swr);
    }

    /// Places converted frames that start at output index `start` into the queue: what
    /// lies before `wanted` is dropped, a gap before the first samples becomes silence.
    void place(const float* data, std::size_t frames, std::int64_t start) {
        // Example: after a seek to 2.0 s at 48000 Hz `wanted` is 96000. A block of 1024 frames
        // starting at 91200 lies wholly before it and is dropped. A later block starting at 95296
        // loses its first 704 frames, the other 320 are queued, and `wanted` becomes 96320. If the
        // first block instead starts at 24000 while `wanted` is 0, 24000 silent frames are owed
        // first.
        std::int64_t skip = 0;
        if (start > wanted) {
            zeros += start - wanted;
            wanted = start;
        } else if (start < wanted) {
            skip = std::min<std::int64_t>(wanted - start, static_cast<std::int64_t>(frames));
        }
        const std::size_t keep = frames - static_cast<std::size_t>(skip);
        const auto c = static_cast<std::size_t>(channels);
        pending.insert(pending.end(), data + static_cast<std::size_t>(skip) * c, data + frames * c);
        wanted += static_cast<std::int64_t>(keep);
    }

    // Converts into a temporary block rather than straight into `pending`, because place() may
    // have to drop its front. A null `in` flushes the resampler's tail.
    void convert(const AVFrame* in) {
        if (!resampler) return;
        std::vector<float> converted;
        const int n = resampleAppend(resampler.get(), in, channels, converted);
        if (n < 0) fail(3, "Audio conversion failed in \"" + fileName + "\": " + errorText(n));
        if (n == 0) return;
        if (!aligned) {
            // The first samples after a seek are placed by their time stamp; the rest follow on.
            const double t = toSeconds(in ? in->best_effort_timestamp : AV_NOPTS_VALUE, stream->time_base);
            // Without a usable time stamp, as when flushing, the block is taken to start exactly
            // at the wanted frame, so nothing is dropped and no silence is added.
            produced = std::isfinite(t) ? std::llround(t * rate) : wanted;
            aligned = true;
        }
        place(converted.data(), static_cast<std::size_t>(n), produced);
        // Advances by the frames converted, including those place() dropped, so the next block's
        // start stays right without reading its time stamp.
        produced += n;
    }

    void accept(const AVFrame& in) {
        if (in.nb_samples <= 0) return;
        // A reset resampler counts as a change, which is how the first frame after a seek gets one
        // built for the new output rate.
        const bool changed = !resampler || in.sample_rate != inRate || in.format != inFormat ||
                             av_channel_layout_compare(&in.ch_layout, &inLayout) != 0;
        if (changed) {
            if (resampler) convert(nullptr);  // what the old format left behind
            setUpResampler(in);
        }
        convert(&in);
    }

    void receiveAll() {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc == AVERROR_INVALIDDATA) continue;  // a damaged frame; go on with the next
            if (rc < 0) fail(3, "Could not decode the audio of \"" + fileName + "\": " + errorText(rc));
            accept(*frame);
            av_frame_unref(frame.get());
        }
    }

    void pump() {
        const int rc = av_read_frame(format.get(), packet.get());
        if (rc == AVERROR_EOF) {
            demuxerDone = true;
            // At the end of the file the decoder is drained first and the resampler second, so
            // that the resampler's tail follows the last decoded frames. `finished` is set last;
            // read() returns 0 once it is set and the queue is empty.
            avcodec_send_packet(decoder.get(), nullptr);
            receiveAll();
            convert(nullptr);
            finished = true;
            return;
        }
        if (rc < 0) fail(3, "Could not read the audio of \"" + fileName + "\": " + errorText(rc));
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            // Invalid data is tolerated here as it is in receiveAll(): the damaged packet yields
            // nothing and decoding goes on.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                fail(3, "Could not decode the audio of \"" + fileName + "\": " + errorText(sent));
            receiveAll();
        }
        av_packet_unref(packet.get());
    }
};

// Counts with the same audioStreams() list the constructor indexes, so valid `track` values run
// from 0 to the result minus 1. The file is closed again on return.
int AudioTrackDecoder::countTracks(const std::filesystem::path& path) {
    const FormatContextPtr format = openInput(path, kErrorDomain, 1);
    return static_cast<int>(audioStreams(format.get()).size());
}

AudioTrackDecoder::AudioTrackDecoder(const std::filesystem::path& path, int track, int outputRate)
    : state_(std::make_unique<State>()) {
    if (outputRate <= 0) throw std::invalid_argument("AudioTrackDecoder: output rate");
    State& s = *state_;
    s.fileName = path.filename().string();
    s.format = openInput(path, kErrorDomain, 1);
    const std::vector<int> streams = audioStreams(s.format.get());
    if (track < 0 || track >= static_cast<int>(streams.size()))
        fail(1, "\"" + s.fileName + "\" has no audio track " + std::to_string(track + 1) + ".");
    s.streamIndex = streams[static_cast<std::size_t>(track)];
    s.stream = s.format->streams[s.streamIndex];
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        // Lets the demuxer skip the data of the other streams.
        if (static_cast<int>(i) != s.streamIndex) s.format->streams[i]->discard = AVDISCARD_ALL;
    }
    s.decoder = openDecoder(s.stream, 1, kErrorDomain, 2);
    const AVChannelLayout& declared = s.stream->codecpar->ch_layout;
    // Custom orders are replaced by the default layout for their count as well as unstated ones,
    // so an unstated 2-channel track is reported as stereo. A count of 0 is treated as 1.
    if (declared.order == AV_CHANNEL_ORDER_UNSPEC || declared.order == AV_CHANNEL_ORDER_CUSTOM ||
        declared.nb_channels <= 0) {
        av_channel_layout_default(&s.layout, std::max(1, declared.nb_channels));
    } else if (av_channel_layout_copy(&s.layout, &declared) < 0) {
        fail(2, "Could not read the channel layout of the audio in \"" + s.fileName + "\".");
    }
    s.channels = s.layout.nb_channels;
    for (int c = 0; c < s.channels; ++c)
        s.channelIds.push_back(static_cast<int>(av_channel_layout_channel_from_index(&s.layout, static_cast<unsigned>(c))));
    s.rate = outputRate;
}

AudioTrackDecoder::~AudioTrackDecoder() = default;

int AudioTrackDecoder::channels() const { return state_->channels; }
const std::vector<int>& AudioTrackDecoder::channelIds() const { return state_->channelIds; }
int AudioTrackDecoder::outputRate() const { return state_->rate; }

// Prefers the stream's own duration, counted in its time base: 480000 ticks of 1/48000 are 10 s.
// The fallback is the container's duration, counted in microseconds, which covers the whole file
// rather than this track.
double AudioTrackDecoder::durationSeconds() const {
    const State& s = *state_;
    if (s.stream->duration != AV_NOPTS_VALUE && s.stream->duration > 0)
        return static_cast<double>(s.stream->duration) * av_q2d(s.stream->time_base);
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        return static_cast<double>(s.format->duration) / AV_TIME_BASE;
    return 0;
}

void AudioTrackDecoder::seek(double seconds, int outputRate) {
    if (outputRate <= 0) throw std::invalid_argument("AudioTrackDecoder: output rate");
    State& s = *state_;
    // Written as a negated comparison so that NaN becomes 0 too.
    if (!(seconds > 0)) seconds = 0;
    const double from = std::max(0.0, seconds - kSeekPreRoll);
    const AVRational tb = s.stream->time_base;
    // Rounded down so the request never falls after the pre-roll point. A seek to 2 s in a 1/1000
    // time base aims at about tick 1900.
    std::int64_t ts = static_cast<std::int64_t>(std::floor(from / av_q2d(tb)));
    // Sound may begin at a negative time, such as an encoder's priming samples. With a start time
    // of -1024 the seek goes there; with a start time of 500 it goes to 0.
    if (from <= 0) ts = s.stream->start_time != AV_NOPTS_VALUE ? std::min<std::int64_t>(s.stream->start_time, 0) : 0;
    int rc = av_seek_frame(s.format.get(), s.streamIndex, ts, AVSEEK_FLAG_BACKWARD);
    // The second attempt also accepts positions that are not key frames.
    if (rc < 0) rc = av_seek_frame(s.format.get(), s.streamIndex, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (rc < 0) fail(3, "Could not seek in the audio of \"" + s.fileName + "\": " + errorText(rc));
    // Besides dropping old frames, this takes a decoder that was drained at the end of the file
    // out of draining mode, so it accepts packets again.
    avcodec_flush_buffers(s.decoder.get());
    // The old resampler still buffers sound from the previous position and was made for the
    // previous rate.
    s.resampler.reset();
    s.inRate = 0;
    s.inFormat = -1;
    s.rate = outputRate;
    s.pending.clear();
    s.head = 0;
    s.zeros = 0;
    // The exact target, without the pre-roll: 2 s at 44100 Hz is frame 88200.
    s.wanted = std::llround(seconds * outputRate);
    s.aligned = false;
    s.demuxerDone = false;
    s.finished = false;
}

// Each call serves from one source, silence or samples, so it may return fewer frames than asked
// for before the end. With 24000 silent frames owed and a limit of 4096, five calls return 4096
// and the sixth 3520. A `maxFrames` of 0 also returns 0, which then says nothing about the end of
// the track.
std::size_t AudioTrackDecoder::read(std::vector<float>& out, std::size_t maxFrames) {
    State& s = *state_;
    const auto c = static_cast<std::size_t>(s.channels);
    while (maxFrames > 0) {
        if (s.zeros > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(s.zeros, static_cast<std::int64_t>(maxFrames)));
            out.insert(out.end(), n * c, 0.0f);
            s.zeros -= static_cast<std::int64_t>(n);
            return n;
        }
        if (const std::size_t queued = s.queuedFrames(); queued > 0) {
            const std::size_t n = std::min(queued, maxFrames);
            const float* src = s.pending.data() + s.head;
            out.insert(out.end(), src, src + n * c);
            s.head += n * c;
            // pump() runs only when the queue is empty, and clearing it here means new samples are
            // appended with `head` at 0; the queue never grows past one pump's output.
            if (s.head == s.pending.size()) {
                s.pending.clear();
                s.head = 0;
            }
            return n;
        }
        if (s.finished) return 0;
        s.pump();
    }
    return 0;
}

}  // namespace lumivane::ffmpeg
