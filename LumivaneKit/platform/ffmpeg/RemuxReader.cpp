/*
 * Lists a movie's tracks and reads one of them at a time, either as compressed video packets or as
 * audio decoded and resampled to interleaved float. Each reader opens the file for itself with
 * every other stream discarded, and hands out one item per next() call until it returns nothing.
 * Opening errors carry the caller's domain and code, while errors during reading use a fixed
 * domain and code and also end the reader. ChannelLayout wraps FFmpeg's layout struct, which can
 * own memory, so that it can be copied like a value.
 */
#include "LumivaneKit/platform/ffmpeg/RemuxReader.h"

#include <cmath>
#include <limits>

#include "LumivaneKit/model/Errors.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace lumivane::ffmpeg {

// ---------------------------------------------------------------- ChannelLayout

ChannelLayout::ChannelLayout(const AVChannelLayout& layout) {
    // A layout with a custom channel order owns an allocated map, so a plain struct copy would
    // leave two owners. The allocation of that map is what can fail here.
    if (av_channel_layout_copy(&layout_, &layout) < 0) throw std::bad_alloc();
}

ChannelLayout::ChannelLayout(const ChannelLayout& other) : ChannelLayout(other.layout_) {}

ChannelLayout& ChannelLayout::operator=(const ChannelLayout& other) {
    // The copy is made before the old layout is released, so a failed allocation leaves this
    // object unchanged. The final struct assignment hands the copy's map over, which is why copy
    // itself is not uninitialised.
    if (this != &other) {
        AVChannelLayout copy{};
        if (av_channel_layout_copy(&copy, &other.layout_) < 0) throw std::bad_alloc();
        av_channel_layout_uninit(&layout_);
        layout_ = copy;
    }
    return *this;
}

ChannelLayout::~ChannelLayout() { av_channel_layout_uninit(&layout_); }

ChannelLayout ChannelLayout::mono() {
    // The macro is a braced initialiser and not an expression, so it needs a variable.
    AVChannelLayout layout = AV_CHANNEL_LAYOUT_MONO;
    return ChannelLayout(layout);
}

ChannelLayout ChannelLayout::stereo() {
    AVChannelLayout layout = AV_CHANNEL_LAYOUT_STEREO;
    return ChannelLayout(layout);
}

// Only the number of channels is known, with no speaker roles.
ChannelLayout ChannelLayout::unspecified(int channels) {
    ChannelLayout result;
    result.layout_.order = AV_CHANNEL_ORDER_UNSPEC;
    result.layout_.nb_channels = channels;
    return result;
}

std::string ChannelLayout::describe() const {
    char buffer[128] = {0};
    // A longer description is cut to fit the buffer. If FFmpeg cannot describe the layout, the
    // text is just the count, such as "6 channels".
    if (av_channel_layout_describe(&layout_, buffer, sizeof buffer) < 0) return std::to_string(channels()) + " channels";
    return buffer;
}

// Keeps the track's own layout only if it names its channels, is valid and has the requested
// count. A 5.1 track asked for 6 channels keeps 5.1; asked for 2 it gets plain stereo; a 6-channel
// track without roles gets an unspecified layout of 6.
ChannelLayout remuxChannelLayout(const SourceAudioTrack& track, int channels) {
    if (track.hasDescription) {
        const AVChannelLayout& layout = track.layout.get();
        const bool named = layout.order == AV_CHANNEL_ORDER_NATIVE || layout.order == AV_CHANNEL_ORDER_CUSTOM;
        if (named && layout.nb_channels == channels && av_channel_layout_check(&layout)) return track.layout;
    }
    if (channels == 1) return ChannelLayout::mono();
    if (channels == 2) return ChannelLayout::stereo();
    return ChannelLayout::unspecified(channels);
}

// ---------------------------------------------------------------- opening

FormatContextPtr openSingleStreamInput(const std::filesystem::path& path, int streamIndex,
                                       const std::string& errorDomain, int errorCode) {
    FormatContextPtr context = openInput(path, errorDomain, errorCode);
    // The negative test comes first, because the cast would turn -1 into a huge index.
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context->nb_streams) {
        throw LumivaneError(errorDomain, errorCode,
                            "\"" + path.filename().string() + "\" has no stream " + std::to_string(streamIndex) + ".");
    }
    // Lets the demuxer skip the data of the other streams. The readers still compare stream_index
    // on each packet.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        context->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return context;
}

