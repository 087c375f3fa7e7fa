/*
 * Keeps byte blocks in one unnamed scratch file, which grows as blocks are added. Creation probes
 * candidate folders and yields a store that owns the open descriptor. store() reserves a range by
 * advancing the shared atomic end and returns its offset, which the caller must keep together with
 * the length, since load() needs both and the file holds no index. Ranges are not reused, so space
 * comes back only when the descriptor closes.
 */
#include "LumivaneKit/platform/memory/PictureStore.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lumivane {
namespace fs = std::filesystem;

std::shared_ptr<PictureStore> PictureStore::createTemporary() {
    std::error_code error;
    const fs::path system = fs::temp_directory_path(error);
    for (const fs::path& folder : {error ? fs::path("/tmp") : system, fs::path("/var/tmp")}) {
        if (auto store = create(folder)) return store;
    }
    return nullptr;
}

std::shared_ptr<PictureStore> PictureStore::create(const fs::path& folder) {
    struct statfs volume {};
    if (::statfs(folder.c_str(), &volume) != 0) return nullptr;
    if (volume.f_type == TMPFS_MAGIC || volume.f_type == RAMFS_MAGIC) return nullptr;
    // Nameless, and never to be given a name (O_EXCL).
    int fd;
    do fd = ::open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<PictureStore>(new PictureStore(fd));
}

PictureStore::~PictureStore() { ::close(fd_); }

std::optional<std::uint64_t> PictureStore::store(const void* data, std::size_t length) {
    struct statvfs volume {};
    if (::fstatvfs(fd_, &volume) != 0) return std::nullopt;
    const std::uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    const std::uint64_t available = static_cast<std::uint64_t>(volume.f_bavail) * unit;
    // The first test keeps the unsigned subtraction from wrapping. With 1.5 GiB available, a
    // picture of up to 512 MiB passes.
    if (available < kReserveBytes || available - kReserveBytes < length) return std::nullopt;

    // Each picture takes a range of its own, so writers never wait for each other. A
    // write that fails leaves its range unused.
    const std::uint64_t at = end_.fetch_add(length);
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < length) {
        // An explicit offset leaves the shared file position alone, so threads cannot disturb each
        // other; a short write resumes at `done`.
        const ssize_t n = ::pwrite(fd_, bytes + done, length - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return at;
}

bool PictureStore::load(std::uint64_t offset, void* data, std::size_t length) const {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the file came before `length` bytes; `data` may then be partly
        // overwritten.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace lumivane
