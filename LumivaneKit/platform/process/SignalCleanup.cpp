#include "LumivaneKit/platform/process/SignalCleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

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

[[noreturn]] void handleSignals(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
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

}  // namespace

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

}  // namespace lumivane::platform
