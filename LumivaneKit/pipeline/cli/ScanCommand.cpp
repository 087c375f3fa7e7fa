#include "LumivaneKit/pipeline/cli/CommandLine.h"

#include <cstdio>

namespace lumivane::cli {

// Not built yet: the engine behind this action has not landed.
int runScanCommand(const std::filesystem::path&) {
    std::fputs("This action is not available in this build yet.\n", stderr);
    return 1;
}

}  // namespace lumivane::cli
