#pragma once
// Running the real lumivane executable from the command-line tests: with standard output
// and standard error kept apart, in an environment of the test's choosing, or started
// in the background so that the test can signal it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumivane::test {

/// "NAME=value" entries, as a new process receives them.
using Environment = std::vector<std::string>;

/// This process's environment with some entries set (a value) or removed (nothing).
Environment environmentWith(const std::map<std::string, std::optional<std::string>>& changes = {});

/// Standard output and standard error of one run, kept apart; exitCode is 128 + the
/// signal when a signal ended the run.
struct SplitRun {
    int exitCode;
    std::string out, err;
};

SplitRun runLumivane(const std::vector<std::string>& arguments, const Environment& environment = environmentWith());

/// Starts lumivane without waiting, standard output to /dev/null; its standard error is
/// the test's.
pid_t startLumivane(const std::vector<std::string>& arguments, const Environment& environment);

/// The first `lines` lines lumivane writes to standard output (fewer if it ends first);
/// then it is asked to stop (SIGTERM) and waited for. For telling which command a
/// command line chose without waiting for the command's work.
std::string firstLinesThenStop(const std::vector<std::string>& arguments, int lines,
                               const Environment& environment = environmentWith());

/// How a started lumivane ended when it was signalled in the middle of its work.
struct SignalledRun {
    std::optional<std::filesystem::path> folder;  // what `find` gave, nothing if it never gave anything
    int status;                                   // as waitpid reports it
};

/// Asks `find` every 20 ms, for up to `patience`, for the folder that shows the process
/// at the point to interrupt; then sends `signal` to `pid` and waits for the process.
SignalledRun signalOnceFound(pid_t pid, int signal, const std::function<std::optional<std::filesystem::path>()>& find,
                             std::chrono::seconds patience);

/// Checks that the process reached its folder, ended by `signal`, and took the folder and
/// everything else it made in `temp` along.
void expectEndedBySignalLeavingNothing(const SignalledRun& run, int signal, const std::filesystem::path& temp);

}  // namespace lumivane::test
