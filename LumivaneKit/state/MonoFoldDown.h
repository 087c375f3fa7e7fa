#pragma once
// The mono fold-down stage of the audition player's audio output: (L + R) / 2 on both
// channels of the first audio track, so that a phase-inverted stereo mix cancels as it
// would on a phone's single speaker.
//
// It runs in the audio pull path, on the output's real-time thread: no lock, no
// allocation, in place in the buffers it is given. The switch and the format flag are
// atomics shared with the GUI thread (isMono) and the thread that prepares the stream
// (isFloat32).

#include <atomic>
#include <cstddef>

namespace lumivane {

struct MonoFoldDownState {
    /// Fold-down wanted; written on the GUI thread.
    std::atomic<bool> isMono{false};
    /// The stream's samples are 32-bit float; written when a stream is prepared.
    std::atomic<bool> isFloat32{true};
};

/// One buffer of a buffer list: `channels` interleaved channels (1 for a planar buffer).
struct AudioBufferView {
    int channels = 0;
    void* data = nullptr;
};

/// The buffers of one pull: one per channel (planar) or a single interleaved one.
struct AudioBufferListView {
    AudioBufferView* buffers = nullptr;
    int count = 0;
};

/// Notes the format of the stream about to be processed (32 bits per sample, float).
void prepareMonoFoldDown(MonoFoldDownState& state, int bitsPerChannel, bool isFloat);

/// Folds `frames` frames in place when the switch is on and the samples are float32:
///  - two or more buffers whose first two have data (planar): left = (left + right) / 2,
///    copied over right; further buffers stay as they are;
///  - exactly one buffer of two interleaved channels: each frame's two samples become
///    their average;
///  - anything else passes unchanged.
void processMonoFoldDown(const MonoFoldDownState& state, AudioBufferListView buffers, std::ptrdiff_t frames);

}  // namespace lumivane
