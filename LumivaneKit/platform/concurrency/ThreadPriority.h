#pragma once
// Scheduling hints for background threads.

namespace lumivane {

/// Lets the calling thread yield the processor to the process's other threads: for work
/// that runs beside a time-critical pipeline (such as decoding) and only has to keep up
/// with it. Does nothing where the system does not allow it.
void lowerCurrentThreadPriority();

}  // namespace lumivane
