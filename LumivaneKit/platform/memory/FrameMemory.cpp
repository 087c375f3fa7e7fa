#include "LumivaneKit/platform/memory/FrameMemory.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumivane {

namespace {

#if defined(__GLIBC__)
constexpr int kKeptTrimThreshold = 512 * 1024 * 1024;
#endif

}  // namespace

void keepFreedFrameMemory() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // The largest buffer the heap itself hands out (glibc accepts up to 32 MiB);
        // larger ones are mapped and unmapped on their own. Free memory at the top of a
        // heap is handed back only beyond 512 MiB.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, kKeptTrimThreshold);
    });
#endif
}

void returnFreedFrameMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

struct FrameWorkState {
    std::mutex mutex;
    int scopesOpen = 0;
    std::atomic<unsigned> endings{0};
    std::atomic<bool> inProgress{false};
    std::uint64_t nextWakeupId = 0;
    std::map<std::uint64_t, std::function<void()>> wakeups;
};

FrameWorkState& frameWork() {
    // Never released: pools made before it may still unregister while the process ends.
    static auto* state = new FrameWorkState;
    return *state;
}

}  // namespace

FrameWorkScope::FrameWorkScope() {
    FrameWorkState& state = frameWork();
    const std::lock_guard lock(state.mutex);
    if (state.scopesOpen++ > 0) return;
    state.inProgress = true;
    keepFreedFrameMemory();
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kKeptTrimThreshold);
#endif
}

FrameWorkScope::~FrameWorkScope() {
    FrameWorkState& state = frameWork();
    const std::lock_guard lock(state.mutex);
    if (--state.scopesOpen > 0) return;
    state.inProgress = false;
#if defined(__GLIBC__)
    // The C library's own setting: a heap hands back free memory at its top beyond 128 KiB.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
    returnFreedFrameMemory();
    ++state.endings;
    for (const auto& [id, wake] : state.wakeups) wake();
}

unsigned frameWorkEndings() { return frameWork().endings.load(); }

void returnThisThreadsFreedMemory() {
#if defined(__GLIBC__)
    if (frameWork().inProgress) return;
    // The C library trims a worker thread's heap only when a large block is freed into it
    // (and its top exceeds the trim threshold): one such block, freed at once, does it.
    void* volatile block = std::malloc(256 * 1024);
    std::free(block);
#endif
}

IdleWorkerWakeup::IdleWorkerWakeup(std::function<void()> wake) {
    FrameWorkState& state = frameWork();
    const std::lock_guard lock(state.mutex);
    id_ = state.nextWakeupId++;
    state.wakeups.emplace(id_, std::move(wake));
}

IdleWorkerWakeup::~IdleWorkerWakeup() {
    FrameWorkState& state = frameWork();
    const std::lock_guard lock(state.mutex);
    state.wakeups.erase(id_);
}

}  // namespace lumivane
