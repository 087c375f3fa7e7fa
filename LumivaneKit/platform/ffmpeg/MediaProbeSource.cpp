#include "LumivaneKit/platform/ffmpeg/MediaProbeSource.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "LumivaneKit/platform/ffmpeg/FFmpegCommon.h"

namespace lumivane::platform {
namespace {

// The transform of a track: FFmpeg keeps the QuickTime/ISO track matrix (already combined
// with the movie matrix) as display-matrix side data in the same row layout
// {a, b, u, c, d, v, tx, ty, w}, with a, b, c, d in 16.16 fixed point. No side data means
// the identity.
std::array<double, 4> displayTransform(const AVStream* stream) {
    std::size_t size = 0;
    const auto* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(std::int32_t)) return {1, 0, 0, 1};
    std::int32_t m[9];
    std::memcpy(m, data, sizeof m);
    return {m[0] / 65536.0, m[1] / 65536.0, m[3] / 65536.0, m[4] / 65536.0};
}

ProbedVideoTrack videoTrack(AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    ProbedVideoTrack track;
    // Natural size: the coded picture size stretched by the sample aspect ratio. The mov
    // demuxer derives that ratio from the track header's size (or a pasp atom), so this is
    // the track header's width and height as a movie player presents them.
    track.naturalWidth = par->width;
    track.naturalHeight = par->height;
    const AVRational sar = stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio : par->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) track.naturalWidth = par->width * av_q2d(sar);
    track.transform = displayTransform(stream);

    // Nominal rate: samples per second over the track's media duration, which is what the
    // mov demuxer stores as the average frame rate.
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
        track.nominalFrameRate = static_cast<float>(av_q2d(stream->avg_frame_rate));
    }

    // Sample timing: the demuxer's index holds every sample of the track with its decoding
    // time straight from the time-to-sample table, so the smallest step between
    // consecutive entries is the shortest sample duration. Byte sizes of the same entries
    // give the track's data size for the rate estimate.
    const int count = avformat_index_get_entries_count(stream);
    std::int64_t minStep = std::numeric_limits<std::int64_t>::max();
    double totalBytes = 0;
    const AVIndexEntry* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (!entry) continue;
        totalBytes += entry->size;
        if (previous && entry->timestamp > previous->timestamp) {
            minStep = std::min(minStep, entry->timestamp - previous->timestamp);
        }
        previous = entry;
    }
    if (minStep != std::numeric_limits<std::int64_t>::max()) {
        track.minFrameDurationSeconds = static_cast<double>(minStep) * av_q2d(stream->time_base);
    }

    // Estimated data rate: the track's sample bytes over its duration; FFmpeg's own figure
    // when the index is empty.
    const double seconds =
        stream->duration != AV_NOPTS_VALUE ? static_cast<double>(stream->duration) * av_q2d(stream->time_base) : 0;
    if (count > 0 && seconds > 0) {
        track.estimatedDataRate = static_cast<float>(totalBytes * 8 / seconds);
    } else if (par->bit_rate > 0) {
        track.estimatedDataRate = static_cast<float>(par->bit_rate);
    }

    // The sample entry's code: the mov demuxer keeps the stsd entry type as the codec tag,
    // first character in the lowest byte.
    if (par->codec_tag != 0) {
        const std::uint32_t t = par->codec_tag;
        track.mediaSubType = (t & 0xFFu) << 24 | ((t >> 8) & 0xFFu) << 16 | ((t >> 16) & 0xFFu) << 8 | (t >> 24);
    }
    return track;
}

ProbedAudioTrack audioTrack(const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    ProbedAudioTrack track;
    track.described = par->codec_id != AV_CODEC_ID_NONE && par->sample_rate > 0 && par->ch_layout.nb_channels > 0;
    if (track.described) {
        track.sampleRate = par->sample_rate;
        track.channels = par->ch_layout.nb_channels;
    }
    return track;
}

}  // namespace

ProbedMovie probeMovie(const std::filesystem::path& path) {
    ffmpeg::FormatContextPtr input = ffmpeg::openInput(path);
    ProbedMovie movie;
    movie.isQuickTimeFamily = std::strstr(input->iformat->name, "mov") != nullptr;
    // The movie header's duration (mvhd for QuickTime/MPEG-4), in AV_TIME_BASE units.
    movie.durationSeconds = input->duration != AV_NOPTS_VALUE
                                ? static_cast<double>(input->duration) / AV_TIME_BASE
                                : std::numeric_limits<double>::quiet_NaN();
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        switch (stream->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                // Cover art is exposed as a one-picture video stream; it is not a track.
                if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) movie.videoTracks.push_back(videoTrack(stream));
                break;
            case AVMEDIA_TYPE_AUDIO: movie.audioTracks.push_back(audioTrack(stream)); break;
            default: break;
        }
    }
    return movie;
}

}  // namespace lumivane::platform
