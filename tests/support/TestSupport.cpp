/*
 * Runs external programs and uses them to make cached test files. ffmpegFixture() completes an
 * ffmpeg command and hands it to commandFixture(), which hashes the command into a folder name,
 * returns the file if it is already there, and otherwise has runCommand() build it under a
 * temporary name before renaming it into place. A failed build throws with the program's output,
 * and nothing is left under the final name, so the next call tries again.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace lumivane::test {
namespace fs = std::filesystem;

CommandResult runCommand(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::invalid_argument("runCommand: empty argv");
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("runCommand: pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // With its input at /dev/null, a program that tries to read gets end of file instead of
    // waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end before reading; while it stays open, read()
    // never reports end of file and the loop below would not finish.
    close(pipeFds[1]);
    CommandResult result;
    if (rc != 0) {
        close(pipeFds[0]);
        // 127 is what a shell returns for a command it cannot find, so a program that does not
        // start looks like any other failure to the caller.
        result.exitCode = 127;
        result.output = "cannot start " + argv[0];
        return result;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block on writing while the parent blocked on waiting.
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as shells do it, 128 plus the signal's number: SIGKILL (9)
    // gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lumivane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path fixtureDir() {
    const char* env = std::getenv("LUMIVANE_FIXTURE_DIR");
    fs::path dir = env && *env ? fs::path(env) : fs::path(LUMIVANE_TEST_FIXTURE_DIR);
    fs::create_directories(dir);
    return dir;
}

fs::path commandFixture(const std::string& name, const std::vector<std::string>& before,
                        const std::vector<std::string>& after) {
    // FNV-1a over the command, arguments separated by a NUL.
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto* part : {&before, &after}) {
        for (const auto& arg : *part) {
            // The NUL marks where an argument ends; without it {"ab", "c"} and {"a", "bc"} would
            // get the same key.
            for (const char c : arg + '\0') hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
    }
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    const fs::path folder = fixtureDir() / key;
    fs::create_directories(folder);
    fs::path out = folder / name;
    if (fs::exists(out)) return out;
    // Build under a unique name, then rename, so parallel test processes never see half a file.
    std::random_device rd;
    // The temporary file is in the target's own folder, so the rename stays within one file
    // system, and its name ends in `name`, so the extension is kept.
    fs::path tmp = out.parent_path() / (".tmp-" + std::to_string(rd()) + "-" + name);
    std::vector<std::string> argv = before;
    argv.push_back(tmp.string());
    argv.insert(argv.end(), after.begin(), after.end());
    CommandResult r = runCommand(argv);
    // Both are checked because a program can report success without having written its output.
    if (r.exitCode != 0 || !fs::exists(tmp)) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw std::runtime_error("fixture " + name + " could not be made (exit " + std::to_string(r.exitCode) +
                                 "): " + r.output);
    }
    fs::rename(tmp, out);
    return out;
}

fs::path ffmpegFixture(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Placed after the caller's inputs, the option applies to the output and so to the encoder. It
    // is also part of the hashed command: another thread count makes a new fixture.
    argv.insert(argv.end(), {"-threads", std::to_string(kFixtureEncoderThreads)});
    // Keep the container from the fixture's extension even with the temporary name.
    fs::path ext = fs::path(name).extension();
    if (ext == ".mov" || ext == ".qt") {
        argv.push_back("-f");
        argv.push_back("mov");
    } else if (ext == ".mp4" || ext == ".m4v") {
        argv.push_back("-f");
        argv.push_back("mp4");
    } else if (ext == ".wav") {
        argv.push_back("-f");
        argv.push_back("wav");
    }
    return commandFixture(name, argv);
}

std::string readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path lumivaneExecutable() { return fs::path(LUMIVANE_BINARY_DIR) / "lumivane"; }

}  // namespace lumivane::test
