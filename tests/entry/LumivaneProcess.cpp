/*
 * Starts the lumivane executable for the tests and reports how it ended. Every start goes through
 * one posix_spawn wrapper that sends standard output to a file or /dev/null instead of a pipe, so
 * the child cannot stall on a full pipe while the test waits. Each started process has to be
 * waited for once: runLumivane and firstLinesThenStop do that themselves, while a pid from
 * startLumivane passes to the caller, for whom signalOnceFound does the waiting. Its result then
 * goes to expectEndedBySignalLeavingNothing.
 */
#include "LumivaneProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "support/TestSupport.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace lumivane::test {
namespace {

// Spawns the executable with standard output going to `out` and standard error to `err`,
// or to the test's own standard error when `err` is empty.
pid_t spawn(const std::vector<std::string>& arguments, const Environment& environment, const std::string& out,
            const std::string& err) {
    std::vector<std::string> argv = {lumivaneExecutable().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers refer into the strings of argv, so argv must be complete first; adding to it
    // later could move the strings and leave the pointers dangling.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // A copy, because posix_spawn takes pointers to non-const characters and the parameter is
    // const.
    Environment env = environment;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads standard input gets end of file at once instead of waiting on the test's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. The file actions are already destroyed here,
    // so throwing does not leak them.
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

}  // namespace

// Dropping each changed name before appending its new value keeps a name from appearing twice. An
// empty string still sets the variable: {"DISPLAY", ""} gives "DISPLAY=", whereas nullopt leaves
// the name out.
Environment environmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
    Environment env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!changes.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

SplitRun runLumivane(const std::vector<std::string>& arguments, const Environment& environment) {
    TempDir dir;
    const pid_t pid = spawn(arguments, environment, (dir / "out").string(), (dir / "err").string());
    int status = 0;
    waitpid(pid, &status, 0);
    // SIGTERM, signal 15, gives 143. The files are read after waitpid, when the child has finished
    // writing, and before dir removes them.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFileBytes(dir / "out"),
            readFileBytes(dir / "err")};
}

std::string firstLinesThenStop(const std::vector<std::string>& arguments, int lines, const Environment& environment) {
    TempDir dir;
    const pid_t pid = spawn(arguments, environment, (dir / "out").string(), "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::string out;
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // The order matters: checking for the end before reading means that once ended is true,
        // the read sees everything the process wrote.
        ended = waitpid(pid, &status, WNOHANG) == pid;
        out = readFileBytes(dir / "out");
        if (ended || std::count(out.begin(), out.end(), '\n') >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A process already reaped must not be signalled, since its pid may by then belong to another
    // one.
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    // Moves end past one newline per turn: for "a\nb\nc\n" and two lines it goes 0, 2, 4, which
    // returns "a\nb\n". With too few newlines it becomes npos and the whole output is returned.
    std::size_t end = 0;
    for (int i = 0; i < lines && end != std::string::npos; ++i) {
        end = out.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return end == std::string::npos ? out : out.substr(0, end);
}

pid_t startLumivane(const std::vector<std::string>& arguments, const Environment& environment) {
    return spawn(arguments, environment, "/dev/null", "");
}

SignalledRun signalOnceFound(pid_t pid, int signal, const std::function<std::optional<std::filesystem::path>()>& find,
                             std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::optional<std::filesystem::path> folder;
    // find runs before the clock is looked at, so it is asked at least once.
    while (!(folder = find()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Sent even when time ran out, so that the process does not outlive the test; folder is then
    // empty. If the process has already ended, its pid stays reserved until the waitpid below.
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return {folder, status};
}

void expectEndedBySignalLeavingNothing(const SignalledRun& run, int signal, const std::filesystem::path& temp) {
    // Fatal, because the folder is dereferenced further down.
    ASSERT_TRUE(run.folder) << "the process never got to the point where it was to be signalled";
    // WTERMSIG is meaningful only for a process killed by a signal. One that cleans up and then
    // exits normally fails here, whatever its exit code.
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "the process ended before the signal (status " << run.status << ")";
    EXPECT_EQ(WTERMSIG(run.status), signal);
    EXPECT_FALSE(std::filesystem::exists(*run.folder));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace lumivane::test
