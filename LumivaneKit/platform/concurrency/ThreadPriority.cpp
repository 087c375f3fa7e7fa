#include "LumivaneKit/platform/concurrency/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace lumivane {

void lowerCurrentThreadPriority() {
    // On Linux a thread id names one thread, so this leaves the process's other threads
    // alone. Raising one's own niceness needs no privilege; a failure changes nothing.
    constexpr int kBackgroundNiceness = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNiceness);
}

}  // namespace lumivane
