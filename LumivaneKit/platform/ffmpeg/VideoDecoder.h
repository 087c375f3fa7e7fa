#pragma once
// Decoding of a movie's first video track, frame by frame, in presentation order.
//
// Three pieces:
//  - PixelSampler: reads single pixels of a decoded picture in any pixel format the
//    decoder hands out. YUV pictures (8 to 16 bits, 4:2:0, 4:2:2, 4:4:4, planar,
//    semi-planar or packed, video or full range) come out as 8-bit video-range Y, Cb, Cr;
//    RGB pictures come out as 8-bit R, G, B. No conversion of the whole picture.
//  - VideoDecoder: opens a local file, decodes with frame threading over all cores and
//    hands out VideoFrame values (a reference to the decoded picture and its time).
//    It can also decode one time range only (seek before the start, drop earlier
//    frames, stop at the end).
//  - convertToRgb: turns one decoded picture into an RgbImage (BT.709), downscaled.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/model/Image.h"
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"

namespace lumivane {

/// 8-bit colour triple.
struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
};

/// 8-bit video-range chroma pair (128 is neutral).
struct Chroma8 {
    std::uint8_t cb = 128, cr = 128;
};

/// Reads single pixels of one decoded picture. The sampler holds plain pointers into the
/// frame's planes: keep the frame alive while the sampler is used.
///
/// Reduction rules (the same values whatever the source format):
///  - YUV of more than 8 bits: rounded to 8 bits (10-bit 64..940 becomes 16..235).
///  - Full-range YUV (JPEG range or the yuvj formats): luma 0..max maps to 16..235,
///    chroma to 16..240 around 128, so callers always see video-range values.
///  - Grey pictures: chroma is neutral 128.
///  - RGB pictures: 8-bit R, G, B (deeper ones rounded), no range mapping.
/// Formats with palettes, bit-packed fields or float samples are converted once per
/// frame into a plain format first (see VideoFrame::sampler()).
class PixelSampler {
public:
    enum class Kind { none, yuv, rgb };

    PixelSampler() = default;
    /// A sampler over a frame in a format it can read directly; Kind::none when it can't
    /// (see isDirectlyReadable) or when the frame has no picture.
    explicit PixelSampler(const AVFrame* frame);

    /// Whether pictures of this format can be sampled without a conversion.
    static bool isDirectlyReadable(AVPixelFormat format);

    Kind kind() const { return kind_; }
    bool valid() const { return kind_ != Kind::none; }
    int width() const { return width_; }
    int height() const { return height_; }

    /// 8-bit video-range luma at a pixel (YUV pictures). Row and column must be inside the picture.
    std::uint8_t luma(int row, int col) const {
        return reduce(comps_[0], readRaw(comps_[0], row, col), lumaMap_);
    }
    /// 8-bit video-range chroma of the chroma site that covers a pixel (YUV pictures).
    Chroma8 chroma(int row, int col) const {
        if (!hasChroma_) return {};
        return {reduce(comps_[1], readRaw(comps_[1], row, col), chromaMap_),
                reduce(comps_[2], readRaw(comps_[2], row, col), chromaMap_)};
    }
    /// 8-bit R, G, B at a pixel (RGB pictures).
    Rgb8 rgb(int row, int col) const {
        return {reduce(comps_[0], readRaw(comps_[0], row, col), Map::plain),
                reduce(comps_[1], readRaw(comps_[1], row, col), Map::plain),
                reduce(comps_[2], readRaw(comps_[2], row, col), Map::plain)};
    }

private:
    enum class Read : std::uint8_t { byte, le16, be16 };
    enum class Map : std::uint8_t { plain, fullLuma, fullChroma };
    struct Component {
        const std::uint8_t* base = nullptr;  // plane start plus the component's byte offset
        std::ptrdiff_t linesize = 0;
        int step = 1;                        // bytes between horizontally adjacent samples
        int shiftX = 0, shiftY = 0;          // subsampling (log2)
        int lastRow = 0, lastCol = 0;        // last valid sample position of the plane
        Read read = Read::byte;
        int shift = 0;                       // bit position inside the 16-bit word
        int depth = 8;
        unsigned mask = 0xFF;
    };

