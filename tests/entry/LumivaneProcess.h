#pragma once
// Running the real lumivane executable from the command-line tests: with standard output
// and standard error kept apart, in an environment of the test's choosing, or started
// in the background so that the test can signal it.

#include <sys/types.h>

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

}  // namespace lumivane::test
