#include "LumivaneKit/platform/file/FolderHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "LumivaneKit/model/TextFormat.h"

namespace lumivane::platform {
namespace fs = std::filesystem;

namespace {

/// A hidden name beside `name` for its new content: the name, for whoever finds one left
/// behind, and a random part; shortened like every temporary name, so a name near the
/// file system's limit still gets one.
std::string temporaryName(const std::string& name, std::random_device& random) {
    return temporaryNameBeside(name, ".tmp-" + std::to_string(random()) + std::to_string(random()));
}

}  // namespace

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

FolderHandle FolderHandle::open(const fs::path& folder) {
    int fd;
    do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw FileError("open the folder", folder, errno);
    return FolderHandle(fd, folder);
}

FolderHandle FolderHandle::openChildFolder(const std::string& name, bool create) const {
    const fs::path child = path_ / name;
    if (create && ::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        throw FileError("create the folder", child, errno);
    }
    int fd;
    do fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A link at the name gives ELOOP, anything that is no folder ENOTDIR.
        throw FileError("open the folder", child, errno);
    }
    return FolderHandle(fd, child);
}

void FolderHandle::writeAll(int fd, const void* data, std::size_t length, const fs::path& shownAs) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, bytes + written, length - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("write", shownAs, errno);
        }
        if (n == 0) throw FileError("write", shownAs, EIO);  // no progress: never spin
        written += static_cast<std::size_t>(n);
    }
}

void FolderHandle::replaceFile(const std::string& name, const ContentWriter& write) const {
    const fs::path target = path_ / name;
    std::random_device random;
    std::string temporary;
    int fd = -1;
    // A fresh random name, created exclusively: a name someone prepared in advance is
    // never used, it only makes us draw again.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(name, random);
        do fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) throw FileError("write", target, errno);
    }
    if (fd < 0) throw FileError("write", target, EEXIST);

    auto discard = [&] {
        ::close(fd);
        ::unlinkat(fd_, temporary.c_str(), 0);
    };
    try {
        write(fd);
    } catch (...) {
        discard();
        throw;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        discard();
        throw FileError("write", target, error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(fd_, temporary.c_str(), 0);
        throw FileError("write", target, error);
    }
    if (::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(fd_, temporary.c_str(), 0);
        throw FileError("replace", target, error);
    }
    ::fsync(fd_);
}

}  // namespace lumivane::platform