    static unsigned readRaw(const Component& c, int row, int col) {
        int r = row >> c.shiftY;
        int k = col >> c.shiftX;
        if (r > c.lastRow) r = c.lastRow;
        if (k > c.lastCol) k = c.lastCol;
        const std::uint8_t* p = c.base + c.linesize * r + static_cast<std::ptrdiff_t>(c.step) * k;
        switch (c.read) {
            case Read::byte: return *p;
            case Read::le16: return ((unsigned(p[0]) | (unsigned(p[1]) << 8)) >> c.shift) & c.mask;
            case Read::be16: return (((unsigned(p[0]) << 8) | unsigned(p[1])) >> c.shift) & c.mask;
        }
        return 0;
    }

    static std::uint8_t reduce(const Component& c, unsigned v, Map map) {
        const unsigned maxValue = c.mask;
        switch (map) {
            case Map::plain:
                if (c.depth == 8) return static_cast<std::uint8_t>(v);
                if (c.depth > 8) {
                    unsigned out = (v + (1u << (c.depth - 9))) >> (c.depth - 8);
                    return static_cast<std::uint8_t>(out > 255 ? 255 : out);
                }
                return static_cast<std::uint8_t>((v * 255 + maxValue / 2) / maxValue);
            case Map::fullLuma:
                return static_cast<std::uint8_t>(16 + (v * 219 + maxValue / 2) / maxValue);
            case Map::fullChroma: {
                const int half = int(maxValue + 1) / 2;
                const int centred = int(v) - half;
                const int scaled = (centred * 224 + (centred >= 0 ? int(maxValue) / 2 : -int(maxValue) / 2)) /
                                   int(maxValue);
                const int out = 128 + scaled;
                return static_cast<std::uint8_t>(out < 0 ? 0 : (out > 255 ? 255 : out));
            }
        }
        return 0;
    }

    Kind kind_ = Kind::none;
    int width_ = 0, height_ = 0;
    bool hasChroma_ = false;
    Map lumaMap_ = Map::plain, chromaMap_ = Map::plain;
    Component comps_[3];
};

/// One decoded picture with its presentation time. Copies share the picture.
struct VideoFrame {
    std::shared_ptr<AVFrame> picture;
    /// What the decoder said of the picture's data: its decode-error flags
    /// (FF_DECODE_ERROR_*) and whether it marked the picture corrupt. Both clear for a
    /// picture that decoded cleanly.
    int decodeErrorFlags = 0;
    bool markedCorrupt = false;
    /// Presentation time in seconds; NaN when the stream gave none.
    double timeSeconds = 0;
    /// Display duration in seconds as the stream gives it (0 when unknown).
    double durationSeconds = 0;

    bool hasPicture() const { return picture && picture->data[0] && picture->width > 0 && picture->height > 0; }
    int width() const { return picture ? picture->width : 0; }
    int height() const { return picture ? picture->height : 0; }

    /// A sampler over this picture. Pictures in formats the sampler cannot read directly
    /// are converted once into a readable copy, which the returned sampler keeps alive
    /// through `keepAlive`.
    struct Sampling {
        PixelSampler sampler;
        std::shared_ptr<AVFrame> keepAlive;
    };
    Sampling sampler() const;
};

/// Thrown when reading or decoding stops before the end of the stream (a read error,
/// an unrecoverable decoder error, or a file that ends before its last frame), and, from
/// a decoder that reports damage, when the stream is damaged. `what()` is the reason.
class VideoDecodeError : public LumivaneError {
public:
    enum class Kind {
        stopped,       // no further picture could be had from this point
        damagedFrame,  // the picture about to be handed out came out of damaged data
    };
    explicit VideoDecodeError(const std::string& reason, Kind kind = Kind::stopped)
        : LumivaneError("Lumivane.VideoDecoder", 1, reason), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

class VideoDecoder {
public:
    /// Opens the file and the decoder of its first video track. Returns null when the
    /// file has no video track. Throws LumivaneError(errorDomain, errorCode, ...) when the
    /// file or the decoder cannot be opened (decoderErrorCode for the decoder, when not
    /// negative). threads: 0 uses all cores.
    static std::unique_ptr<VideoDecoder> open(const std::filesystem::path& path, int threads = 0,
                                              const std::string& errorDomain = "Lumivane.VideoDecoder",
                                              int errorCode = 2, int decoderErrorCode = -1);

    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// Coded picture size.
    int width() const;
    int height() const;
    /// Average frame rate of the track (0 when unknown).
    double frameRate() const;
    /// Track duration in seconds (0 when unknown).
    double durationSeconds() const;
    /// Clockwise rotation (0, 90, 180 or 270) that shows the picture upright, from the
    /// track's display matrix.
    int rotationDegrees() const;
    /// Number of samples the container's index lists for the track (0 when unknown).
    std::int64_t indexedSampleCount() const;
    const AVStream* stream() const;

