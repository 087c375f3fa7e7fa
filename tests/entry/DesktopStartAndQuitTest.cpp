// The desktop application as a process: where no window can open it says so and exits 1,
// and a signal ends it the way Quit does, private folders removed.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "LumivaneProcess.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

TEST(DesktopStart, WithoutADisplayItSaysSoNamesTheSwitchesAndExits1) {
    // The X11 platform with no server to talk to: no window can open.
    const test::Environment noDisplay =
        test::environmentWith({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", std::nullopt}});
    const std::vector<std::vector<std::string>> cases = {{}, {"--help"}, {"--scan"}, {"--no-such-switch", "x.mov"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const test::SplitRun run = test::runLumivane(args, noDisplay);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        const std::string firstLine = run.err.substr(0, run.err.find('\n'));
        EXPECT_EQ(firstLine,
                  "lumivane: the desktop application cannot open its window (no display could be opened); these are "
                  "its command-line switches:");
        for (const char* name : {"--scan MOVIE", "--fix-gamma MOVIE", "--make-demo PATH", "--self-test", "[MOVIE",
                                 "--demo", "--capture-screenshots DIR"}) {
            EXPECT_NE(run.err.find("\n  lumivane " + std::string(name)), std::string::npos) << name;
        }
        // Nothing of the platform's own attempt, and no advice to reinstall.
        EXPECT_EQ(run.err.find("plugin"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("qt.qpa"), std::string::npos) << run.err;
    }
}

// The private demo folder of the application once the demo master is being written in
// it, or nothing yet.
std::optional<fs::path> demoFolderInUse(const fs::path& temp) {
    for (const auto& entry : fs::directory_iterator(temp)) {
        std::error_code error;
        if (entry.path().filename().string().starts_with("LumivaneDemo-") && !fs::is_empty(entry.path(), error) &&
            !error) {
            return entry.path();
        }
    }
    return std::nullopt;
}

TEST(DesktopQuit, ASignalEndsTheAppAsQuitDoesAndRemovesItsDemoFolder) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        test::TempDir temp;
        test::TempDir home;
        const pid_t pid = test::startLumivane(
            {"--demo"}, test::environmentWith({{"QT_QPA_PLATFORM", "offscreen"},
                                               {"TMPDIR", temp.path().string()},
                                               {"XDG_CONFIG_HOME", home.path().string()},
                                               {"XDG_RUNTIME_DIR", home.path().string()}}));

        // Signalled while the demo master is being written into the folder.
        const test::SignalledRun run = test::signalOnceFound(
            pid, sig, [&] { return demoFolderInUse(temp.path()); }, std::chrono::minutes(2));
        test::expectEndedBySignalLeavingNothing(run, sig, temp.path());
    }
}

}  // namespace
}  // namespace lumivane
