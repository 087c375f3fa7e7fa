#pragma once
// How the process's heap treats the large buffers of frame work.

namespace lumivane {

/// Lets freed frame-sized buffers (decoded pictures, pages, planes up to 32 MiB) stay in
/// the process for the next ones instead of going back to the system at once. Every
/// frame allocates and frees such buffers many times over; handed back, each comes back
/// as fresh pages that fault in one by one, which cost more than the pixel work itself
/// and queue all threads on the kernel's lock of the address space. The heap then keeps
/// up to its peak, as it would once it had seen buffers of that size. Safe to call any
/// number of times, from any thread; a no-op where the C library has no such settings.
void keepFreedFrameMemory();

}  // namespace lumivane
