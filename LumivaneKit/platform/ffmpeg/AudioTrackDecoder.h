#pragma once
// Decodes one audio track of a movie, with sample-accurate seeks, as interleaved 32-bit
// float frames at a chosen rate, keeping the track's own channels (no down-mix).
//
// Output timeline: output frame i is the sound at media time i / outputRate(), on the
// same time axis as the video decoder's picture times. After seek(s) the first frame
// read() hands out is frame round(s × outputRate()): earlier decoded samples are dropped,
// and a track that starts later is preceded by silence. Integer and planar sources are
// converted to float here.
//
// Not thread-safe: one thread at a time. Each decoder opens the file on its own, so the
// tracks of one movie seek independently.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivane::ffmpeg {

class AudioTrackDecoder {
public:
    /// Error domain: code 1 the file or the track cannot be opened, code 2 the decoder
    /// or converter cannot be set up, code 3 reading, seeking or decoding failed.
    static constexpr const char* kErrorDomain = "Lumivane.AudioTrackDecoder";

    /// Number of audio tracks of an open-able file (0 when it has none). Throws
    /// LumivaneError (code 1) when the file cannot be opened.
    static int countTracks(const std::filesystem::path& path);

    /// Opens audio track `track` (0 = the first audio track) of a local file, positioned
    /// at 0. Throws LumivaneError when the file, the track or its decoder cannot be opened.
    AudioTrackDecoder(const std::filesystem::path& path, int track, int outputRate);
    ~AudioTrackDecoder();
    AudioTrackDecoder(const AudioTrackDecoder&) = delete;
    AudioTrackDecoder& operator=(const AudioTrackDecoder&) = delete;

    int channels() const;
    /// FFmpeg's channel id (enum AVChannel) of each output channel, in order; channels of
    /// an unstated layout are taken from the default layout for their count.
    const std::vector<int>& channelIds() const;
    int outputRate() const;
    /// The track's length in seconds (0 when unknown).
    double durationSeconds() const;

    /// Moves to `seconds` (negative counts as 0) and makes `outputRate` the rate of what
    /// follows. Throws LumivaneError (code 3) when the file cannot be read there.
    void seek(double seconds, int outputRate);
    void seek(double seconds) { seek(seconds, outputRate()); }

    /// Appends the next frames (about one decoded packet's worth, at most `maxFrames`)
    /// to `out` and returns how many; 0 at the end of the track. Throws LumivaneError
    /// (code 3) when reading or decoding fails.
    std::size_t read(std::vector<float>& out, std::size_t maxFrames);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumivane::ffmpeg
