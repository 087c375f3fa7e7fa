/*
 * Writes a movie through libavformat into a temporary file and renames it onto the output path
 * once everything succeeded. Streams are added first, start() opens the file and writes the
 * header, the append calls feed packets and samples, and finish() flushes the audio, writes the
 * trailer and does the rename. status_ steers all of this: appends work only while it is writing,
 * and the first failure moves it to failed, which makes the later steps of finish() fall through
 * to the cleanup. Audio samples wait in a queue per track until they fill an encoder frame; video
 * packets go straight to the muxer.
 */
#include "LumivaneKit/platform/ffmpeg/RemuxWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/TextFormat.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace lumivane::ffmpeg {

namespace {

// 1 << 20 is 1,048,576 bytes, so the muxer's small writes reach the file in chunks of up to 1 MiB.
constexpr int kIoBufferSize = 1 << 20;

// Write callback of the AVIOContext. write() may take fewer bytes than asked, so the loop goes on
// from where it stopped, and a call interrupted by a signal is repeated. It reports either the
// full size or a negative AVERROR.
int writeToFile(void* opaque, uint8_t* data, int size) {
    const int fd = *static_cast<int*>(opaque);
    int written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, static_cast<std::size_t>(size - written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        written += static_cast<int>(n);
    }
    return size;
}

// Seek callback; the mp4 and mov muxers need it to go back and fill in sizes they did not know at
// first. AVSEEK_SIZE is a question about the file's length and must not move the position.
int64_t seekInFile(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        if (fstat(fd, &info) != 0) return AVERROR(errno);
        return info.st_size;
    }
    // AVSEEK_FORCE is a libavformat flag that lseek does not know, so it is masked out of whence.
    const off_t position = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    if (position < 0) return AVERROR(errno);
    return position;
}

// The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
// 022, start() gives the file 0666 & ~022 = 0644.
mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

// One encoded audio stream with its queue. The encoder belongs to the track, while stream points
// into context_, which owns it.
struct RemuxWriter::AudioTrack {
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    FramePtr frame;
    PacketPtr packet;
    int channels = 1;
    int frameSize = 0;             // 0: any size per frame
    std::vector<float> pending;    // interleaved samples not yet encoded
    int64_t pendingStart = 0;      // presentation frame of pending[0]
    // Set by the first appendAudio() call, which alone decides pendingStart from the caller's
    // position.
    bool started = false;
    // Set by finishAudio(); from then on appendAudio() refuses samples for this track.
    bool finished = false;
};

// The container picks the muxer here and later the audio codec in addAudioTrack(). No file is
// touched before start().
RemuxWriter::RemuxWriter(RemuxContainer container, std::filesystem::path outputPath)
    : container_(container), outputPath_(std::move(outputPath)) {
    const char* formatName = container == RemuxContainer::mpeg4 ? "mp4" : "mov";
    const int rc = avformat_alloc_output_context2(&context_, nullptr, formatName, nullptr);
    if (rc < 0 || !context_) {
        throw LumivaneError("Lumivane.Media", 4, "Cannot create the " + std::string(formatName) + " muxer: " + errorText(rc));
    }
}

// Anything short of completed is cancelled, which removes the temporary file. The tracks go before
// the context because their stream pointers refer to streams that avformat_free_context() frees.
RemuxWriter::~RemuxWriter() {
    if (status_ != RemuxWriterStatus::completed) {
        cancel();
    }
    audio_.clear();
    if (context_) avformat_free_context(context_);
}

