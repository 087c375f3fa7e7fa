/*
 * Decodes one video track into pictures with times, reads their samples and converts them to RGB.
 * VideoDecoder::read() is the centre: it takes queued pictures first, then asks receive() for one,
 * and calls feed() for another packet when the decoder has none ready. Errors met on the way are
 * mostly parked in pendingError_ while the decoder is drained, so the pictures already held come
 * out before read() throws. seek() and setRange() reset that state. PixelSampler reads samples
 * straight from a frame's planes, and the RGB conversions go through swscale with a small cache of
 * scalers for each thread.
 */
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace lumivane {

namespace {

/// Bytes kept spare past the end of an image that swscale writes into.
constexpr std::size_t kScaleSlack = 64;

// Formats whose samples cannot be fetched as whole integers from a byte or a 16-bit word, or whose
// values are not the colour itself (palette indexes, Bayer mosaics). sampler() converts those that
// lie in ordinary memory.
constexpr unsigned kExcludedFlags =
    AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER |
    AV_PIX_FMT_FLAG_FLOAT;

// These formats mean full range by themselves, even when the frame's color_range is unspecified.
bool isFullRangeFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return false;
    }
}

/// The yuvj formats are the plain YUV layouts with the full range; swscale wants the
/// layout and the range apart.
AVPixelFormat withoutJpegAlias(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
        default: return format;
    }
}

// Either sign is enough: the frame's range tag or a yuvj format.
bool frameIsFullRange(const AVFrame* frame) {
    return frame->color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(static_cast<AVPixelFormat>(frame->format));
}

std::shared_ptr<AVFrame> makeSharedFrame() { return ffmpeg::makeFrame(); }

// The smooth case shares the final return, which also serves as the fallback for other values.
int scalerFlags(RgbScaling scaling) {
    switch (scaling) {
        case RgbScaling::area: return SWS_AREA | SWS_ACCURATE_RND;
        case RgbScaling::twoTap: return SWS_FAST_BILINEAR | SWS_ACCURATE_RND;
        case RgbScaling::smooth: break;
    }
    return SWS_BILINEAR | SWS_ACCURATE_RND;
}

/// The scalers a thread has made, kept for its next conversions: making a scaler costs
/// about a tenth of a small conversion, and the threads that convert pictures see the same
/// few shapes again and again. A scaler is reused only for exactly the same source, target
/// and colour ranges, and every conversion covers the whole picture, so a reused scaler
/// gives the same pixels as a new one.
class ScalerCache {
public:
    // Entries are ordered from most to least recently used. The cache owns the scaler, so the
    // returned pointer should be used at once: later calls for other shapes can evict it. Returns
    // null when swscale does not support the conversion.
    SwsContext* get(const AVFrame* src, int dstWidth, int dstHeight, AVPixelFormat dstFormat, bool srcRgb,
                    bool dstRgb, RgbScaling scaling) {
        const auto srcFormat = withoutJpegAlias(static_cast<AVPixelFormat>(src->format));
        // BT.709 matrix both ways; RGB is always full range, YUV keeps the picture's range.
        const int srcRange = srcRgb ? 1 : (frameIsFullRange(src) ? 1 : 0);
        // A YUV target takes over the source's range, so no levels are stretched between two YUV
        // pictures.
        const int dstRange = dstRgb ? 1 : srcRange;
        const int flags = scalerFlags(scaling);
        const Key key{src->width, src->height, srcFormat, dstWidth, dstHeight, dstFormat, srcRange, dstRange, flags};
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].key == key) {
                // Moves the hit to the front and keeps the order of the others: a hit on C in A,
                // B, C, D gives C, A, B, D.
                std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                            entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return entries_.front().scaler.get();
            }
        }
        ffmpeg::SwsContextPtr sws(sws_getContext(src->width, src->height, srcFormat, dstWidth, dstHeight, dstFormat,
                                                 flags, nullptr, nullptr, nullptr));
        if (!sws) return nullptr;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Brightness 0, and contrast and saturation 1 << 16, which is 1.0 in 16.16 fixed point,
        // leave the picture's levels unadjusted.
        sws_setColorspaceDetails(sws.get(), bt709, srcRange, bt709, dstRange, 0, 1 << 16, 1 << 16);
        // The last entry is the one unused for longest; dropping it first keeps the cache at four
        // scalers.
        if (entries_.size() == kEntries) entries_.pop_back();
        entries_.insert(entries_.begin(), Entry{key, std::move(sws)});
        return entries_.front().scaler.get();
    }

