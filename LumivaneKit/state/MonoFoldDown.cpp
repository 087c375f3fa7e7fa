/*
 * Averages the first two channels in place, gated by two relaxed flags. prepareMonoFoldDown sets
 * the format flag and processMonoFoldDown reads each flag at most once per call, so a change never
 * takes effect halfway through a buffer.
 */
#include "LumivaneKit/state/MonoFoldDown.h"

#include <cstring>

namespace lumivane {

void prepareMonoFoldDown(MonoFoldDownState& state, int bitsPerChannel, bool isFloat) {
    state.isFloat32.store(bitsPerChannel == 32 && isFloat, std::memory_order_relaxed);
}

void processMonoFoldDown(const MonoFoldDownState& state, AudioBufferListView list, std::ptrdiff_t frames) {
    if (!state.isMono.load(std::memory_order_relaxed)) return;
    if (!state.isFloat32.load(std::memory_order_relaxed)) return;
    if (frames <= 0 || !list.buffers) return;
    const auto n = static_cast<std::size_t>(frames);
    if (list.count >= 2 && list.buffers[0].data && list.buffers[1].data) {
        auto* left = static_cast<float*>(list.buffers[0].data);
        auto* right = static_cast<float*>(list.buffers[1].data);
        // The sum needs the original right samples, so right is overwritten only after left is
        // finished: 1.0 and 0.5 add to 1.5, and both end at 0.75.
        for (std::size_t i = 0; i < n; ++i) left[i] += right[i];
        for (std::size_t i = 0; i < n; ++i) left[i] *= 0.5f;
        std::memcpy(right, left, n * sizeof(float));
        return;
    }
    if (list.count == 1 && list.buffers[0].channels == 2 && list.buffers[0].data) {
        auto* samples = static_cast<float*>(list.buffers[0].data);
        for (std::size_t i = 0; i < n; ++i) {
            const float m = (samples[2 * i] + samples[2 * i + 1]) * 0.5f;
            samples[2 * i] = m;
            samples[2 * i + 1] = m;
        }
    }
}

}  // namespace lumivane
