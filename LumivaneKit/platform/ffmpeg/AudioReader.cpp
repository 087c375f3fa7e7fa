/*
 * Decodes the audio tracks of a movie together and hands out their sum as blocks of interleaved
 * float frames. The constructor opens a decoder per audio stream and works out how much silence
 * must precede each track. read() first asks emit() for frames that are already queued and calls
 * pump() only when there are none; pump() moves one packet through receiveAll(), accept() and
 * convert() into its track's `pending` queue. The tracks share one demuxer, one packet and one
 * frame, so a track's packet is fully decoded before the next is read.
 */
#include "LumivaneKit/platform/ffmpeg/AudioReader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"

namespace lumivane::ffmpeg {

namespace {

constexpr double kDownMixLevel = 0.70710678118654752;  // -3 dB, ITU-R BS.775

[[noreturn]] void fail(int code, const std::string& message) {
    throw LumivaneError(AudioReader::kErrorDomain, code, message);
}

}  // namespace

struct AudioReader::State {
    struct Track {
        int streamIndex = -1;
        CodecContextPtr decoder;
        SwrContextPtr resampler;
        // The input format the resampler was made for.
        AVChannelLayout inLayout{};
        int inRate = 0;
        int inFormat = -1;
        std::vector<float> pending;  // interleaved output frames not yet handed out
        std::size_t head = 0;        // in floats
        std::int64_t leadingFrames = 0;
        std::int64_t packetsRead = 0;
        bool finished = false;

        // A layout with a custom channel order owns a heap-allocated map, so it has to be released
        // by FFmpeg's own call.
        ~Track() { av_channel_layout_uninit(&inLayout); }
        std::size_t available(int channels) const { return (pending.size() - head) / static_cast<std::size_t>(channels); }
    };

    std::unique_ptr<LogSink> log = std::make_unique<LogSink>();  // outlives the contexts below
    FormatContextPtr format;
    std::vector<std::unique_ptr<Track>> tracks;
    // Indexed by stream number: the position in `tracks`, or -1 for a stream that is not audio.
    std::vector<int> trackOfStream;
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    std::string fileName;
    bool demuxerDone = false;
    int rate = 0;
    int channels = 0;

    // Returns null for a non-audio stream and also for an index past the table, since some
    // demuxers add streams after the file was opened; pump() ignores the packets of both.
    Track* trackFor(int streamIndex) {
        if (streamIndex < 0 || streamIndex >= static_cast<int>(trackOfStream.size())) return nullptr;
        const int t = trackOfStream[static_cast<std::size_t>(streamIndex)];
        return t < 0 ? nullptr : tracks[static_cast<std::size_t>(t)].get();
    }

    void setUpResampler(Track& track, const AVFrame& in) {
        AVChannelLayout inLayout{};
        // swresample needs a real layout to build its mix matrix. An unstated layout of 2 channels
        // becomes stereo, and a count of 0 is raised to 1 and becomes mono.
        if (in.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || in.ch_layout.nb_channels <= 0) {
            av_channel_layout_default(&inLayout, std::max(1, in.ch_layout.nb_channels));
        } else if (av_channel_layout_copy(&inLayout, &in.ch_layout) < 0) {
            fail(2, "Could not read the channel layout of the audio in \"" + fileName + "\".");
        }
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels);
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, rate, &inLayout,
                                     static_cast<AVSampleFormat>(in.format), in.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        // Taking ownership before `rc` is looked at frees the context on the failure path too.
        SwrContextPtr swr(raw);
        if (rc >= 0) {
            // The mix levels must be set between allocation and swr_init(), because swr_init()
            // computes the matrix from them.
            av_opt_set_double(swr.get(), "center_mix_level", kDownMixLevel, 0);
            av_opt_set_double(swr.get(), "surround_mix_level", kDownMixLevel, 0);
            av_opt_set_double(swr.get(), "lfe_mix_level", 0.0, 0);
            rc = swr_init(swr.get());
        }
        if (rc < 0) {
            av_channel_layout_uninit(&inLayout);
            fail(2, "Could not set up audio conversion for \"" + fileName + "\": " + errorText(rc));
        }
        av_channel_layout_uninit(&track.inLayout);
        // A plain struct copy hands over any channel map the local owns, so the local must not be
        // uninitialised after this point. The track's old layout was released just before.
        track.inLayout = inLayout;
        track.inRate = in.sample_rate;
        track.inFormat = in.format;
        track.resampler = std::move(swr);
    }

