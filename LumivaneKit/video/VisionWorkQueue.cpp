#include "LumivaneKit/video/VisionWorkQueue.h"

#include <pthread.h>

#include <thread>

namespace lumivane {

VisionWorkQueue::VisionWorkQueue(std::string label, Kind kind)
    : label_(std::move(label)), kind_(kind), wakeup_([this] {
          { const std::lock_guard lock(mutex_); }
          wake_.notify_all();
      }) {}

void VisionWorkQueue::async(std::function<void()> job) {
    bool spawn = false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // A serial queue has exactly one thread; a concurrent one adds a thread
        // whenever every existing thread is busy.
        if (kind_ == Kind::serial ? threads_ == 0 : idle_ < static_cast<int>(jobs_.size())) {
            ++threads_;
            spawn = true;
        }
    }
    if (spawn) {
        std::thread worker([this] { workerLoop(); });
        // Thread names are limited to 15 bytes; keep the area at the end of the label.
        std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
        pthread_setname_np(worker.native_handle(), name.c_str());
        worker.detach();
    } else {
        wake_.notify_one();
    }
}

void VisionWorkQueue::workerLoop() {
    std::unique_lock lock(mutex_);
    unsigned endingsSeen = frameWorkEndings();
    for (;;) {
        ++idle_;
        wake_.wait(lock, [&] { return !jobs_.empty() || endingsSeen != frameWorkEndings(); });
        --idle_;
        if (jobs_.empty()) {
            endingsSeen = frameWorkEndings();
            lock.unlock();
            returnThisThreadsFreedMemory();
            lock.lock();
            continue;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace lumivane
