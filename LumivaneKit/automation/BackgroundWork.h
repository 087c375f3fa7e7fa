#pragma once
// The worker threads of the view model and of the watch-folder service. Each piece of
// work runs on a thread of its own and watches the stop token it was started with;
// shutdown() asks every one to stop and joins them all. Work that must not be interrupted
// (a container rewrite) simply ignores its token, so it is waited for, never abandoned.
//
// Called from the GUI thread only.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

namespace lumivane {

class BackgroundWork {
public:
    BackgroundWork() = default;
    ~BackgroundWork() { shutdown(); }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    /// Runs `work` with `stop`'s token on a new thread. After shutdown() nothing starts.
    void start(std::stop_source stop, std::function<void(std::stop_token)> work) {
        reapFinished();
        if (shutDown_) return;
        auto job = std::make_unique<Job>();
        job->stop = stop;
        Job* raw = job.get();
        job->thread = std::thread([raw, token = stop.get_token(), work = std::move(work)]() mutable {
            work(token);
            work = nullptr;  // its captures go while the job still counts as running
            raw->finished.store(true, std::memory_order_release);
        });
        jobs_.push_back(std::move(job));
    }

    /// Asks every piece of work to stop without waiting for it; shutdown() waits.
    void requestStop() {
        for (auto& job : jobs_) job->stop.request_stop();
    }

    /// Asks every piece of work to stop and waits for all of them. Idempotent.
    void shutdown() {
        shutDown_ = true;
        requestStop();
        for (auto& job : jobs_) {
            if (job->thread.joinable()) job->thread.join();
        }
        jobs_.clear();
    }

    /// Threads still running (finished ones are joined first).
    std::size_t runningCount() {
        reapFinished();
        return jobs_.size();
    }

private:
    struct Job {
        std::stop_source stop;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void reapFinished() {
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if ((*it)->finished.load(std::memory_order_acquire)) {
                (*it)->thread.join();
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::list<std::unique_ptr<Job>> jobs_;
    bool shutDown_ = false;
};

}  // namespace lumivane
