#pragma once
// A disk that fills up, for one test: while the object lives, no file of this process can
// grow past `bytes` (the file-size resource limit). A write that would cross it writes what
// fits and the next one fails with EFBIG, as a write to a full disk fails with ENOSPC;
// the signal the system would send instead is ignored meanwhile. The limit covers every
// thread of the process, so tests hold it only around their own writes.

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

namespace lumivane::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) throw std::runtime_error("getrlimit(RLIMIT_FSIZE) failed");
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            std::signal(SIGXFSZ, previousSignal_);
            throw std::runtime_error("setrlimit(RLIMIT_FSIZE) failed");
        }
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
};

}  // namespace lumivane::test
