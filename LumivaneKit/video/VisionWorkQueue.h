#pragma once
// The work queues of the vision stage: a labelled queue runs submitted jobs either
// one after another on one thread (serial) or each on a thread of its own, reusing
// idle threads (concurrent). Queues are process-wide, made on first use and never
// released; their threads wait for work for the life of the process.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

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

private:
    void workerLoop();

    std::string label_;
    Kind kind_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    int threads_ = 0;
    int idle_ = 0;
};

}  // namespace lumivane
