/*
 * Forwards player calls straight to the engine and brings the engine's events back as signals. The
 * sink queues each event in the mailbox, the notifier drains the queue in the event loop, and
 * deliver() checks ticks, ends and item reports before emitting. Those checks rest on item_ and
 * lastSeek_, which hold the ids returned by the latest open() and seek().
 */
#include "LumivaneKit/state/AuditionPlayer.h"

#include <QPointer>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace lumivane {

/// Events posted from any thread, taken out on the GUI thread. The eventfd is written
/// when the queue turns non-empty and read before the queue is emptied, so a wake-up is
/// never lost.
class AuditionPlayer::Mailbox {
public:
    explicit Mailbox(AuditionPlayer* owner) : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("AuditionPlayer: cannot create an eventfd");
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, owner, [this, owner] {
            std::uint64_t value = 0;
            // One read resets the counter to zero however many writes came before; a read
            // interrupted by a signal is retried.
            while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
            }
            std::deque<AuditionEngineEvent> events;
            {
                std::lock_guard lock(mutex_);
                // Taking the whole batch frees the lock before handlers run, so a handler whose
                // engine call posts at once does not deadlock.
                events.swap(queue_);
            }
            // The owner may be torn down by a handler (a callback that deletes the
            // controller): stop at once when the notifier is gone.
            QPointer<QSocketNotifier> alive(notifier_.get());
            for (const auto& e : events) {
                if (!alive) return;
                owner->deliver(e);
            }
        });
    }
    ~Mailbox() {
        // The notifier must stop watching before the descriptor is closed, since its number can
        // then be reused.
        notifier_.reset();
        ::close(fd_);
    }

    void post(const AuditionEngineEvent& event) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            // With three posts before a drain, the first finds the queue empty and writes; the
            // other two just append, and one wake-up delivers all three.
            wake = queue_.empty();
            queue_.push_back(event);
        }
        if (wake) {
            const std::uint64_t one = 1;
            while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
            }
        }
    }

private:
    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex mutex_;
    std::deque<AuditionEngineEvent> queue_;
};

AuditionPlayer::AuditionPlayer(std::unique_ptr<AuditionEngine> engine, QObject* parent)
    : QObject(parent), mailbox_(std::make_unique<Mailbox>(this)) {
    engine_ = engine ? std::move(engine) : makeAuditionEngine();
    Mailbox* mailbox = mailbox_.get();
    engine_->setEventSink([mailbox](const AuditionEngineEvent& e) { mailbox->post(e); });
}

AuditionPlayer::~AuditionPlayer() {
    // The engine stops its threads first, so nothing posts into a mailbox that is gone.
    engine_.reset();
    mailbox_.reset();
}

void AuditionPlayer::deliver(const AuditionEngineEvent& e) {
    using Kind = AuditionEngineEvent::Kind;
    switch (e.kind) {
        // Passed on without an item check, so receivers match completions by seek id.
        case Kind::seekCompleted:
            emit seekCompleted(e.seek, e.finished);
            return;
        case Kind::frameChanged:
            if (e.item == item_) emit frameChanged();
            return;
        case Kind::itemReady:
            if (e.item == item_) emit itemReady(e.item, e.info);
            return;
        case Kind::itemFailed:
            if (e.item == item_) emit itemFailed(e.item);
            return;
        case Kind::tick:
        case Kind::endOfItem:
            // Once seek() has returned 7, a tick stamped 6 is dropped and one stamped 7 passes.
            if (e.item != item_ || e.seekSerial < lastSeek_) return;
            if (e.kind == Kind::tick) emit ticked(e.seconds);
            else emit reachedEnd(e.seconds);
            return;
    }
}

std::uint64_t AuditionPlayer::open(const std::filesystem::path& path) {
    // An event sent before open() returns still matches, because delivery waits for the event loop
    // and item_ is set by then.
    item_ = engine_->open(path);
    return item_;
}

void AuditionPlayer::close() {
    engine_->close();
    item_ = 0;
}

std::uint64_t AuditionPlayer::seek(double seconds) {
    lastSeek_ = engine_->seek(seconds);
    return lastSeek_;
}

void AuditionPlayer::setRate(float rate) { engine_->setRate(rate); }
float AuditionPlayer::rate() const { return engine_->rate(); }
double AuditionPlayer::currentTime() const { return engine_->currentTime(); }

double AuditionPlayer::itemDuration() const {
    const double d = engine_->itemDuration();
    // NaN fails isfinite, so an unknown length reads as 0 and callers can test for a positive
    // value.
    return std::isfinite(d) && d > 0 ? d : 0.0;
}

void AuditionPlayer::setMonoFoldDown(bool on) { engine_->setMonoFoldDown(on); }
ImageRef AuditionPlayer::currentFrame() const { return engine_->currentFrame(); }

void AuditionPlayer::setSurfaceSize(QSize size) {
    // A default QSize is -1 x -1, so a first size of 0 x 0 still reaches the engine.
    if (size == surfaceSize_) return;
    surfaceSize_ = size;
    engine_->setSurfaceSize(size.width(), size.height());
}

}  // namespace lumivane