private:
    static constexpr std::size_t kEntries = 4;
    // Everything that shapes a scaler has to be in here. The range needs fields of its own because
    // withoutJpegAlias() makes a full-range and a limited-range source look alike by format.
    struct Key {
        int srcWidth, srcHeight;
        AVPixelFormat srcFormat;
        int dstWidth, dstHeight;
        AVPixelFormat dstFormat;
        int srcRange, dstRange;
        int flags;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        ffmpeg::SwsContextPtr scaler;
    };
    std::vector<Entry> entries_;
};

/// Scales and converts a picture with swscale into the given planes (sized and laid out for
/// dstFormat at dstWidth x dstHeight).
bool scalePicture(const AVFrame* src, AVPixelFormat dstFormat, int dstWidth, int dstHeight,
                  std::uint8_t* const dstData[], const int dstLinesize[], RgbScaling scaling = RgbScaling::smooth) {
    const AVPixFmtDescriptor* srcDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
    const AVPixFmtDescriptor* dstDesc = av_pix_fmt_desc_get(dstFormat);
    if (!srcDesc || !dstDesc) return false;
    // A palette's entries are RGB colours, so a palette picture counts as an RGB source.
    const bool srcRgb = (srcDesc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
    const bool dstRgb = (dstDesc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    // An SwsContext must not be used by two threads at once, so each thread has its own cache,
    // freed when the thread ends.
    thread_local ScalerCache cache;
    SwsContext* sws = cache.get(src, dstWidth, dstHeight, dstFormat, srcRgb, dstRgb, scaling);
    if (!sws) return false;
    const int rows = sws_scale(sws, src->data, src->linesize, 0, src->height, dstData, dstLinesize);
    return rows > 0;
}

/// Scales and converts a picture with swscale into an already allocated destination frame.
bool scaleInto(const AVFrame* src, AVFrame* dst) {
    return scalePicture(src, static_cast<AVPixelFormat>(dst->format), dst->width, dst->height, dst->data,
                        dst->linesize);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// PixelSampler

bool PixelSampler::isDirectlyReadable(AVPixelFormat format) {
    // True when PixelSampler can fetch the components of this format itself. Only the components
    // it would use are checked: three for colour, one for grey, with alpha left out.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & kExcludedFlags) || desc->nb_components < 1) return false;
    if ((desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components < 3) return false;
    // XYZ has three ordinary 12-bit components but is neither RGB nor YUV, so it goes through a
    // conversion instead.
    if (format == AV_PIX_FMT_XYZ12LE || format == AV_PIX_FMT_XYZ12BE) return false;
    const int used = (desc->nb_components >= 3) ? 3 : 1;
    for (int i = 0; i < used; ++i) {
        const AVComponentDescriptor& c = desc->comp[i];
        // A sample must fit in one 16-bit word after its shift. P010 has depth 10 and shift 6,
        // which is exactly 16 and passes.
        if (c.depth < 1 || c.depth > 16 || c.shift + c.depth > 16 || c.step < 1) return false;
    }
    return true;
}

// Takes pointers into the frame's planes without holding a reference, so the frame must outlive
// the sampler. The size is set after all components are accepted; an unusable frame leaves width_
// and height_ at their initial values.
PixelSampler::PixelSampler(const AVFrame* frame) {
    if (!frame || !frame->data[0] || frame->width < 1 || frame->height < 1) return;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (!isDirectlyReadable(format)) return;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const bool rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const int used = desc->nb_components >= 3 ? 3 : 1;
    for (int i = 0; i < used; ++i) {
        const AVComponentDescriptor& d = desc->comp[i];
        Component& c = comps_[i];
        if (!frame->data[d.plane]) return;
        // Only the two chroma components of a YUV picture are stored smaller; RGB components have
        // full size.
        const bool subsampled = !rgb && (i == 1 || i == 2);
        c.shiftX = subsampled ? desc->log2_chroma_w : 0;
        c.shiftY = subsampled ? desc->log2_chroma_h : 0;
        // Chroma sizes round up: a width of 1919 with a shift of 1 gives 960 columns, so the last
        // one is 959.
        c.lastCol = AV_CEIL_RSHIFT(frame->width, c.shiftX) - 1;
        c.lastRow = AV_CEIL_RSHIFT(frame->height, c.shiftY) - 1;
        c.base = frame->data[d.plane] + d.offset;
        c.linesize = frame->linesize[d.plane];
        c.step = d.step;
        c.depth = d.depth;
        c.shift = d.shift;
        // A depth of 10 gives 1023, which cuts away neighbouring bits once the word is shifted.
        c.mask = (1u << d.depth) - 1u;
        if (d.depth == 8 && d.shift == 0) {
            c.read = Read::byte;
        } else {
            // Anything but a plain 8-bit sample is read as a 16-bit word in the byte order of the
            // format.
            c.read = (desc->flags & AV_PIX_FMT_FLAG_BE) ? Read::be16 : Read::le16;
        }
    }
    width_ = frame->width;
    height_ = frame->height;
    if (rgb) {
        kind_ = Kind::rgb;
        return;
    }
    kind_ = Kind::yuv;
    // Grey pictures have one usable component and no chroma.
    hasChroma_ = used == 3;
    if (frameIsFullRange(frame)) {
        lumaMap_ = Map::fullLuma;
        chromaMap_ = Map::fullChroma;
    }
}

// Gives an empty result when there is no picture or it cannot be converted. For a directly
// readable picture the sampler points into this frame's own planes and keepAlive stays unset, so
// the picture must be kept by the caller.
VideoFrame::Sampling VideoFrame::sampler() const {
    Sampling result;
    if (!hasPicture()) return result;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    if (PixelSampler::isDirectlyReadable(format)) {
        result.sampler = PixelSampler(picture.get());
        return result;
    }
    // Palettes, bit streams, Bayer and float samples: one conversion into a plain layout.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Hardware frames hold handles instead of samples in memory, so there is nothing for swscale
    // to read.
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return result;
    const bool rgbLike = (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)) != 0 ||
                         format == AV_PIX_FMT_XYZ12LE || format == AV_PIX_FMT_XYZ12BE;
    auto converted = makeSharedFrame();
    // RGB-like sources become BGRA, other colour sources YUV 4:4:4 and the rest 8-bit grey;
    // PixelSampler can read all three directly.
    converted->format = rgbLike ? AV_PIX_FMT_BGRA : (desc->nb_components >= 3 ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_GRAY8);
    converted->width = picture->width;
    converted->height = picture->height;
    // The converted YUV keeps the source's range, and PixelSampler learns it from this tag.
    converted->color_range = frameIsFullRange(picture.get()) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(converted.get(), 0) < 0) return result;
    if (!scaleInto(picture.get(), converted.get())) return result;
    result.sampler = PixelSampler(converted.get());
    // The sampler's pointers refer to the converted planes, so the result has to own that frame.
    // Moving the shared pointer does not move the planes.
    result.keepAlive = std::move(converted);
    return result;
}

// ---------------------------------------------------------------------------------------
// VideoDecoder

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::filesystem::path& path, int threads,
                                                 const std::string& errorDomain, int errorCode,
                                                 int decoderErrorCode) {
    // Held by pointer so that its address stays the same when it moves into the decoder; the input
    // and the codec are given that address.
    auto log = std::make_unique<ffmpeg::LogSink>();
    auto format = ffmpeg::openInput(path, errorDomain, errorCode, log.get());
    int index = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        // Cover art is stored as a video stream with this disposition and must not be taken for
        // the movie's picture.
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            index = static_cast<int>(i);
            break;
        }
    }
    // Null means the file opened but has no video track.
    if (index < 0) return nullptr;
    // Only the chosen track is demuxed.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
    }
