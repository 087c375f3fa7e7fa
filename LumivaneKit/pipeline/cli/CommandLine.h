#pragma once
// The executable's headless actions and the rule that picks one from the arguments.

#include <filesystem>
#include <string>
#include <vector>

namespace lumivane::cli {

enum class CommandKind { selfTest, makeDemo, fixGamma, scan, desktopApp };

struct Command {
    CommandKind kind = CommandKind::desktopApp;
    std::filesystem::path path;  // the switch's argument, for makeDemo, fixGamma and scan
};

/// Picks the action from the whole argument list (program name included):
/// `--self-test` anywhere wins; then `--make-demo`, `--fix-gamma`, `--scan`, each applying only
/// when an argument follows its first occurrence (that argument is its path, whatever it is).
Command chooseCommand(const std::vector<std::string>& arguments);

/// The switches of the executable, one indented line each with what it does, every line
/// ending with a line feed (the list the README shows).
const std::string& commandLineSwitches();

/// Each action prints its own lines and returns the process exit code.
int runSelfTestCommand();
int runMakeDemoCommand(const std::filesystem::path& output);
int runFixGammaCommand(const std::filesystem::path& movie);
int runScanCommand(const std::filesystem::path& movie);

}  // namespace lumivane::cli
