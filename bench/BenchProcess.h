#pragma once
// Starting a helper program (ffmpeg) from a bench: no shell, so paths and filter texts
// are passed as they are.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

/// Runs argv[0] (looked up on PATH) and returns its exit status: 127 when it cannot be
/// started, 128 when it did not exit normally. With `output`, the program's standard
/// output and error are collected there and its standard input is empty; without, it
/// shares the bench's own (and -1 means the pipe could not be made). With `usage`, the
/// program's resource figures (peak resident size in ru_maxrss) are stored there.
inline int run(const std::vector<std::string>& argv, std::string* output = nullptr, rusage* usage = nullptr) {
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_t* fileActions = nullptr;
    if (output) {
        if (pipe(fds) != 0) return -1;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        fileActions = &actions;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], fileActions, nullptr, args.data(), environ);
    if (output) {
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc == 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
    }
    if (rc != 0) return 127;
    int status = 0;
    rusage ignored{};
    wait4(pid, &status, 0, usage ? usage : &ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace bench
