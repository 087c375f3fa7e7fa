// The command line on a named pipe: one failure line and exit 1 at once, never a hang.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace lumivane {
namespace {
namespace fs = std::filesystem;

TEST(NonRegularFileCommands, NamedPipeFailsAtOnceWithOneLine) {
    test::TempDir dir;
    const fs::path fifo = dir / "f.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* option;
        const char* line;
    };
    const Case cases[] = {
        {"--scan", "Scan failed: Could not open \"f.mov\": it is a named pipe (FIFO), not a regular file\n"},
        {"--fix-gamma",
         "Gamma patch failed: Could not open \xE2\x80\x9C" "f.mov\xE2\x80\x9D: it is a named pipe (FIFO), not a regular "
         "file\n"},
        {"--make-demo",
         "Error creating demo video: Could not replace \xE2\x80\x9C" "f.mov\xE2\x80\x9D: it is a named pipe (FIFO), not "
         "a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // `timeout` ends a run that hangs (exit 124) so the test fails instead of waiting.
        const auto run =
            test::runCommand({"timeout", "20", test::lumivaneExecutable().string(), c.option, fifo.string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, c.line);
        struct stat st {};
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

}  // namespace
}  // namespace lumivane