// Must run before start(), since the header fixes the streams and uses writeColr_, gamma_ and
// videoTimescale_ set here. The source stream is only read; parameters, metadata and side data are
// copied.
void RemuxWriter::addVideoPassthrough(const AVStream* source, const VideoColorTags& tags) {
    AVStream* out = avformat_new_stream(context_, nullptr);
    if (!out) throw std::bad_alloc();
    int rc = avcodec_parameters_copy(out->codecpar, source->codecpar);
    if (rc < 0) throw LumivaneError("Lumivane.Media", 4, "Cannot copy the video parameters: " + errorText(rc));
    AVCodecParameters* par = out->codecpar;

    // Keep the sample entry's code when the container knows it for this codec
    // ('avc1' or 'avc3', 'hvc1' or 'hev1', the ProRes flavours, ...).
    par->codec_tag = 0;
    // The source's tag is kept only if this muxer's table maps it back to the same codec.
    // Otherwise the tag stays 0 and the muxer chooses one, because a tag from another container
    // could make it refuse the header.
    if (source->codecpar->codec_tag != 0 && context_->oformat->codec_tag &&
        av_codec_get_id(context_->oformat->codec_tag, source->codecpar->codec_tag) == source->codecpar->codec_id) {
        par->codec_tag = source->codecpar->codec_tag;
    }

    // Without a colr atom the three colour fields are reset to unspecified, so values copied from
    // the source do not linger in the parameters. The range is set either way.
    par->color_primaries = tags.writeColr ? static_cast<AVColorPrimaries>(tags.primaries) : AVCOL_PRI_UNSPECIFIED;
    par->color_trc = tags.writeColr ? static_cast<AVColorTransferCharacteristic>(tags.transfer) : AVCOL_TRC_UNSPECIFIED;
    par->color_space = tags.writeColr ? static_cast<AVColorSpace>(tags.matrix) : AVCOL_SPC_UNSPECIFIED;
    par->color_range = static_cast<AVColorRange>(tags.range);
    writeColr_ = tags.writeColr;
    // Only a QuickTime movie carries the gamma; for MPEG-4 it is dropped here, and start() then
    // leaves the gama option out.
    gamma_ = container_ == RemuxContainer::quickTimeMovie ? tags.gamma : std::nullopt;

    out->time_base = source->time_base;
    // A time base of 1/30000 gives a track timescale of 30000, so the stored timestamps stay
    // exact. One such as 1001/30000 leaves the value at 0 and the muxer picks its own.
    if (source->time_base.num == 1 && source->time_base.den > 0) videoTimescale_ = source->time_base.den;
    // The container's pixel aspect ('pasp') is the stream's; the muxer writes it from the
    // parameters, which only know the bitstream's own value.
    out->sample_aspect_ratio = source->sample_aspect_ratio;
    // An unknown ratio (0 in either part) must not overwrite the one copied from the codec
    // parameters.
    if (source->sample_aspect_ratio.num > 0 && source->sample_aspect_ratio.den > 0) {
        par->sample_aspect_ratio = source->sample_aspect_ratio;
    }
    out->avg_frame_rate = source->avg_frame_rate;
    out->r_frame_rate = source->r_frame_rate;
    out->disposition = source->disposition;
    if (const AVDictionaryEntry* lang = av_dict_get(source->metadata, "language", nullptr, 0)) {
        av_dict_set(&out->metadata, "language", lang->value, 0);
    }
    // Display matrix, mastering display, content light level, stereo and spherical
    // descriptions: everything the source stream carries beside its packets.
    for (int i = 0; i < source->nb_side_data; ++i) {
        const AVPacketSideData& side = source->side_data[i];
        uint8_t* copy = av_stream_new_side_data(out, side.type, side.size);
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy, side.data, side.size);
    }
    videoStream_ = out;
}

