#pragma once
// The hand-over between a revision-diff decoder and its consumer: a blocking ring
// buffer of fixed capacity with one producer and one consumer, and the shared
// cancel flag of one chunk.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <semaphore>
#include <vector>

namespace lumivane {

/// A boolean behind a mutex.
class AtomicBool {
public:
    bool value() const {
        std::lock_guard guard(lock);
        return _value;
    }
    void setValue(bool newValue) {
        std::lock_guard guard(lock);
        _value = newValue;
    }

private:
    mutable std::mutex lock;
    bool _value = false;
};

/// Blocking ring buffer between one producer thread and one consumer thread.
/// `send` blocks while the ring is full, `receiveBatch` while it is empty; `close`
/// wakes both. A closed channel refuses new items but still delivers what it holds;
/// once drained every receive returns an empty batch at once.
template <typename Item>
class BoundedFrameChannel {
public:
    explicit BoundedFrameChannel(std::ptrdiff_t capacity)
        : notEmpty(0), notFull(capacity), buffer(static_cast<std::size_t>(capacity)), capacity(capacity) {}

    BoundedFrameChannel(const BoundedFrameChannel&) = delete;
    BoundedFrameChannel& operator=(const BoundedFrameChannel&) = delete;

    /// Stores one item; false (item dropped, no blocking) when the channel is closed.
    bool send(Item item) {
        notFull.acquire();
        {
            std::lock_guard guard(lock);
            if (closed) {
                notFull.release();
                return false;
            }
            buffer[static_cast<std::size_t>(tail)] = std::move(item);
            tail = (tail + 1) % capacity;
            ++count;
        }
        notEmpty.release();
        return true;
    }

    /// Between 1 and `maxCount` items in sending order, or an empty batch once the
    /// channel is closed and drained.
    std::vector<Item> receiveBatch(std::ptrdiff_t maxCount) {
        std::vector<Item> items;
        for (;;) {
            notEmpty.acquire();
            std::lock_guard guard(lock);
            if (count == 0) {
                if (closed) {
                    // Leave the credit for every later call, which then returns at once.
                    notEmpty.release();
                    return items;
                }
                // A credit without an item cannot happen while open; wait again.
                continue;
            }
            items.reserve(static_cast<std::size_t>(std::min<std::ptrdiff_t>(maxCount, count)));
            takeOne(items);
            // Further items only with a credit taken without waiting, so the lock is
            // never held while blocking.
            while (static_cast<std::ptrdiff_t>(items.size()) < maxCount && count > 0) {
                if (!notEmpty.try_acquire()) break;
                takeOne(items);
            }
            return items;
        }
    }

    /// Marks the channel closed for good; may be called any number of times, from
    /// either side.
    void close() {
        {
            std::lock_guard guard(lock);
            closed = true;
        }
        notEmpty.release();
        notFull.release();
    }

private:
    void takeOne(std::vector<Item>& items) {
        auto& slot = buffer[static_cast<std::size_t>(head)];
        items.push_back(std::move(*slot));
        slot.reset();
        head = (head + 1) % capacity;
        --count;
        notFull.release();
    }

    std::mutex lock;
    std::counting_semaphore<> notEmpty;
    std::counting_semaphore<> notFull;
    std::vector<std::optional<Item>> buffer;
    std::ptrdiff_t head = 0;
    std::ptrdiff_t tail = 0;
    std::ptrdiff_t count = 0;
    const std::ptrdiff_t capacity;
    bool closed = false;
};

}  // namespace lumivane
