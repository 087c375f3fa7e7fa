#pragma once
// How the process's heap treats the large buffers of frame work.

#include <cstdint>
#include <functional>

namespace lumivane {

/// Lets freed frame-sized buffers (decoded pictures, pages, planes up to 32 MiB) stay in
/// the process for the next ones instead of going back to the system at once. Every
/// frame allocates and frees such buffers many times over; handed back, each comes back
/// as fresh pages that fault in one by one, which cost more than the pixel work itself
/// and queue all threads on the kernel's lock of the address space. The heap then keeps
/// up to its peak, as it would once it had seen buffers of that size. Safe to call any
/// number of times, from any thread; a no-op where the C library has no such settings.
void keepFreedFrameMemory();

/// Hands the free memory the heap keeps in its bins back to the system, from every arena
/// (those of the worker threads too), for the end of a stage that freed its frames. Free
/// memory at the top of a worker thread's heap is not reached this way (see
/// FrameWorkScope). Any thread; a no-op where the C library has no such call.
void returnFreedFrameMemory();

/// Frame work in progress (a scan). While at least one scope lives, freed frame-sized
/// buffers stay in the process (keepFreedFrameMemory()); when the last one ends, the
/// heaps hand back free memory at their tops again, as the C library does by itself,
/// what they keep free goes back to the system, and the idle workers of the pools give
/// back the tops of their own heaps (see IdleWorkerWakeup): a program that stays open
/// all day does not hold on to the memory of its largest scan. Any thread; scopes may
/// overlap.
class FrameWorkScope {
public:
    FrameWorkScope();
    ~FrameWorkScope();
    FrameWorkScope(const FrameWorkScope&) = delete;
    FrameWorkScope& operator=(const FrameWorkScope&) = delete;
};

/// How many times the last FrameWorkScope has ended so far.
unsigned frameWorkEndings();

/// Hands back the free memory at the top of the calling thread's own heap, which only the
/// thread itself can have trimmed, unless frame work is in progress. For a pool's worker
/// that has seen frameWorkEndings() change while it waited for work.
void returnThisThreadsFreedMemory();

/// A pool's way to wake its idle workers when frame work ends, so that each calls
/// returnThisThreadsFreedMemory(): registered for the object's life. `wake` runs on the
/// thread that ends the last scope; it must take the pool's lock before it notifies, so
/// that no worker misses the change.
class IdleWorkerWakeup {
public:
    explicit IdleWorkerWakeup(std::function<void()> wake);
    ~IdleWorkerWakeup();
    IdleWorkerWakeup(const IdleWorkerWakeup&) = delete;
    IdleWorkerWakeup& operator=(const IdleWorkerWakeup&) = delete;

private:
    std::uint64_t id_;
};

}  // namespace lumivane
