#include "LumivaneKit/platform/memory/FrameMemory.h"

#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumivane {

void keepFreedFrameMemory() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // The largest buffer the heap itself hands out (glibc accepts up to 32 MiB);
        // larger ones are mapped and unmapped on their own. Free memory at the top of a
        // heap is handed back only beyond 512 MiB.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    });
#endif
}

}  // namespace lumivane
