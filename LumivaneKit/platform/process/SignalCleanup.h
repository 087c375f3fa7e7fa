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

/// Lets a program with an event loop end on those signals the way its own Quit does.
/// While a relay lives, the first of them is not acted on at once: the signal thread
/// makes descriptor() readable instead, and the program quits in its own time (stopping
/// its work, removing its own files) and then calls endBySignal(receivedSignal()). A
/// second signal meanwhile ends the process at once, as without a relay. Only one relay
/// may live at a time. Without installSignalCleanup() no signal ever reaches it.
class SignalRelay {
public:
    SignalRelay();
    ~SignalRelay();
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    /// Becomes readable (and stays so) once a signal has arrived; never blocks a reader.
    int descriptor() const noexcept { return readEnd_; }
    /// The signal that arrived, or 0.
    int receivedSignal() const;

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

/// Removes every registered path, then ends the process by `signal` as its default
/// action does.
[[noreturn]] void endBySignal(int signal);

}  // namespace lumivane::platform
