#pragma once
// The work queues of the vision stage: a labelled queue runs submitted jobs either
// one after another on one thread (serial) or each on a thread of its own, reusing
// idle threads (concurrent). Queues are process-wide, made on first use and never
// released; their threads wait for work for the life of the process, and give back the
// free memory of their own heaps when frame work ends (see FrameMemory.h).

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <type_traits>

#include "LumivaneKit/platform/memory/FrameMemory.h"

namespace lumivane {

class VisionWorkQueue {
public:
    enum class Kind { serial, concurrent };

    VisionWorkQueue(std::string label, Kind kind);
    VisionWorkQueue(const VisionWorkQueue&) = delete;
    VisionWorkQueue& operator=(const VisionWorkQueue&) = delete;

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }

    /// Runs the job on the queue. Jobs must not throw (exceptions are for the caller
    /// to catch inside the job and hand back).
    void async(std::function<void()> job);

    /// Runs `work` on the queue and waits for it: returns its result, or rethrows what
    /// it threw on the calling thread.
    template <class Work>
    std::invoke_result_t<Work&> sync(Work work) {
        std::promise<std::invoke_result_t<Work&>> answer;
        auto result = answer.get_future();
        async([&] {
            try {
                answer.set_value(work());
            } catch (...) {
                answer.set_exception(std::current_exception());
            }
        });
        return result.get();
    }

private:
    void workerLoop();

    std::string label_;
    Kind kind_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    int threads_ = 0;
    int idle_ = 0;
    IdleWorkerWakeup wakeup_;
};

}  // namespace lumivane
