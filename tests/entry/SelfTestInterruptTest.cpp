// An interrupted self-test takes its scratch folder (and the demo masters in it) along.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

#include "LumivaneProcess.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

// The scratch folder once its demo master is complete, or nothing yet.
std::optional<fs::path> scratchWithMaster(const fs::path& temp) {
    for (const auto& entry : fs::directory_iterator(temp)) {
        if (entry.path().filename().string().rfind("LumivaneSelfTest-", 0) == 0 &&
            fs::exists(entry.path() / "SelfTest_Master.mov")) {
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
        const pid_t pid = test::startLumivane({"--self-test"}, test::environmentWith({{"TMPDIR", temp.path().string()}}));

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        std::optional<fs::path> scratch;
        while (!(scratch = scratchWithMaster(temp.path())) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(scratch) << "the self-test never wrote its demo master";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the self-test ended before the signal (status " << status << ")";
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(fs::exists(*scratch));
        EXPECT_TRUE(fs::is_empty(temp.path()));
    }
}

}  // namespace
}  // namespace lumivane
