#pragma once
// Files and folders that must not outlive an interrupted run: a half-written copy of a
// movie, the self-test's scratch folder. While registered, they are removed when the
// process is ended by SIGINT, SIGTERM or SIGHUP; the process then ends by that signal
// as it would have without us.
//
// The removal runs on a thread of its own that waits for those signals, so it may use
// ordinary code. The program's entry calls installSignalCleanup() before it starts any
// other thread; without that call registering is harmless and nothing is removed on a
// signal.

#include <cstdint>
#include <filesystem>

namespace lumivane::platform {

/// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every thread it
/// starts later) and starts the thread that handles them. Call once, first thing in
/// main; later calls do nothing.
void installSignalCleanup();

/// Removes its path on those signals while it lives. A folder is removed with
/// everything in it; a file or link is unlinked (a link's target is left alone).
class RemoveOnSignal {
public:
    enum class Kind { file, folder };
    RemoveOnSignal(std::filesystem::path path, Kind kind);
    ~RemoveOnSignal();
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    std::uint64_t id_;
};

}  // namespace lumivane::platform
