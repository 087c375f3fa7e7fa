// An interrupted self-test takes its scratch folder (and the demo masters in it) along.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>

#include "LumivaneProcess.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// The scratch folder once its demo master is being written in it, or nothing yet.
std::optional<fs::path> scratchWithMaster(const fs::path& temp) {
    for (const auto& entry : fs::directory_iterator(temp)) {
        std::error_code error;
        if (entry.path().filename().string().starts_with("LumivaneSelfTest-") && !fs::is_empty(entry.path(), error) &&
            !error) {
            return entry.path();
        }
    }
    return std::nullopt;
}

TEST(SelfTestInterrupt, ASignalRemovesTheScratchFolder) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        test::TempDir temp;
        // The self-test makes its folder in the temporary directory it is given.
        const pid_t pid =
            test::startLumivane({"--self-test"}, test::environmentWith({{"TMPDIR", temp.path().string()}}));

        const test::SignalledRun run = test::signalOnceFound(
            pid, sig, [&] { return scratchWithMaster(temp.path()); }, std::chrono::minutes(3));
        test::expectEndedBySignalLeavingNothing(run, sig, temp.path());
    }
}

}  // namespace
}  // namespace lumivane
