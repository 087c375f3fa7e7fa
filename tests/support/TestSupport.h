#pragma once
// Shared helpers of the test programs: scratch folders, running a tool, and movie
// fixtures made with the ffmpeg command line, cached in the build folder.

#include <filesystem>
#include <string>
#include <vector>

namespace lumivane::test {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

/// Runs a program with arguments (no shell involved) and waits for it.
CommandResult runCommand(const std::vector<std::string>& argv);

/// A fresh, private scratch folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// The folder that caches generated fixtures for the whole build.
std::filesystem::path fixtureDir();

/// Encoder threads of every fixture encode. libx264 picks its thread count from the
/// CPUs it may use unless told, and the count changes the bytes it writes, so without
/// a fixed count a fixture would differ from one machine to the next. 12 is what it
/// picks on the 8-core machine where the fixtures were first made.
inline constexpr int kFixtureEncoderThreads = 12;

/// Makes (once per build folder) the file `name` with
/// `ffmpeg -hide_banner -loglevel error -y <args...> -threads 12 <output>` and returns
/// its path. A failure of ffmpeg throws std::runtime_error with its output, so a
/// missing fixture fails the test.
std::filesystem::path ffmpegFixture(const std::string& name, const std::vector<std::string>& args);

/// Same, for any generator: `argvBeforeOutput` followed by the output path. The cache
/// is keyed by the whole command as well as the name, so a changed recipe makes a new
/// file rather than reusing the old one.
std::filesystem::path commandFixture(const std::string& name, const std::vector<std::string>& argvBeforeOutput,
                                     const std::vector<std::string>& argvAfterOutput = {});

/// Reads a whole file as bytes.
std::string readFileBytes(const std::filesystem::path& path);

/// Path of the lumivane executable in the build folder.
std::filesystem::path lumivaneExecutable();

}  // namespace lumivane::test