    // Runs input samples (or, with none, the resampler's own tail) into the track's queue.
    void convert(Track& track, const AVFrame* in) {
        // A track that never yielded a frame has no resampler, and so no tail to flush when
        // finishTrack() gets here.
        if (!track.resampler) return;
        const int produced = resampleAppend(track.resampler.get(), in, channels, track.pending);
        if (produced < 0) fail(3, "Audio conversion failed in \"" + fileName + "\": " + errorText(produced));
    }

    // Feeds one decoded frame to the track, building a new resampler first when the rate, sample
    // format or layout differs from what the current one was made for. The old one is drained
    // before setUpResampler() replaces it; in the other order the samples it still buffers would
    // be lost.
    void accept(Track& track, const AVFrame& in) {
        if (in.nb_samples <= 0) return;
        const bool changed = !track.resampler || in.sample_rate != track.inRate || in.format != track.inFormat ||
                             av_channel_layout_compare(&in.ch_layout, &track.inLayout) != 0;
        if (changed) {
            if (track.resampler) convert(track, nullptr);  // drain what the old format left behind
            else if (track.leadingFrames > 0) {
                // Runs only before the track's first resampler exists, when the queue is still
                // empty, so the silence lands ahead of the first sound. With 24000 leading frames
                // and 2 channels this queues 48000 zeros.
                track.pending.assign(static_cast<std::size_t>(track.leadingFrames) * static_cast<std::size_t>(channels),
                                     0.0f);
            }
            setUpResampler(track, in);
        }
        convert(track, &in);
    }

    // Takes frames until the decoder wants another packet (EAGAIN) or is fully drained (EOF).
    // Emptying it after each packet sent leaves it able to take the next one.
    void receiveAll(Track& track) {
        for (;;) {
            const int rc = avcodec_receive_frame(track.decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) fail(3, "Could not decode the audio of \"" + fileName + "\": " + errorText(rc) + log->detail());
            accept(track, *frame);
            av_frame_unref(frame.get());
        }
    }

    // The null packet switches the decoder to draining, receiveAll() collects the frames it held
    // back, and only then is the resampler flushed. Flushing earlier would put its tail before the
    // last decoded frames. EOF from the send means draining had already begun.
    void finishTrack(Track& track) {
        if (track.finished) return;
        const int rc = avcodec_send_packet(track.decoder.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF)
            fail(3, "Could not decode the audio of \"" + fileName + "\": " + errorText(rc) + log->detail());
        receiveAll(track);
        convert(track, nullptr);
        track.finished = true;
    }

