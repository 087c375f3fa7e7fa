#pragma once
// A fixed set of worker threads taking jobs in order from one queue. Pools are meant to
// be process-wide, made on first use; the destructor lets the queued jobs finish and
// joins the workers. When frame work ends, idle workers give back the free memory of
// their own heaps (see FrameMemory.h).

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "LumivaneKit/platform/memory/FrameMemory.h"

namespace lumivane {

class WorkerPool {
public:
    /// `name` (at most 15 bytes) names the worker threads for tools that list them.
    explicit WorkerPool(unsigned threads, const char* name = nullptr)
        : wakeup_([this] {
              { const std::lock_guard lock(mutex_); }
              wake_.notify_all();
          }) {
        for (unsigned i = 0; i < threads; ++i) {
            workers_.emplace_back([this] { run(); });
            if (name) pthread_setname_np(workers_.back().native_handle(), name);
        }
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        workers_.clear();  // joins
    }

    unsigned workerCount() const { return static_cast<unsigned>(workers_.size()); }

    /// Queues a job; jobs must not throw.
    void submit(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void run() {
        unsigned endingsSeen = frameWorkEndings();
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !jobs_.empty() || endingsSeen != frameWorkEndings(); });
                if (jobs_.empty()) {
                    if (stopping_) return;
                    endingsSeen = frameWorkEndings();
                    lock.unlock();
                    returnThisThreadsFreedMemory();
                    continue;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    IdleWorkerWakeup wakeup_;
    std::vector<std::jthread> workers_;  // last: joined before the queue goes away
};

}  // namespace lumivane
