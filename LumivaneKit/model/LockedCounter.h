#pragma once
// An integer total behind a lock, shared by concurrent workers that each add their
// share and want the running total back.

#include <cstdint>
#include <mutex>

namespace lumivane {

class LockedCounter {
public:
    LockedCounter() = default;
    LockedCounter(const LockedCounter&) = delete;
    LockedCounter& operator=(const LockedCounter&) = delete;

    /// Adds `amount` to the total and returns the new total.
    std::int64_t add(std::int64_t amount) {
        std::lock_guard guard(lock);
        total += amount;
        return total;
    }

    /// The current total.
    std::int64_t value() const {
        std::lock_guard guard(lock);
        return total;
    }

private:
    mutable std::mutex lock;
    std::int64_t total = 0;
};

}  // namespace lumivane
