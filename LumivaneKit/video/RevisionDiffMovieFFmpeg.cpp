// The revision diff's view of a real movie file: metadata from the container and
// pictures from the shared video decoder, reduced to the 32 x 32 luma grid.

#include <algorithm>
#include <cmath>
#include <thread>
#include <limits>

#include "LumivaneKit/model/Errors.h"
#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"
#include "LumivaneKit/platform/ffmpeg/VideoDecoder.h"
#include "LumivaneKit/video/RevisionDiffPipeline.h"

namespace lumivane {

namespace {

/// Decoder threads per side: four decoders may run at once (two chunks of two sides).
int decoderThreads() {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. The clamp
    // then keeps the halved value between 1 and 8: 1 core gives 1 thread, 12 give 6 and 32 give 8.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp(cores / 2, 1u, 8u));
}

// Owns one decoder and turns each of its frames into a DiffDecodedPicture. A frame without usable
// pixels still returns true, because false is kept for the end of the stream.
class FFmpegDiffReader : public DiffFrameReader {
public:
    explicit FFmpegDiffReader(std::unique_ptr<VideoDecoder> decoder) : decoder_(std::move(decoder)) {}

    bool next(DiffDecodedPicture& picture) override {
        VideoFrame frame;
        if (!decoder_->read(frame)) return false;
        picture.presentationSeconds.reset();
        // A time that is not finite is left absent, so decodeDiffStream works one out from its
        // sample count instead.
        if (std::isfinite(frame.timeSeconds)) picture.presentationSeconds = frame.timeSeconds;
        picture.hasImage = frame.hasPicture();
        // The caller passes the same picture object on every call, so the kind and grid of the
        // previous frame have to be cleared before any early return.
        picture.gridKind = DiffLumaGrid::none;
        picture.grid.fill(0);
        if (!picture.hasImage) return true;

        const VideoFrame::Sampling sampling = frame.sampler();
        const PixelSampler& sampler = sampling.sampler;
        const int width = sampler.width();
        const int height = sampler.height();
        // The kind is still none here, so this frame counts as a picture and ends up as a black
        // thumbnail that keeps its place in the pairing.
        if (!sampler.valid() || width <= 0 || height <= 0) return true;
        int rows[kDiffGridSize];
        int cols[kDiffGridSize];
        for (int k = 0; k < kDiffGridSize; ++k) {
            // Positions are worked out once per frame rather than per cell. For a height of 1080,
            // grid row 0 reads pixel row 16, row 1 reads 49 and row 31 reads 1062.
            rows[k] = diffGridPosition(height, k);
            cols[k] = diffGridPosition(width, k);
        }
        if (sampler.kind() == PixelSampler::Kind::yuv) {
            // The samples are stored unstretched; makeCompactLumaFrame brings them to full range
            // later.
            picture.gridKind = DiffLumaGrid::videoRange;
            for (int i = 0; i < kDiffGridSize; ++i)
                for (int j = 0; j < kDiffGridSize; ++j)
                    picture.grid[static_cast<std::size_t>(i * kDiffGridSize + j)] = sampler.luma(rows[i], cols[j]);
        } else {
            // Packed RGB pictures: luma weighted as 18 B + 183 G + 54 R over 256.
            picture.gridKind = DiffLumaGrid::fullRange;
            for (int i = 0; i < kDiffGridSize; ++i)
                for (int j = 0; j < kDiffGridSize; ++j) {
                    const Rgb8 p = sampler.rgb(rows[i], cols[j]);
                    // The weights add up to 255, not 256, so pure white gives 255 * 255 / 256 =
                    // 254 and the result always fits a byte.
                    picture.grid[static_cast<std::size_t>(i * kDiffGridSize + j)] =
                        static_cast<std::uint8_t>((18 * p.b + 183 * p.g + 54 * p.r) / 256);
                }
        }
        return true;
    }

private:
    std::unique_ptr<VideoDecoder> decoder_;
};

class FFmpegDiffMovie : public DiffMovie {
public:
    // Reads the metadata once and keeps only plain values. The container handle is local to the
    // constructor, which is why startReading opens the path again.
    explicit FFmpegDiffMovie(std::filesystem::path path) : path_(std::move(path)) {
        ffmpeg::FormatContextPtr format = ffmpeg::openInput(path_);
        for (unsigned k = 0; k < format->nb_streams; ++k) {
            const AVStream* stream = format->streams[k];
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            // Cover art is listed by FFmpeg as a video stream; without this test an audio file
            // with a cover would count as having a video track.
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
            hasVideo_ = true;
            AVRational rate = stream->avg_frame_rate;
            // The average rate is preferred and r_frame_rate is the fallback. If neither is
            // positive the rate stays 0, which decodeDiffStream replaces with 1 when it is passed
            // on as fps.
            if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
            frameRate_ = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0;
            break;
        }
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            // The container duration counts in AV_TIME_BASE units, which are microseconds:
            // 12500000 becomes 12.5 seconds.
            duration_ = static_cast<double>(format->duration) / AV_TIME_BASE;
        } else {
            // With no container duration, the longest stream of any type decides, audio included.
            // If no stream has one either, the duration stays 0.
            for (unsigned k = 0; k < format->nb_streams; ++k) {
                const AVStream* stream = format->streams[k];
                if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
                    duration_ = std::max(duration_, ffmpeg::toSeconds(stream->duration, stream->time_base));
                }
            }
        }
    }

    double durationSeconds() override { return duration_; }
    bool hasVideoTrack() override { return hasVideo_; }
    double nominalFrameRate() override { return frameRate_; }

    std::unique_ptr<DiffFrameReader> startReading(const std::optional<RevisionDiffTimeRange>& range) override {
        // A file the reader cannot start on keeps its own reason (code 4); a track it can
        // read but not decode is the reader refusing its output (code 3).
        std::unique_ptr<VideoDecoder> decoder;
        try {
            decoder = VideoDecoder::open(path_, decoderThreads(), kRevisionDiffErrorDomain, 4, 3);
        } catch (const LumivaneError& error) {
            // Only the message of code 3 is replaced. Every other error passes through unchanged
            // with its own domain, code and text.
            if (error.domain() == kRevisionDiffErrorDomain && error.code() == 3) {
                throw LumivaneError(kRevisionDiffErrorDomain, 3, "Unable to attach NV12 VideoToolbox track output.");
            }
            throw;
        }
        // A null decoder is reported with the same code 2 that compareChunkParallel uses for a
        // movie without a video track.
        if (!decoder) throw LumivaneError(kRevisionDiffErrorDomain, 2, "Missing video track.");
        if (range) decoder->setRange(range->startSeconds(), range->endSeconds());
        return std::make_unique<FFmpegDiffReader>(std::move(decoder));
    }

private:
    std::filesystem::path path_;
    bool hasVideo_ = false;
    double frameRate_ = 0;
    double duration_ = 0;
};

}  // namespace

DiffMovieOpener ffmpegDiffMovieOpener() {
    // Each call builds a separate movie object, so chunks that run at the same time share no
    // reader state through it.
    return [](const std::filesystem::path& path) -> std::unique_ptr<DiffMovie> {
        return std::make_unique<FFmpegDiffMovie>(path);
    };
}

}  // namespace lumivane
