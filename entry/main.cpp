// The lumivane executable: one of the headless actions, or the desktop application.

#include <cstdio>
#include <string>
#include <vector>

#include "LumivaneKit/pipeline/cli/CommandLine.h"
#include "LumivaneKit/platform/memory/FrameMemory.h"
#include "LumivaneKit/platform/process/SignalCleanup.h"
#if LUMIVANE_HAVE_APP
#include "LumivaneKit/ui/LumivaneApplication.h"
#endif

int main(int argc, char** argv) {
    // Before any other thread starts: an interrupt, a termination or a hang-up then
    // removes the half-written files and scratch folders of the running action.
    lumivane::platform::installSignalCleanup();
    lumivane::keepFreedFrameMemory();
    // Each printed line reaches a pipe at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::vector<std::string> arguments(argv, argv + argc);
    const lumivane::cli::Command command = lumivane::cli::chooseCommand(arguments);
    switch (command.kind) {
        case lumivane::cli::CommandKind::selfTest: return lumivane::cli::runSelfTestCommand();
        case lumivane::cli::CommandKind::makeDemo: return lumivane::cli::runMakeDemoCommand(command.path);
        case lumivane::cli::CommandKind::fixGamma: return lumivane::cli::runFixGammaCommand(command.path);
        case lumivane::cli::CommandKind::scan: return lumivane::cli::runScanCommand(command.path);
        case lumivane::cli::CommandKind::desktopApp: break;
    }
#if LUMIVANE_HAVE_APP
    // The window is created only here, so the headless actions above run without a display.
    return lumivane::LumivaneApplication::main(argc, argv);
#else
    std::fputs("lumivane: the desktop application is not built yet; use --scan, --fix-gamma, --make-demo or "
               "--self-test with a path.\n",
               stderr);
    return 1;
#endif
}