// Opens the encoder and adds its stream; like the video stream it must be added before start().
// The returned index is the position in audio_, not the muxer's stream index.
std::size_t RemuxWriter::addAudioTrack(int sampleRate, const ChannelLayout& layout,
                                       const std::optional<std::string>& language, int64_t aacBitRate) {
    const bool aac = container_ == RemuxContainer::mpeg4;
    const AVCodec* codec = aac ? avcodec_find_encoder_by_name("aac") : avcodec_find_encoder(AV_CODEC_ID_PCM_S24LE);
    if (!codec) throw LumivaneError("Lumivane.Media", 3, aac ? "no AAC encoder" : "no 24-bit PCM encoder");

    auto track = std::make_unique<AudioTrack>();
    track->encoder.reset(avcodec_alloc_context3(codec));
    if (!track->encoder) throw std::bad_alloc();
    AVCodecContext* enc = track->encoder.get();
    enc->sample_rate = sampleRate;
    enc->time_base = AVRational{1, sampleRate};
    int rc = av_channel_layout_copy(&enc->ch_layout, &layout.get());
    if (rc < 0) throw std::bad_alloc();
    // FFmpeg's AAC encoder takes planar floats, the 24-bit PCM encoder takes interleaved 32-bit
    // integers. encodeFrames() branches on this format.
    enc->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S32;
    if (aac) enc->bit_rate = aacBitRate;
    // Has to be set before avcodec_open2(), because the encoder then puts its setup data into
    // extradata, where this kind of container expects it.
    if (context_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0) {
        throw LumivaneError("Lumivane.Media", 3,
                            std::string("the ") + (aac ? "AAC" : "PCM") + " encoder refuses " + layout.describe() +
                                " at " + std::to_string(sampleRate) + " Hz: " + errorText(rc));
    }
    track->channels = layout.channels();
    // Known only after the encoder is open. PCM accepts any frame size and gets 0; AAC gets the
    // encoder's fixed size.
    track->frameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : enc->frame_size;

    // The stream is added after the encoder has accepted the format, so a refused track leaves no
    // empty stream in the muxer.
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (!stream) throw std::bad_alloc();
    rc = avcodec_parameters_from_context(stream->codecpar, enc);
    if (rc < 0) throw LumivaneError("Lumivane.Media", 3, "cannot describe the audio stream: " + errorText(rc));
    stream->time_base = enc->time_base;
    if (language && !language->empty()) av_dict_set(&stream->metadata, "language", language->c_str(), 0);
    track->stream = stream;
    track->frame = makeFrame();
    track->packet = makePacket();
    audio_.push_back(std::move(track));
    return audio_.size() - 1;
}

// Call once, after all streams are added. Success sets status_ to writing, which the append calls
// and finish() require.
void RemuxWriter::start() {
    const std::filesystem::path folder = outputPath_.parent_path().empty() ? "." : outputPath_.parent_path();
    std::string pattern =
        (folder / temporaryNameBeside(outputPath_.filename().string(), ".lumivane-XXXXXX.tmp")).string();
    // 4 is the length of the ".tmp" suffix after the X letters. mkostemps writes the chosen name
    // into pattern and creates the file exclusively, so an existing file is not opened.
    fd_ = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd_ < 0) {
        const std::string reason = std::strerror(errno);
        status_ = RemuxWriterStatus::failed;
        error_ = "Cannot create the output file in \"" + folder.string() + "\": " + reason;
        throw LumivaneError("Lumivane.Media", 4, *error_);
    }
    temporaryPath_ = pattern;
    // mkostemps makes the file private; give it the mode of any new file.
    fchmod(fd_, static_cast<mode_t>(0666 & ~currentUmask()));

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) throw std::bad_alloc();
    // The callbacks get the address of fd_, not its value, so this object must stay where it is
    // while io_ exists; copying is deleted in the class. From here on the buffer belongs to io_.
    io_ = avio_alloc_context(buffer, kIoBufferSize, 1, &fd_, nullptr, writeToFile, seekInFile);
    if (!io_) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    context_->pb = io_;
    // Tells libavformat that pb belongs to the caller; closeFile() releases it.
    context_->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVDictionary* options = nullptr;
    std::string movflags;
    if (writeColr_) movflags += "+write_colr";
    if (gamma_ && *gamma_ > 0.0) {
        movflags += "+write_gama";
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", *gamma_);
        av_dict_set(&options, "gamma", text, 0);
    }
    if (!movflags.empty()) av_dict_set(&options, "movflags", movflags.c_str(), 0);
    if (videoTimescale_ > 0) av_dict_set_int(&options, "video_track_timescale", videoTimescale_, 0);
    // No encoder name of our own in the movie's metadata.
    context_->flags |= AVFMT_FLAG_BITEXACT;
    // The muxer may change the streams' time bases here, which is why appendVideo() reads the time
    // base at each call. Options it recognises are taken out of the dictionary and the rest is
    // freed below.
    const int rc = avformat_write_header(context_, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error_ = "Cannot start writing \"" + outputPath_.filename().string() + "\": " + errorText(rc);
        const std::string message = *error_;
        // cancel() turns the unknown status into cancelled, so failed has to be set after it.
        cancel();
        status_ = RemuxWriterStatus::failed;
        throw LumivaneError("Lumivane.Media", 4, message);
    }
    status_ = RemuxWriterStatus::writing;
}

// Keeps the first message, since later errors are usually consequences of it. Returns false so
// that callers can end with "return fail(...)".
bool RemuxWriter::fail(const std::string& message) {
    if (!error_) error_ = message;
    status_ = RemuxWriterStatus::failed;
    return false;
}

