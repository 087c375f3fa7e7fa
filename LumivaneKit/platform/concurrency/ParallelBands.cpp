#include "LumivaneKit/platform/concurrency/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "LumivaneKit/platform/concurrency/WorkerPool.h"

namespace lumivane {

namespace {

WorkerPool& bandPool() {
    // Created once and kept for the life of the process.
    static auto* pool = new WorkerPool(std::max(1u, std::thread::hardware_concurrency()), kBandWorkerThreadName);
    return *pool;
}

// One call's bands: whoever runs takes the next band until none is left.
struct BandWork {
    const std::function<void(int, int)>* body = nullptr;
    int count = 0;
    int bands = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;

    void runBands() {
        for (;;) {
            const int band = next.fetch_add(1);
            if (band >= bands) return;
            const long long begin = static_cast<long long>(count) * band / bands;
            const long long end = static_cast<long long>(count) * (band + 1) / bands;
            (*body)(static_cast<int>(begin), static_cast<int>(end));
            std::lock_guard lock(mutex);
            if (++done == bands) finished.notify_all();
        }
    }
};

}  // namespace

unsigned bandWorkerCount() { return bandPool().workerCount(); }

void forEachBand(int count, int minBand, const std::function<void(int begin, int end)>& body) {
    if (count <= 0) return;
    const int bands = std::clamp(count / std::max(minBand, 1), 1, static_cast<int>(bandWorkerCount()));
    if (bands == 1) {
        body(0, count);
        return;
    }
    auto work = std::make_shared<BandWork>();
    work->body = &body;
    work->count = count;
    work->bands = bands;
    // Helpers that start after every band was taken return at once; they hold the
    // shared state, never the caller's stack.
    for (int i = 1; i < bands; ++i) bandPool().submit([work] { work->runBands(); });
    work->runBands();
    std::unique_lock lock(work->mutex);
    work->finished.wait(lock, [&] { return work->done == work->bands; });
}

}  // namespace lumivane