#if defined(__SANITIZE_THREAD__)
    // FFmpeg's own decoding threads synchronise through atomics inside the library, which
    // ThreadSanitizer cannot see in the uninstrumented build; decode on the calling thread.
    threads = 1;
#endif
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder());
    decoder->log_ = std::move(log);
    decoder->stream_ = format->streams[index];
    decoder->streamIndex_ = index;
    decoder->format_ = std::move(format);
    // A negative decoderErrorCode means the caller wants errorCode for decoder failures too.
    decoder->codec_ = ffmpeg::openDecoder(decoder->stream_, threads, errorDomain,
                                          decoderErrorCode >= 0 ? decoderErrorCode : errorCode, decoder->log_.get());
    decoder->packet_ = ffmpeg::makePacket();
    return decoder;
}

VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const { return stream_->codecpar->width; }
int VideoDecoder::height() const { return stream_->codecpar->height; }
const AVStream* VideoDecoder::stream() const { return stream_; }

// The average rate comes first, then r_frame_rate, and 0 means unknown. A rate of 30000/1001 gives
// about 29.97.
double VideoDecoder::frameRate() const {
    AVRational rate = stream_->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream_->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    return av_q2d(rate);
}

// The track's own duration counts in its time base, the container's in units of 1/1,000,000
// second. 0 means that neither is known.
double VideoDecoder::durationSeconds() const {
    if (stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0) {
        return static_cast<double>(stream_->duration) * av_q2d(stream_->time_base);
    }
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        return static_cast<double>(format_->duration) / AV_TIME_BASE;
    }
    return 0;
}

