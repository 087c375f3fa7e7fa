#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace lumivane {
namespace {

TEST(MakeDemoCommand, WritesTheMasterAndPrintsItsPath) {
    test::TempDir dir;
    const auto out = dir / "demo.mov";
    const auto r = test::runCommand({test::lumivaneExecutable().string(), "--make-demo", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "Demo commercial master created at: " + out.string() + "\n");
    EXPECT_GT(std::filesystem::file_size(out), 100000u);
}

TEST(MakeDemoCommand, ReportsAnUnwritableLocation) {
    test::TempDir dir;
    const auto r = test::runCommand(
        {test::lumivaneExecutable().string(), "--make-demo", (dir / "no-such-folder" / "demo.mov").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output.rfind("Error creating demo video: ", 0), 0u) << r.output;
}

}  // namespace
}  // namespace lumivane