    // Reads one packet and decodes it; at the end of the file every track is drained.
    void pump() {
        const int rc = av_read_frame(format.get(), packet.get());
        if (rc == AVERROR_EOF) {
            demuxerDone = true;
            // Every sample the track's table lists must have been read: a sound track that
            // ends early is damage, not a shorter sound.
            for (auto& t : tracks) {
                // A demuxer that keeps no index for the stream reports 0 entries, and the test
                // then passes whatever was read. With 500 entries listed and 480 packets read, it
                // throws.
                const std::int64_t listed = avformat_index_get_entries_count(format->streams[t->streamIndex]);
                if (t->packetsRead < listed) {
                    fail(3, "The audio of \"" + fileName + "\" is cut short or damaged (" +
                                std::to_string(t->packetsRead) + " of " + std::to_string(listed) +
                                " packets readable)" + log->detail() + ".");
                }
            }
            for (auto& t : tracks) finishTrack(*t);
            return;
        }
        if (rc < 0) fail(3, "Could not read the audio of \"" + fileName + "\": " + errorText(rc) + log->detail());
        Track* track = trackFor(packet->stream_index);
        if (track && (packet->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_unref(packet.get());
            fail(3, "The audio of \"" + fileName + "\" is cut short or damaged.");
        }
        // Counted before decoding, because the check at the end of the file compares packets read
        // with index entries, not decoded frames.
        if (track) ++track->packetsRead;
        if (track && !track->finished) {
            const int sent = avcodec_send_packet(track->decoder.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                fail(3, "Could not decode the audio of \"" + fileName + "\": " + errorText(sent) + log->detail());
            receiveAll(*track);
        }
        av_packet_unref(packet.get());
    }

    // Sums the frames every unfinished track has ready (finished tracks add silence).
    bool emit(std::vector<float>& out) {
        std::size_t count = std::numeric_limits<std::size_t>::max();
        bool anyOpen = false;
        std::size_t longest = 0;
        for (auto& t : tracks) {
            longest = std::max(longest, t->available(channels));
            if (!t->finished) {
                anyOpen = true;
                count = std::min(count, t->available(channels));
            }
        }
        if (!anyOpen) count = longest;
        if (count == 0) return false;
        const std::size_t floats = count * static_cast<std::size_t>(channels);
        out.assign(floats, 0.0f);
        for (auto& t : tracks) {
            const std::size_t take = std::min(floats, t->pending.size() - t->head);
            const float* src = t->pending.data() + t->head;
            for (std::size_t i = 0; i < take; ++i) out[i] += src[i];
            t->head += take;
            // Drop the consumed head now and then rather than on every call.
            if (t->head >= (1u << 16) && t->head * 2 >= t->pending.size()) {
                t->pending.erase(t->pending.begin(), t->pending.begin() + static_cast<std::ptrdiff_t>(t->head));
                t->head = 0;
            }
        }
        return true;
    }
};

AudioReader::AudioReader(const std::filesystem::path& path, int sampleRate, int channels)
    : state_(std::make_unique<State>()), sampleRate_(sampleRate), channels_(channels) {
    if (channels != 1 && channels != 2) throw std::invalid_argument("AudioReader: one or two channels");
    if (sampleRate <= 0) throw std::invalid_argument("AudioReader: sample rate");
    State& s = *state_;
    s.rate = sampleRate;
    s.channels = channels;
    s.fileName = path.filename().string();
    s.format = openInput(path, kErrorDomain, 1, s.log.get());
    AVFormatContext* fmt = s.format.get();
    s.trackOfStream.assign(fmt->nb_streams, -1);

    // Tracks are aligned on the movie timeline by their stream start times.
    double earliest = std::numeric_limits<double>::infinity();
    // Runs parallel to `tracks`, one start time in seconds per audio track.
    std::vector<double> starts;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            st->discard = AVDISCARD_ALL;  // the demuxer skips other streams' samples
            continue;
        }
        auto track = std::make_unique<State::Track>();
        track->streamIndex = static_cast<int>(i);
        track->decoder = openDecoder(st, 1, kErrorDomain, 2, s.log.get());
        double start = toSeconds(st->start_time, st->time_base);
        // toSeconds() gives NaN for a stream without a start time; such a track counts as starting
        // at 0.
        if (!std::isfinite(start)) start = 0;
        starts.push_back(start);
        earliest = std::min(earliest, start);
        s.trackOfStream[i] = static_cast<int>(s.tracks.size());
        s.tracks.push_back(std::move(track));
    }
    // This needs the final `earliest`, hence a second loop. The reference is the earliest audio
    // track: starts of 1.0 s and 1.5 s at 48000 Hz give 0 and 24000 leading frames.
    for (std::size_t t = 0; t < s.tracks.size(); ++t)
        s.tracks[t]->leadingFrames = std::llround(std::max(0.0, starts[t] - earliest) * sampleRate);
}

// Defined here because unique_ptr can only destroy State where the type is complete.
AudioReader::~AudioReader() = default;

int AudioReader::trackCount() const { return static_cast<int>(state_->tracks.size()); }

bool AudioReader::read(std::vector<float>& frames) {
    State& s = *state_;
    // Without audio tracks the answer is known at once, with no need to read through the file.
    if (s.tracks.empty()) return false;
    for (;;) {
        // One packet may yield no frames, or frames for one track only, so pumping repeats until
        // emit() has something from all open tracks or the file ends.
        if (s.emit(frames)) return true;
        if (s.demuxerDone) return false;
        s.pump();
    }
}

}  // namespace lumivane::ffmpeg