    /// The next picture in presentation order. Returns false at the end of the stream (or
    /// of the range, see setRange). Throws VideoDecodeError when reading or decoding stops
    /// before the end.
    bool read(VideoFrame& frame);

    /// Moves to the key frame at or before `seconds` and resets the decoder; the next
    /// read() returns the first picture decoded from there (possibly earlier than
    /// `seconds`). Clears any range.
    void seek(double seconds);

    /// Restricts reading to [startSeconds, endSeconds): seeks before the start, then
    /// read() drops the pictures that end at or before the start and stops at the first
    /// picture that begins at or after the end. A picture that straddles a boundary is
    /// delivered. endSeconds may be infinity.
    void setRange(double startSeconds, double endSeconds);

    /// Makes a blocked read() give up: it returns false as soon as possible.
    void interrupt() { interrupted_.store(true, std::memory_order_relaxed); }

    /// From now on damage is an error rather than something the decoder hides: a packet
    /// or picture the decoder cannot decode stops reading (after the pictures decoded
    /// before it), a picture the decoder had to patch up (concealment, a missing
    /// reference, slices lost) or marked corrupt throws when it would be handed out, and
    /// a stream that yields fewer pictures than it had packets meant to be shown throws at
    /// its end. For a whole-stream read (no seek); call before the first read().
    void reportDamage() { reportDamage_ = true; }

private:
    VideoDecoder() = default;
    bool receive(VideoFrame& frame);
    void feed();
    /// Stops feeding: the decoder hands out what it holds, then read() throws `reason`.
    void stopAfterHeldPictures(const std::string& reason);
    void seekTo(double seconds);
    double frameDuration(const AVFrame* f) const;

    std::unique_ptr<ffmpeg::LogSink> log_ = std::make_unique<ffmpeg::LogSink>();  // outlives the contexts below
    ffmpeg::FormatContextPtr format_;
    ffmpeg::CodecContextPtr codec_;
    ffmpeg::PacketPtr packet_;
    AVStream* stream_ = nullptr;
    int streamIndex_ = -1;
    bool draining_ = false;
    bool finished_ = false;
    bool seeked_ = false;
    bool lastPacketCorrupt_ = false;
    std::int64_t packetsRead_ = 0;
    bool reportDamage_ = false;
    std::int64_t packetsToShow_ = 0;    // packets sent to the decoder that are meant to be shown
    std::int64_t picturesDecoded_ = 0;  // pictures the decoder gave back
    double lastTimeSeconds_ = std::numeric_limits<double>::quiet_NaN();  // of the last picture handed out
    double lastDurationSeconds_ = 0;
    double rangeStart_ = 0;
    double rangeEnd_ = 0;
    bool hasRange_ = false;
    std::string pendingError_;          // reported once the decoder has handed out what it holds
    std::deque<VideoFrame> queued_;     // pictures taken out ahead of their read()
    std::atomic<bool> interrupted_{false};
};

/// How a picture is resampled when its size changes (bench_frame_scanner prints what
/// each costs for a 1080p picture).
///  - smooth: a tent filter as wide as the reduction; the reference look, used for
///    frames shown to people.
///  - area: each output pixel the average of the source area it covers; as faithful as
///    smooth for analysis and about a third cheaper.
///  - twoTap: each output pixel interpolated between two neighbouring source pixels per
///    direction, so the cost follows the output size; detail finer than the output grid
///    aliases and, at reductions of 2x or more, the samples sit up to half an output
///    pixel left of the pixel centres. For analysis that compares frames with each other.
enum class RgbScaling : int { smooth, area, twoTap };

/// Converts a decoded picture into 8-bit RGB (BT.709 matrix, the picture's own range),
/// downscaled uniformly to maxWidth when it is wider, otherwise full size. Returns null
/// for a frame without picture or when the conversion fails. Safe to call from any thread.
ImageRef convertToRgb(const AVFrame* frame, int maxWidth, RgbScaling scaling = RgbScaling::smooth);

/// Same, scaled to exactly width x height (no upscale guard).
ImageRef convertToRgbSized(const AVFrame* frame, int width, int height, RgbScaling scaling = RgbScaling::smooth);

}  // namespace lumivane