// Clockwise turn that shows the picture upright, as 0, 90, 180 or 270.
int VideoDecoder::rotationDegrees() const {
    const uint8_t* matrix = av_stream_get_side_data(stream_, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    // av_display_rotation_get gives the counter-clockwise angle of the matrix; showing the
    // picture upright means turning it by the opposite angle.
    const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(ccw)) return 0;
    long clockwise = std::lround(-ccw);
    // The remainder can be negative in C++, so 360 is added: -90 becomes 270, and (270 + 45) / 90
    // = 3 quarter turns. 350 gives 395 / 90 = 4, which the last modulo turns into 0.
    clockwise = ((clockwise % 360) + 360) % 360;
    // Nearest quarter turn.
    const long quarter = ((clockwise + 45) / 90) % 4;
    return static_cast<int>(quarter * 90);
}

// Number of entries in the demuxer's index. It can be 0 for containers without one, so feed()
// compares against it only when it is positive.
std::int64_t VideoDecoder::indexedSampleCount() const { return avformat_index_get_entries_count(stream_); }

// The packet's own duration if there is one, otherwise one picture at the nominal rate, otherwise
// 0 for unknown.
double VideoDecoder::frameDuration(const AVFrame* f) const {
    if (f->pkt_duration > 0) return static_cast<double>(f->pkt_duration) * av_q2d(stream_->time_base);
    const double rate = frameRate();
    return rate > 0 ? 1.0 / rate : 0;
}

// True with a decoded picture. False has two meanings that finished_ tells apart: the decoder
// needs another packet, or it has reached its end.
bool VideoDecoder::receive(VideoFrame& frame) {
    for (;;) {
        // Each picture gets a new frame because it is handed on to the caller, who may keep it
        // while decoding continues.
        auto picture = makeSharedFrame();
        const int rc = avcodec_receive_frame(codec_.get(), picture.get());
        if (rc == 0) {
            ++picturesDecoded_;
            frame.decodeErrorFlags = picture->decode_error_flags;
            frame.markedCorrupt = (picture->flags & AV_FRAME_FLAG_CORRUPT) != 0;
            frame.picture = std::move(picture);
            frame.timeSeconds = ffmpeg::toSeconds(frame.picture->best_effort_timestamp, stream_->time_base);
            frame.durationSeconds = frameDuration(frame.picture.get());
            return true;
        }
        if (rc == AVERROR(EAGAIN)) return false;
        if (rc == AVERROR_EOF) {
            finished_ = true;
            return false;
        }
        if (rc == AVERROR_INVALIDDATA) {
            // A frame the decoder could not reconstruct. Tolerant reading goes on with the
            // next one; a damage report ends with the pictures decoded so far.
            if (!reportDamage_) continue;
            if (pendingError_.empty()) stopAfterHeldPictures("decoder error: " + ffmpeg::errorText(rc) + log_->detail());
            continue;
        }
        throw VideoDecodeError("decoder error: " + ffmpeg::errorText(rc) + log_->detail());
    }
}