SourceTracks listSourceTracks(const std::filesystem::path& path, const std::string& errorDomain, int errorCode) {
    FormatContextPtr context = openInput(path, errorDomain, errorCode);
    SourceTracks tracks;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Cover art is exposed as a video stream but is a single attached picture, so it must
            // not be taken for the movie's video.
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
            if (!tracks.firstVideoStream) tracks.firstVideoStream = static_cast<int>(i);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            SourceAudioTrack track;
            // The index counts all streams of the file, not just the audio ones, so it is the
            // number openSingleStreamInput expects.
            track.streamIndex = static_cast<int>(i);
            track.hasDescription = par->codec_id != AV_CODEC_ID_NONE;
            track.sampleRate = par->sample_rate;
            track.channels = par->ch_layout.nb_channels;
            track.layout = ChannelLayout(par->ch_layout);
            if (const AVDictionaryEntry* lang = av_dict_get(stream->metadata, "language", nullptr, 0)) {
                // An empty language tag is treated like a missing one.
                if (lang->value && *lang->value) track.language = lang->value;
            }
            tracks.audio.push_back(std::move(track));
        }
    }
    return tracks;
}

// ---------------------------------------------------------------- VideoPacketReader

VideoPacketReader::VideoPacketReader(const std::filesystem::path& path, int streamIndex,
                                     const std::string& errorDomain, int errorCode)
    : path_(path), context_(openSingleStreamInput(path, streamIndex, errorDomain, errorCode)), streamIndex_(streamIndex) {}

// Returns the track's next packet, owned by the caller, or null at the end. After the end or an
// error, further calls return null.
PacketPtr VideoPacketReader::next() {
    if (!reading_) return nullptr;
    PacketPtr packet = makePacket();
    while (true) {
        const int rc = av_read_frame(context_.get(), packet.get());
        if (rc == AVERROR_EOF) {
            // Cleared before the check below can throw, so a later call returns null instead of
            // reading again.
            reading_ = false;
            // A file cut short ends early without an error of its own: the sample table
            // still says how many samples the track holds.
            const int64_t expected = stream()->nb_frames;
            // A count of 0 means that the container states none, and the check is skipped. With
            // 100 expected and 90 delivered, the error is thrown.
            if (expected > 0 && delivered_ < expected) {
                throw LumivaneError("Lumivane.Media", 1,
                                    "The video of \"" + path_.filename().string() + "\" ends after " +
                                        std::to_string(delivered_) + " of its " + std::to_string(expected) +
                                        " frames; the file is incomplete.");
            }
            return nullptr;
        }
        if (rc < 0) {
            reading_ = false;
            throw LumivaneError("Lumivane.Media", 1,
                                "Reading the video of \"" + path_.filename().string() + "\" failed: " + errorText(rc));
        }
        if (packet->stream_index == streamIndex_) {
            ++delivered_;
            return packet;
        }
        // The same packet is used for the next read, so its data has to be released first.
        av_packet_unref(packet.get());
    }
}

// ---------------------------------------------------------------- AudioTrackReader

AudioTrackReader::AudioTrackReader(const std::filesystem::path& path, int streamIndex, int outputRate,
                                   const ChannelLayout& outputLayout, const std::string& errorDomain, int errorCode)
    : path_(path),
      context_(openSingleStreamInput(path, streamIndex, errorDomain, errorCode)),
      frame_(makeFrame()),
      packet_(makePacket()),
      streamIndex_(streamIndex),
      outputRate_(outputRate),
      outputChannels_(outputLayout.channels()) {
    const AVStream* stream = context_->streams[streamIndex];
    // One decoding thread. The decoder is opened first because its layout, sample format and rate
    // describe the resampler's input.
    decoder_ = openDecoder(stream, 1, errorDomain, errorCode);
    if (decoder_->ch_layout.nb_channels < 1) {
        throw LumivaneError(errorDomain, errorCode, "The audio stream has no channels.");
    }

    // Decoded audio may report a layout without roles; the resampler then maps the
    // channels in order. Only the channel count and rate decide what comes out.
    SwrContext* raw = nullptr;
    ChannelLayout target(outputLayout);  // this FFmpeg takes the layouts as mutable
    int rc = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&target.get()), AV_SAMPLE_FMT_FLT, outputRate, &decoder_->ch_layout,
                                 decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
    // Owned before any check, so a failed swr_init still frees it.
    resampler_.reset(raw);
    if (rc >= 0) rc = swr_init(resampler_.get());
    if (rc < 0) {
        throw LumivaneError(errorDomain, errorCode,
                            "Cannot convert the audio (" + std::to_string(decoder_->ch_layout.nb_channels) +
                                " channels, " + std::to_string(decoder_->sample_rate) + " Hz) to " +
                                outputLayout.describe() + " at " + std::to_string(outputRate) +
                                " Hz: " + errorText(rc));
    }
}

