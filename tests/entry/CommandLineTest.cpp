/*
 * Runs a table of argument lists through chooseCommand and compares the kind of command and, where
 * a file is expected, its path. Most rows combine switches, so they test which one wins and not
 * just that each is known.
 */
#include <gtest/gtest.h>

#include "LumivaneKit/pipeline/cli/CommandLine.h"

namespace lumivane::cli {
namespace {

struct ChoiceCase {
    std::vector<std::string> args;
    CommandKind kind;
    std::string path;  // expected file name of the path, empty when none
};

TEST(CommandLine, PicksTheFirstApplicableSwitch) {
    // Position does not decide between different switches: --make-demo wins over an earlier
    // --scan. A repeated switch takes its first use, and --fix-gamma takes the next argument as
    // its file even when that is "--scan".
    const ChoiceCase cases[] = {
        {{"lumivane"}, CommandKind::desktopApp, ""},
        {{"lumivane", "--scan"}, CommandKind::desktopApp, ""},
        {{"lumivane", "--scan", "movie.mov", "--self-test"}, CommandKind::selfTest, ""},
        {{"--self-test"}, CommandKind::selfTest, ""},
        {{"lumivane", "--fix-gamma", "--scan", "movie.mov"}, CommandKind::fixGamma, "--scan"},
        {{"lumivane", "--fix-gamma", "a.mov", "--make-demo"}, CommandKind::fixGamma, "a.mov"},
        {{"lumivane", "--scan", "x.mov", "--make-demo", "d.mov"}, CommandKind::makeDemo, "d.mov"},
        {{"lumivane", "--scan", "a.mov", "--scan", "b.mov"}, CommandKind::scan, "a.mov"},
        {{"lumivane", "--demo"}, CommandKind::desktopApp, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command cmd = chooseCommand(c.args);
        EXPECT_EQ(cmd.kind, c.kind);
        // Rows with an empty path leave the command's path unchecked. The others give relative
        // names, which must come back absolute.
        if (!c.path.empty()) {
            EXPECT_TRUE(cmd.path.is_absolute());
            EXPECT_EQ(cmd.path.filename().string(), c.path);
        }
    }
}

}  // namespace
}  // namespace lumivane::cli