// A null packet puts the decoder into draining: it returns the pictures it holds and then EOF, at
// which point read() throws the reason. draining_ keeps the null packet from being sent again.
void VideoDecoder::stopAfterHeldPictures(const std::string& reason) {
    pendingError_ = reason;
    if (!draining_) {
        avcodec_send_packet(codec_.get(), nullptr);
        draining_ = true;
    }
}

namespace {

/// Why a picture is not to be trusted, from what the decoder said of it.
std::string damageText(const VideoFrame& frame) {
    // Several bits can be set at once; the first match in this order decides the text. The last
    // line serves frames marked corrupt without one of these flags.
    const int flags = frame.decodeErrorFlags;
    if (flags & FF_DECODE_ERROR_MISSING_REFERENCE) return "it refers to a picture that is missing";
    if (flags & FF_DECODE_ERROR_INVALID_BITSTREAM) return "its data is invalid";
    if (flags & FF_DECODE_ERROR_DECODE_SLICES) return "parts of it could not be decoded";
    if (flags & FF_DECODE_ERROR_CONCEALMENT_ACTIVE) return "the decoder had to fill in missing or broken picture data";
    return "the decoder marked it as corrupt";
}

}  // namespace

// Returns the next picture, or false at the end, at the end of the range or after an interruption.
// Held-back errors are thrown once and cleared.
bool VideoDecoder::read(VideoFrame& frame) {
    for (;;) {
        // Checked on each turn, so a long run of skipped pictures can be interrupted too. seek()
        // clears the flag.
        if (interrupted_.load(std::memory_order_relaxed)) return false;
        // Pictures queued by feed() or seek() left the decoder earlier than whatever it holds now,
        // so they come first.
        if (!queued_.empty()) {
            frame = std::move(queued_.front());
            queued_.pop_front();
        } else if (!receive(frame)) {
            if (finished_) {
                // Does not depend on reportDamage_: read errors and files that end early are
                // thrown in tolerant reading as well, after the last picture that could be
                // decoded.
                if (!pendingError_.empty()) {
                    std::string reason = std::move(pendingError_);
                    pendingError_.clear();
                    throw VideoDecodeError(reason);
                }
                // Compares pictures with accepted packets that were meant to be shown. After a
                // seek the two counts no longer describe the whole track, so the check is skipped.
                if (reportDamage_ && !seeked_ && picturesDecoded_ < packetsToShow_) {
                    throw VideoDecodeError("only " + std::to_string(picturesDecoded_) + " of " +
                                           std::to_string(packetsToShow_) + " pictures could be decoded" +
                                           log_->detail());
                }
                return false;
            }
            feed();
            continue;
        }
        if (reportDamage_) {
            if (frame.decodeErrorFlags != 0 || frame.markedCorrupt) {
                throw VideoDecodeError(damageText(frame) + log_->detail(), VideoDecodeError::Kind::damagedFrame);
            }
            // After a decoding error the pictures still in the decoder come out; the first
            // gap among them is where the lost pictures were, so reading stops there.
            if (!pendingError_.empty() && std::isfinite(frame.timeSeconds) && std::isfinite(lastTimeSeconds_) &&
                lastDurationSeconds_ > 0 && frame.timeSeconds > lastTimeSeconds_ + 1.5 * lastDurationSeconds_) {
                // With pictures of 0.04 s and the last one at 1.00, the limit is 1.06: a picture
                // at 1.04 still passes, one at 1.08 shows a gap and ends the reading here.
                std::string reason = std::move(pendingError_);
                pendingError_.clear();
                throw VideoDecodeError(reason);
            }
            lastTimeSeconds_ = frame.timeSeconds;
            lastDurationSeconds_ = frame.durationSeconds;
        }
        if (hasRange_) {
            const double t = frame.timeSeconds;
            // A picture without a time cannot be placed in the range and is handed out.
            if (!std::isnan(t)) {
                // The range is half open and pictures come in display order, so the first one at
                // or after the end closes it. An error parked beyond the range is dropped.
                if (t >= rangeEnd_) {
                    finished_ = true;
                    pendingError_.clear();
                    return false;
                }
                const double end = t + (frame.durationSeconds > 0 ? frame.durationSeconds : 0);
                // A picture still on screen at the start belongs to the range: with a start of
                // 1.00, one at 0.98 lasting 0.04 ends at 1.02 and is kept. Without a duration, the
                // next line judges by the start time alone.
                if (end <= rangeStart_ && frame.durationSeconds > 0) continue;
                if (frame.durationSeconds <= 0 && t < rangeStart_) continue;
            }
        }
        return true;
    }
}