// Stops the reader for good before throwing. The argument what starts the sentence, as in
// "Decoding the audio of ... failed".
void AudioTrackReader::fail(const std::string& what, int averror) {
    reading_ = false;
    throw LumivaneError("Lumivane.Media", 1,
                        what + " the audio of \"" + path_.filename().string() + "\" failed: " + errorText(averror));
}

// Puts the next decoded frame in frame_, or returns false when there are no more. The decoder is
// asked for output before it is given input, since one packet can hold several frames; a new
// packet is sent only once the decoder reports EAGAIN, so it always has room for it.
bool AudioTrackReader::pullFrame() {
    while (true) {
        int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (rc == 0) return true;
        if (rc == AVERROR_EOF) {
            decoderDrained_ = true;
            return false;
        }
        if (rc != AVERROR(EAGAIN)) fail("Decoding", rc);

        if (demuxEnded_) return false;  // drained already signalled
        rc = av_read_frame(context_.get(), packet_.get());
        if (rc == AVERROR_EOF) {
            demuxEnded_ = true;
            // A null packet starts the decoder's flush. The loop then goes on collecting the
            // frames it still holds until it reports AVERROR_EOF, which sets decoderDrained_.
            rc = avcodec_send_packet(decoder_.get(), nullptr);
            if (rc < 0 && rc != AVERROR_EOF) fail("Decoding", rc);
            continue;
        }
        if (rc < 0) fail("Reading", rc);
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        rc = avcodec_send_packet(decoder_.get(), packet_.get());
        // The decoder keeps its own reference to the data it needs, so the packet can be released
        // even if sending failed.
        av_packet_unref(packet_.get());
        if (rc < 0) fail("Decoding", rc);
    }
}

// Resamples one frame, or the samples the resampler still holds when frame is null, and works out
// when the result starts. Returns nothing if no samples came out, in which case the running time
// stays as it was.
std::optional<DecodedAudio> AudioTrackReader::convert(const AVFrame* frame) {
    DecodedAudio out;
    const int produced = resampleAppend(resampler_.get(), frame, outputChannels_, out.samples);
    if (produced < 0) fail("Converting", produced);
    if (produced == 0) return std::nullopt;
    out.frames = produced;

    double start = std::numeric_limits<double>::quiet_NaN();
    if (frame) {
        const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        start = toSeconds(ts, context_->streams[streamIndex_]->time_base);
    }
    // Without a timestamp of its own, the block is taken to follow the last one directly. The
    // resampler's tail gets its time this way too. With no earlier time known, the start stays
    // NaN.
    if (std::isnan(start) && haveTime_) start = lastEndSeconds_;
    out.presentationSeconds = start;
    if (!std::isnan(start)) {
        // Measured in output frames at the output rate: 1024 frames at 48000 Hz starting at 1 s
        // end at about 1.0213 s.
        lastEndSeconds_ = start + static_cast<double>(produced) / outputRate_;
        haveTime_ = true;
    }
    return out;
}

// Works in two stages: decoded frames until the decoder is drained, then the resampler's tail
// once. Only after both does the reader end.
std::optional<DecodedAudio> AudioTrackReader::next() {
    if (!reading_) return std::nullopt;
    while (!decoderDrained_) {
        if (!pullFrame()) break;
        std::optional<DecodedAudio> converted = convert(frame_.get());
        // The samples have been copied into converted, so the frame's buffers can go back before
        // the next decode.
        av_frame_unref(frame_.get());
        if (converted) return converted;  // frames without samples are skipped
    }
    if (!resamplerFlushed_) {
        // Set before converting, so the tail is requested only once and the call after it reaches
        // the end.
        resamplerFlushed_ = true;
        std::optional<DecodedAudio> tail = convert(nullptr);
        if (tail) return tail;
    }
    reading_ = false;
    return std::nullopt;
}

}  // namespace lumivane::ffmpeg