// The packet's reference is consumed on each path: released here when the writer is not writing,
// otherwise taken over by av_interleaved_write_frame(), even when that fails.
bool RemuxWriter::appendVideo(AVPacket* packet, AVRational sourceTimeBase) {
    if (status_ != RemuxWriterStatus::writing || !videoStream_) {
        av_packet_unref(packet);
        return false;
    }
    av_packet_rescale_ts(packet, sourceTimeBase, videoStream_->time_base);
    packet->stream_index = videoStream_->index;
    // The byte position refers to the source file and means nothing in the output; -1 stands for
    // unknown.
    packet->pos = -1;
    const int rc = av_interleaved_write_frame(context_, packet);
    if (rc < 0) return fail("Writing the video failed: " + errorText(rc));
    return true;
}

// interleaved must hold frames * channels values, which are copied into the queue.
// presentationFrame counts on the track's first call; afterwards the position advances by the
// frames encoded.
bool RemuxWriter::appendAudio(std::size_t index, const float* interleaved, int64_t frames, int64_t presentationFrame) {
    if (status_ != RemuxWriterStatus::writing || index >= audio_.size()) return false;
    AudioTrack& track = *audio_[index];
    if (track.finished) return false;
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(track.channels);
    if (!track.started || track.pending.empty()) {
        // Buffers follow each other without gaps on the track's clock; only the first
        // one (or one after an empty queue) sets where the queue starts.
        if (!track.started) track.pendingStart = presentationFrame;
        track.started = true;
    }
    track.pending.insert(track.pending.end(), interleaved, interleaved + count);
    return encodeFrames(track, false);
}

// Cuts the queue into encoder frames. With a frame size of 1024 and 2500 frames queued, two frames
// go out and 452 stay for the next call; with flushAll those 452 go out as a short last frame. A
// frame size of 0 sends the whole queue at once.
bool RemuxWriter::encodeFrames(AudioTrack& track, bool flushAll) {
    const std::size_t channels = static_cast<std::size_t>(track.channels);
    AVCodecContext* enc = track.encoder.get();
    while (true) {
        const std::size_t available = track.pending.size() / channels;
        if (available == 0) return true;
        std::size_t take = available;
        if (track.frameSize > 0) {
            if (available < static_cast<std::size_t>(track.frameSize) && !flushAll) return true;
            take = std::min(available, static_cast<std::size_t>(track.frameSize));
        }
        AVFrame* frame = track.frame.get();
        av_frame_unref(frame);
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        frame->nb_samples = static_cast<int>(take);
        if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0) throw std::bad_alloc();
        int rc = av_frame_get_buffer(frame, 0);
        if (rc < 0) return fail("Cannot allocate an audio frame: " + errorText(rc));
        const float* src = track.pending.data();
        if (enc->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            for (std::size_t c = 0; c < channels; ++c) {
                auto* plane = reinterpret_cast<float*>(frame->extended_data[c]);
                for (std::size_t i = 0; i < take; ++i) plane[i] = src[i * channels + c];
            }
        } else {
            // 24-bit PCM from the upper bits of 32-bit integers.
            auto* dst = reinterpret_cast<int32_t*>(frame->extended_data[0]);
            for (std::size_t i = 0; i < take * channels; ++i) {
                // Scales to 24 bits and limits: 0.5 becomes 4194304, and 1.0 would be 8388608, so
                // it is limited to 8388607. NaN becomes silence before the clamp, which could not
                // order it. The shift by 8 then puts the value in the upper bits and is done
                // unsigned because negative samples are shifted too.
                const double scaled = std::nearbyint(static_cast<double>(src[i]) * 8388608.0);
                const double limited = std::clamp(std::isnan(scaled) ? 0.0 : scaled, -8388608.0, 8388607.0);
                dst[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(limited)) << 8);
            }
        }
        // The timestamp is the position of the frame's first sample in 1/rate units: 0, 1024, 2048
        // and so on for a track that starts at 0.
        frame->pts = track.pendingStart;
        track.pendingStart += static_cast<int64_t>(take);
        track.pending.erase(track.pending.begin(), track.pending.begin() + static_cast<std::ptrdiff_t>(take * channels));
        rc = avcodec_send_frame(enc, frame);
        av_frame_unref(frame);
        if (rc < 0) return fail("Encoding the audio failed: " + errorText(rc));
        // Finished packets are fetched after each frame; an encoder whose output is left waiting
        // answers further frames with EAGAIN.
        if (!drainEncoder(track)) return false;
    }
}

