#pragma once
// Splitting one piece of pixel work into bands that run on several cores at once.

#include <functional>

namespace lumivane {

/// Runs `body(begin, end)` over consecutive bands that together cover [0, count), each
/// at least `minBand` long, on the calling thread and the process-wide band workers
/// (one per core), and returns when every band is done. The caller works on bands
/// itself while it waits, so nested or concurrent calls never wait on each other; with
/// no spare core the work simply runs on the calling thread. Bands must touch disjoint
/// outputs; `body` must not throw.
void forEachBand(int count, int minBand, const std::function<void(int begin, int end)>& body);

/// The number of band workers (the cores the process may use).
unsigned bandWorkerCount();

/// The name the band workers carry as threads.
inline constexpr const char* kBandWorkerThreadName = "lumivane.bands";

}  // namespace lumivane
