#pragma once
// Hands work from any thread to the GUI thread. A worker posts a function; the GUI
// thread runs it from its event loop, in posting order.
//
// The hand-over is our own (a mutex-guarded queue and an eventfd watched by a socket
// notifier), not a queued Qt call: Qt's event queue synchronises through primitives the
// thread sanitizer cannot see, ours through ones it can. Once the inbox is gone, posts
// are dropped (their functions destroyed on the posting thread).

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace lumivane {

class MainThreadInbox : public QObject {
    Q_OBJECT
public:
    /// Create on the GUI thread.
    explicit MainThreadInbox(QObject* parent = nullptr);
    ~MainThreadInbox() override;

    /// Posts from any thread through a handle that stays valid after the inbox is gone.
    class Poster {
    public:
        void post(std::function<void()> job) const;

    private:
        friend class MainThreadInbox;
        struct Shared;
        std::shared_ptr<Shared> shared_;
    };

    Poster poster() const { return poster_; }
    void post(std::function<void()> job) const { poster_.post(std::move(job)); }

    /// Runs what was posted so far (the event loop does this by itself).
    void drain();

private:
    Poster poster_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lumivane
