/*
 * Queues functions under a mutex and wakes the GUI thread through an eventfd counter, whose
 * notifier calls the drain. The queue, the open flag and the descriptor live in one block shared
 * by the inbox and its poster handles, so a handle can outlive the inbox. Destroying the inbox
 * closes the queue but not the descriptor.
 */
#include "LumivaneKit/automation/MainThreadInbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumivane {

struct MainThreadInbox::Poster::Shared {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool open = true;
    int wakeFD = -1;

    // Runs when the last holder lets go, so a poster that has already left the lock still writes
    // to a valid descriptor.
    ~Shared() {
        if (wakeFD >= 0) ::close(wakeFD);
    }
};

void MainThreadInbox::Poster::post(std::function<void()> job) const {
    if (!shared_) return;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->open) return;  // `job` is destroyed here, on the posting thread
        shared_->jobs.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    // Retried only when a signal interrupts it. Each write adds one to the counter, so three posts
    // before a drain leave 3, and a single read clears them.
    while (::write(shared_->wakeFD, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

MainThreadInbox::MainThreadInbox(QObject* parent) : QObject(parent) {
    poster_.shared_ = std::make_shared<Poster::Shared>();
    poster_.shared_->wakeFD = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (poster_.shared_->wakeFD < 0) {
        throw std::runtime_error("Could not create the GUI thread's wake-up descriptor (errno " +
                                 std::to_string(errno) + ").");
    }
    notifier_ = new QSocketNotifier(poster_.shared_->wakeFD, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MainThreadInbox::drain);
}

MainThreadInbox::~MainThreadInbox() {
    // Declared outside the locked block so the functions die after the mutex is released; a
    // captured object whose destructor posts would otherwise lock it twice.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(poster_.shared_->mutex);
        poster_.shared_->open = false;
        dropped.swap(poster_.shared_->jobs);
    }
}

void MainThreadInbox::drain() {
    std::uint64_t count = 0;
    // The counter is cleared before the queue is taken. In the reverse order, a job posted between
    // the two steps would lose its wake-up and sit in the queue until the next post.
    while (::read(poster_.shared_->wakeFD, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard lock(poster_.shared_->mutex);
        jobs.swap(poster_.shared_->jobs);
    }
    // A job may post again or start a nested event loop (a modal dialog); each runs once.
    while (!jobs.empty()) {
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
}

}  // namespace lumivane
