#pragma once
// Reads all audio of a movie as one stream of interleaved 32-bit float frames at a
// chosen rate and channel count (1 or 2).
//
// Mixing: every audio track is decoded and resampled with swresample to the output
// rate. Each track is folded to the output channels with the standard ITU-R BS.775
// down-mix: left = L + 0.7071 C + 0.7071 Ls, right = R + 0.7071 C + 0.7071 Rs, LFE
// dropped; a mono track feeds both outputs at 0.7071 and a stereo track folds to mono
// as 0.7071 (L + R), so a centred sound keeps its loudness either way. No normalisation
// is applied (the output is float and may exceed full scale). The tracks are then
// summed sample by sample on the movie timeline: a track that starts later is preceded
// by silence and a track that ends earlier is followed by silence. A channel layout
// the file does not state is taken as the default layout for its channel count.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivane::ffmpeg {

class AudioReader {
public:
    /// Error domain of the reader: code 1 the file or its audio cannot be opened, code 2
    /// a track's decoder or resampler cannot be set up, code 3 reading or decoding
    /// failed part-way.
    static constexpr const char* kErrorDomain = "Lumivane.AudioReader";

    /// Opens the file (local files only) and sets up a decoder per audio track.
    /// Throws LumivaneError when the file cannot be opened or a track cannot be decoded.
    AudioReader(const std::filesystem::path& path, int sampleRate, int channels);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    /// Number of audio tracks found (0: read() yields nothing).
    int trackCount() const;
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

    /// Replaces `frames` with the next interleaved frames (channels() floats each) and
    /// returns true, or returns false at the end of the audio. Throws LumivaneError with
    /// code 3 when the file cannot be read or decoded to its end: a partial read is
    /// never passed off as the complete audio.
    bool read(std::vector<float>& frames);

private:
    struct State;
    std::unique_ptr<State> state_;
    int sampleRate_;
    int channels_;
};

}  // namespace lumivane::ffmpeg
