#include "LumivaneKit/platform/process/SignalCleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace lumivane::platform {
namespace {

namespace fs = std::filesystem;

struct Registry {
    std::mutex mutex;  // guards everything below
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::pair<fs::path, RemoveOnSignal::Kind>> entries;
    bool ending = false;  // a signal arrived: the process is on its way out
    int relayWriteEnd = -1;  // the living SignalRelay's pipe, or -1
    int relayedSignal = 0;   // the signal handed to it, or 0
};

Registry& registry() {
    static Registry* instance = new Registry();  // never destroyed: the handler may run during exit
    return *instance;
}

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void removeRegistered() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.ending = true;
    for (const auto& [id, entry] : r.entries) {
        std::error_code ec;
        if (entry.second == RemoveOnSignal::Kind::folder) {
            fs::remove_all(entry.first, ec);
        } else {
            fs::remove(entry.first, ec);
        }
    }
    r.entries.clear();
}

// Hands the signal to the living relay, unless there is none or it already has one.
bool relay(int signal) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.relayWriteEnd < 0 || r.relayedSignal != 0) return false;
    r.relayedSignal = signal;
    const char byte = 1;
    while (write(r.relayWriteEnd, &byte, 1) < 0 && errno == EINTR) {
    }
    return true;
}

[[noreturn]] void handleSignals(sigset_t set) {
    for (;;) {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        if (!relay(signal)) endBySignal(signal);
    }
}

}  // namespace

void endBySignal(int signal) {
    removeRegistered();
    // End the way the signal would have ended us: default action, delivered to this thread.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached
}

void installSignalCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t set = handledSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread(handleSignals, set).detach();
    });
}

RemoveOnSignal::RemoveOnSignal(fs::path path, Kind kind) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    id_ = r.nextId++;
    if (!r.ending) r.entries.emplace(id_, std::make_pair(std::move(path), kind));
}

RemoveOnSignal::~RemoveOnSignal() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.erase(id_);
}

SignalRelay::SignalRelay() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "signal relay pipe");
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.relayWriteEnd = writeEnd_;
    r.relayedSignal = 0;
}

SignalRelay::~SignalRelay() {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.relayWriteEnd = -1;
    }
    close(readEnd_);
    close(writeEnd_);
}

int SignalRelay::receivedSignal() const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.relayedSignal;
}

}  // namespace lumivane::platform