bool RemuxWriter::drainEncoder(AudioTrack& track) {
    const PacketWriteResult written =
        writeEncodedPackets(context_, track.encoder.get(), track.stream, track.packet.get());
    if (written.ok()) return true;
    return fail((written.writeFailed ? "Writing the audio failed: " : "Encoding the audio failed: ") +
                errorText(written.error));
}

// Sends the short rest of the queue and then a null frame, which makes the encoder give up what it
// still holds. A repeated call returns true without doing anything, even after a failed first one,
// so finish() goes by status_.
bool RemuxWriter::finishAudio(std::size_t index) {
    if (index >= audio_.size()) return false;
    AudioTrack& track = *audio_[index];
    if (track.finished) return true;
    track.finished = true;
    if (status_ != RemuxWriterStatus::writing) return false;
    if (!encodeFrames(track, true)) return false;
    const int rc = avcodec_send_frame(track.encoder.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF) return fail("Finishing the audio failed: " + errorText(rc));
    return drainEncoder(track);
}

// Each step runs only if status_ is still writing, so one failure skips the rest and ends in the
// cleanup below. Tracks the caller did not finish are finished here, because their last packets
// must come before the trailer.
bool RemuxWriter::finish() {
    if (status_ != RemuxWriterStatus::writing) return false;
    for (std::size_t i = 0; i < audio_.size(); ++i) {
        if (!finishAudio(i)) break;
    }
    if (status_ == RemuxWriterStatus::writing) {
        const int rc = av_write_trailer(context_);
        if (rc < 0) fail("Finishing \"" + outputPath_.filename().string() + "\" failed: " + errorText(rc));
    }
    if (status_ == RemuxWriterStatus::writing) {
        // avio_flush() returns nothing, so a failed write shows only in io_->error.
        avio_flush(io_);
        if (io_->error < 0) fail("Writing \"" + outputPath_.filename().string() + "\" failed: " + errorText(io_->error));
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (status_ == RemuxWriterStatus::writing && fsync(fd_) != 0) {
        fail("Flushing \"" + outputPath_.filename().string() + "\" to disk failed: " + std::strerror(errno));
    }
    // Runs after failures too, and before the finishing step, which expects a closed file.
    closeFile();
    if (status_ == RemuxWriterStatus::writing && finishingStep_) {
        try {
            finishingStep_(temporaryPath_);
        } catch (const std::exception& error) {
            fail(error.what());
        }
    }
    if (status_ == RemuxWriterStatus::writing) {
        // rename() replaces the directory entry itself: an old file or link at the output
        // location goes away, whatever it pointed to stays untouched.
        if (std::rename(temporaryPath_.c_str(), outputPath_.c_str()) != 0) {
            fail("Cannot move the finished file onto \"" + outputPath_.filename().string() + "\": " + std::strerror(errno));
        }
    }
    if (status_ != RemuxWriterStatus::writing) {
        discardTemporaryFile();
        return false;
    }
    // temporaryPath_ still holds the old name, but cancel() and the destructor do nothing to a
    // completed file.
    status_ = RemuxWriterStatus::completed;
    return true;
}

// Can be called repeatedly, as the pointers and fd_ are reset. The buffer is freed through
// io_->buffer because libavformat may have replaced the one allocated in start(), and
// avio_context_free() does not free it.
void RemuxWriter::closeFile() {
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
        if (context_) context_->pb = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void RemuxWriter::discardTemporaryFile() {
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

// A completed file is left alone. After a failure the cleanup still runs but the status stays
// failed, so the cause is not hidden.
void RemuxWriter::cancel() {
    if (status_ == RemuxWriterStatus::completed) return;
    closeFile();
    discardTemporaryFile();
    if (status_ == RemuxWriterStatus::writing || status_ == RemuxWriterStatus::unknown) {
        status_ = RemuxWriterStatus::cancelled;
    }
}

}  // namespace lumivane::ffmpeg