// Reads at most one packet and hands it to the decoder. Reports nothing itself: results show up in
// queued_, pendingError_ and draining_, which read() looks at on its next turn.
void VideoDecoder::feed() {
    if (draining_) {
        // The decoder has had its end-of-stream packet; receive() will report EOF.
        return;
    }
    const int rc = av_read_frame(format_.get(), packet_.get());
    if (rc == AVERROR(EAGAIN)) return;
    if (rc < 0) {
        if (rc != AVERROR_EOF) {
            pendingError_ = "read error: " + ffmpeg::errorText(rc) + log_->detail();
        } else if (!seeked_) {
            const std::int64_t indexed = indexedSampleCount();
            // An index with 300 entries and only 250 packets read means that the file was cut
            // short. A corrupt last packet counts as the same, because it may be only partly
            // there. After a seek the packets no longer start at the first one, so this is not
            // checked.
            if ((indexed > 0 && packetsRead_ < indexed) || lastPacketCorrupt_) {
                pendingError_ = "the file ends before its last frame (" + std::to_string(packetsRead_) + " of " +
                                std::to_string(indexed) + " samples readable)";
            }
        }
        // Let the decoder hand out the pictures it still holds, then stop.
        avcodec_send_packet(codec_.get(), nullptr);
        draining_ = true;
        return;
    }
    // Discarding the other streams in open() is a request to the demuxer, so packets of other
    // streams are still sorted out here.
    if (packet_->stream_index != streamIndex_) {
        av_packet_unref(packet_.get());
        return;
    }
    ++packetsRead_;
    lastPacketCorrupt_ = (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0;
    // Packets before an edit's start are decoded only to build the pictures after it.
    const bool toShow = (packet_->flags & AV_PKT_FLAG_DISCARD) == 0;
    int sent = avcodec_send_packet(codec_.get(), packet_.get());
    while (sent == AVERROR(EAGAIN)) {
        // The decoder is full: keep its pictures for the next reads, then hand it the packet.
        VideoFrame out;
        if (!receive(out)) break;
        // Saved in order for read(), as a decoder that refuses a packet must first give up a
        // picture.
        queued_.push_back(std::move(out));
        sent = avcodec_send_packet(codec_.get(), packet_.get());
    }
    av_packet_unref(packet_.get());
    if (sent >= 0 && toShow) ++packetsToShow_;
    // A strict reader stops at the first unreadable packet. A tolerant one skips it and goes on
    // with the next.
    if (reportDamage_ && sent == AVERROR_INVALIDDATA) {
        if (pendingError_.empty()) stopAfterHeldPictures("decoder error: " + ffmpeg::errorText(sent) + log_->detail());
        return;
    }
    // EOF is left out because receive() in the loop above may already have started draining, after
    // which the decoder accepts no more packets.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF) {
        pendingError_ = "decoder error: " + ffmpeg::errorText(sent) + log_->detail();
        avcodec_send_packet(codec_.get(), nullptr);
        draining_ = true;
    }
}

// Moves the demuxer to a key frame at or before the time and clears what belongs to the old
// position. Rounding down keeps the target from landing after the requested time.
void VideoDecoder::seekTo(double seconds) {
    const AVRational tb = stream_->time_base;
    int64_t ts = static_cast<int64_t>(std::floor(seconds / av_q2d(tb)));
    // Some tracks start at a negative timestamp; going to the beginning has to reach that first
    // packet instead of 0.
    if (seconds <= 0) ts = stream_->start_time != AV_NOPTS_VALUE ? std::min<int64_t>(stream_->start_time, 0) : 0;
    int rc = av_seek_frame(format_.get(), streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
    // Without a usable key frame the second attempt accepts a packet of another kind.
    if (rc < 0) rc = av_seek_frame(format_.get(), streamIndex_, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (rc < 0) throw VideoDecodeError("seek error: " + ffmpeg::errorText(rc));
    // Drops pictures and references of the old position and takes the decoder out of draining.
    // draining_ has to be reset with it, or feed() would send no more packets.
    avcodec_flush_buffers(codec_.get());
    draining_ = false;
    finished_ = false;
    seeked_ = true;
    lastPacketCorrupt_ = false;
    pendingError_.clear();
    queued_.clear();
}

void VideoDecoder::seek(double seconds) {
    // The old range must be off before read() is called below, or it would filter the picture used
    // to judge the position.
    hasRange_ = false;
    interrupted_.store(false, std::memory_order_relaxed);
    // Written as a negation so that NaN also becomes 0.
    if (!(seconds > 0)) seconds = 0;
    // The container seeks by decode time; with reordered frames the key frame found that
    // way can still be shown after the requested time. Step back until the first picture
    // decoded is at or before it.
    double target = seconds;
    for (int attempt = 0;; ++attempt) {
        seekTo(target);
        if (target <= 0) return;
        VideoFrame first;
        if (!read(first)) return;
        // Accepts a picture without a time, one at or before the request (with a tiny tolerance
        // for rounding), or whatever the ninth attempt finds.
        if (std::isnan(first.timeSeconds) || first.timeSeconds <= seconds + 1e-9 || attempt >= 8) {
            // The picture was read only to look at its time, so it goes back to be the next one
            // read() returns.
            queued_.push_front(std::move(first));
            return;
        }
        // The step back from the requested time doubles: for 10 s the targets are 10, 9, 8, 6, 2
        // and then 0, where the loop returns without a check.
        target = std::max(0.0, seconds - static_cast<double>(1 << attempt));
    }
}

void VideoDecoder::setRange(double startSeconds, double endSeconds) {
    // seek() switches any range off, so the new one is stored after it.
    seek(startSeconds);
    rangeStart_ = startSeconds;
    rangeEnd_ = endSeconds;
    hasRange_ = true;
}

// ---------------------------------------------------------------------------------------
// RGB conversion

ImageRef convertToRgbSized(const AVFrame* frame, int width, int height, RgbScaling scaling) {
    // Null is returned for an unusable frame, a target without area, a hardware frame or a failed
    // conversion.
    if (!frame || !frame->data[0] || frame->width < 1 || frame->height < 1 || width < 1 || height < 1) return nullptr;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return nullptr;
    // swscale writes straight into the image's rows (no padding between them). Some of its
    // writers fill whole pixel pairs or vector widths, so the buffer keeps a little slack
    // past the last row.
    RgbImage image;
    image.width = width;
    image.height = height;
    const std::size_t bytes = image.stride() * static_cast<std::size_t>(height);
    // Reserving first matters: the resize then fits into the capacity, and the 64 spare bytes stay
    // allocated behind the last row without counting as pixels.
    image.pixels.reserve(bytes + kScaleSlack);
    image.pixels.resize(bytes);
    // RGB24 is packed into one plane; swscale still expects arrays for four.
    std::uint8_t* planes[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
    const int linesizes[4] = {static_cast<int>(image.stride()), 0, 0, 0};
    if (!scalePicture(frame, AV_PIX_FMT_RGB24, width, height, planes, linesizes, scaling)) return nullptr;
    return makeImage(std::move(image));
}

ImageRef convertToRgb(const AVFrame* frame, int maxWidth, RgbScaling scaling) {
    if (!frame || frame->width < 1 || frame->height < 1) return nullptr;
    int width = frame->width;
    int height = frame->height;
    // Pictures are only made smaller, and a maxWidth of 0 or less means no limit. 1920x1080 with a
    // limit of 640 becomes 640x360.
    if (maxWidth > 0 && width > maxWidth) {
        const double scale = static_cast<double>(maxWidth) / width;
        // A very flat picture could round to a height of 0: 5000x1 at a limit of 640 gives 0.128,
        // which is raised to 1.
        height = std::max(1, static_cast<int>(std::lround(height * scale)));
        width = maxWidth;
    }
    return convertToRgbSized(frame, width, height, scaling);
}

}  // namespace lumivane
