/*
 * Carries out file work through raw POSIX calls and turns failures into exceptions that hold the
 * operation, the file's name and the errno value. A PosixFile owns one descriptor, with -1 meaning
 * none: the open functions fill it, moves hand it over, and closing or destruction gives it up.
 * Existing files pass a kind check on the open descriptor before a caller receives them. Reads and
 * writes name their own position, so they don't depend on the descriptor's file offset. The free
 * functions at the end work on paths, and the copy there combines opening, positioned transfer and
 * closing.
 */
#include "LumivaneKit/platform/file/PosixFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace lumivane::platform {
namespace fs = std::filesystem;

namespace {

std::string describeFailure(const std::string& operation, const fs::path& path, int errorNumber) {
    return "Could not " + operation + " \xE2\x80\x9C" + path.filename().string() + "\xE2\x80\x9D: " +
           std::strerror(errorNumber);
}

}  // namespace

FileError::FileError(const std::string& operation, const fs::path& path, int errorNumber)
    : LumivaneError("Lumivane.File", errorNumber, describeFailure(operation, path, errorNumber)) {}

FileError::FileError(const std::string& operation, const fs::path& path, int errorNumber, const std::string& reason)
    : LumivaneError("Lumivane.File", errorNumber,
                    "Could not " + operation + " \xE2\x80\x9C" + path.filename().string() + "\xE2\x80\x9D: " + reason) {}

namespace {

// Works on mode bits alone, so checkRegularFile can feed it a stat of the path and openRegular an
// fstat of the open descriptor, and both give the same reasons.
std::optional<NotARegularFile> kindRefusal(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return NotARegularFile{EISDIR, "it is a folder, not a file"};
    if (S_ISFIFO(mode)) return NotARegularFile{EINVAL, "it is a named pipe (FIFO), not a regular file"};
    if (S_ISSOCK(mode)) return NotARegularFile{EINVAL, "it is a socket, not a regular file"};
    if (S_ISCHR(mode) || S_ISBLK(mode)) return NotARegularFile{EINVAL, "it is a device, not a regular file"};
    return NotARegularFile{EINVAL, "it is not a regular file"};
}

}  // namespace

std::optional<NotARegularFile> checkRegularFile(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved first, because building the text may itself change errno.
        const int error = errno;
        return NotARegularFile{error, std::strerror(error)};
    }
    return kindRefusal(st.st_mode);
}

void requireRegularFile(const fs::path& path, const std::string& operation) {
    if (auto refusal = checkRegularFile(path)) throw FileError(operation, path, refusal->errorNumber, refusal->reason);
}

PosixFile::~PosixFile() { closeQuietly(); }

PosixFile::PosixFile(PosixFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        closeQuietly();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

PosixFile PosixFile::openWith(const fs::path& path, int flags, mode_t mode, const char* operation) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw FileError(operation, path, errno);
    return PosixFile(fd, path);
}

PosixFile PosixFile::openRegular(const fs::path& path, int flags, const char* operation) {
    // O_NONBLOCK keeps the open itself from waiting on a named pipe or a device; the
    // descriptor is checked before anything reads from it.
    PosixFile file = openWith(path, flags | O_NONBLOCK, 0, operation);
    // Asks the descriptor, not the path, so the answer holds for the file that was opened even if
    // the name now points elsewhere. On a throw, the destructor of `file` closes the descriptor.
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0) throw FileError(operation, path, errno);
    if (auto refusal = kindRefusal(st.st_mode)) throw FileError(operation, path, refusal->errorNumber, refusal->reason);
    // The current flags are read first so that only O_NONBLOCK is cleared and the other status
    // flags stay as they were.
    const int current = ::fcntl(file.fd_, F_GETFL);
    if (current < 0 || ::fcntl(file.fd_, F_SETFL, current & ~O_NONBLOCK) != 0) throw FileError(operation, path, errno);
    return file;
}

PosixFile PosixFile::openForReading(const fs::path& path) { return openRegular(path, O_RDONLY, "open"); }

PosixFile PosixFile::openForUpdating(const fs::path& path) { return openRegular(path, O_RDWR, "open for writing"); }

PosixFile PosixFile::createExclusive(const fs::path& path, mode_t mode) {
    return openWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, "create");
}

std::size_t PosixFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        // pread takes a signed off_t, so the position is checked before the cast. With a 64-bit
        // off_t, an offset of 2^63 fails with EOVERFLOW instead of becoming negative. A count of 0
        // never gets here and returns 0 for whatever offset.
        if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            throw FileError("read", path_, EOVERFLOW);
        }
        // At most 1 GiB is asked for per call, so a 2.5 GiB request needs at least three: 1, 1 and
        // 0.5 GiB. Short reads just add more rounds.
        const std::size_t chunk = std::min<std::size_t>(count - done, std::size_t{1} << 30);
        const ssize_t n = ::pread(fd_, out + done, chunk, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("read", path_, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void PosixFile::writeAt(std::uint64_t offset, const void* buffer, std::size_t count) const {
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            throw FileError("write", path_, EOVERFLOW);
        }
        const std::size_t chunk = std::min<std::size_t>(count - done, std::size_t{1} << 30);
        const ssize_t n = ::pwrite(fd_, in + done, chunk, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("write", path_, errno);
        }
        // A call that takes no bytes becomes an error, since going round again could loop forever.
        if (n == 0) throw FileError("write", path_, EIO);
        done += static_cast<std::size_t>(n);
    }
}

// Moves the descriptor's file offset to the end, which readAt and writeAt don't notice because
// they pass explicit positions.
std::uint64_t PosixFile::sizeBySeekingToEnd() const {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) throw FileError("seek in", path_, errno);
    return static_cast<std::uint64_t>(end);
}

struct stat PosixFile::status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw FileError("read the attributes of", path_, errno);
    return st;
}

void PosixFile::sync() const {
    if (::fsync(fd_) != 0) throw FileError("flush", path_, errno);
}

bool PosixFile::tryLockExclusive() const {
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        throw FileError("lock", path_, errno);
    }
}

// A path that can't be looked up counts as a different file and gives false, while a failing fstat
// of our own descriptor throws.
bool PosixFile::isFileAt(const fs::path& path) const {
    struct stat there {};
    if (::stat(path.c_str(), &there) != 0) return false;
    const struct stat mine = status();
    return there.st_dev == mine.st_dev && there.st_ino == mine.st_ino;
}

void PosixFile::copyExtendedAttributesTo(const PosixFile& destination) const {
    std::vector<char> names;
    // The list is fetched in two steps, first its size and then its content. If it grows in
    // between, the second call fails with ERANGE and both steps are repeated.
    for (;;) {
        const ssize_t size = ::flistxattr(fd_, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return;  // a volume without attributes has none to copy
            throw FileError("read the extended attributes of", path_, errno);
        }
        if (size == 0) return;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd_, names.data(), names.size());
        if (got >= 0) {
            // Trims to what was delivered, as the list may also have shrunk since it was measured.
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) throw FileError("read the extended attributes of", path_, errno);
    }
    std::vector<char> value;
    // The names lie one after another, each ended by a zero byte. For "user.a" followed by
    // "user.bc", `at` goes from 0 to 7 to 15, which is the end.
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name.empty()) continue;
        ssize_t size;
        // Measures and fetches again for as long as the value outgrows the buffer between the two
        // calls. `size` ends up as the length delivered or as a negative failure.
        for (;;) {
            size = ::fgetxattr(fd_, name.c_str(), nullptr, 0);
            if (size < 0) break;
            value.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(fd_, name.c_str(), value.data(), value.size());
            if (size >= 0 || errno != ERANGE) break;
        }
        if (size < 0) {
            if (errno == ENODATA) continue;  // removed meanwhile
            throw FileError("read the extended attributes of", path_, errno);
        }
        // The length is `size`, not value.size(), because the value may have become shorter after
        // it was measured. Flags of 0 create the attribute or replace one already there.
        if (::fsetxattr(destination.fd_, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
            const int error = errno;
            // rfind with position 0 can match only at the start, so this is a prefix test.
            const bool systemOwned = name.rfind("security.", 0) == 0 || name.rfind("trusted.", 0) == 0;
            if (systemOwned && (error == EPERM || error == ENOTSUP || error == EACCES)) continue;
            throw FileError("copy the extended attributes to", destination.path_, error);
        }
    }
}

// The member is cleared before the system call, so when this throws, the destructor doesn't close
// the same number again, which may by then belong to another file. A second call does nothing.
void PosixFile::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close reports an error; never retry.
    if (::close(fd) != 0 && errno != EINTR) throw FileError("close", path_, errno);
}

void PosixFile::closeQuietly() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool isWritable(const fs::path& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

std::optional<std::uint64_t> availableCapacity(const fs::path& folder) noexcept {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    // Block counts are in units of f_frsize; f_bsize stands in when that is 0. For example, 1000
    // available blocks of 4096 bytes give 4,096,000.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    const std::uint64_t blocks = info.f_bavail;
    // Dividing first detects an overflow without causing one, and the result is then capped at the
    // largest 64-bit value.
    if (unit != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / unit) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return blocks * unit;
}

// The error_code overload keeps the library from throwing its own exception type, so callers see a
// FileError here too.
fs::path resolvedFilePath(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) throw FileError("find", path, ec.value());
    return resolved;
}

void removeEntry(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw FileError("remove", path, errno);
}

// The error names `to`, the file the user knows, even when the trouble lies with `from`.
void replaceByRenaming(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) throw FileError("replace", to, errno);
}

void syncFolderQuietly(const fs::path& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void copyFileContents(const fs::path& from, const fs::path& to) {
    PosixFile source = PosixFile::openForReading(from);
    const struct stat st = source.status();
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    PosixFile destination = PosixFile::createExclusive(to, st.st_mode & 07777);
    ::fchmod(destination.descriptor(), st.st_mode & 07777);  // the umask does not apply to a copy
    // One 8 MiB buffer serves the whole copy. A 20 MiB file goes in pieces of 8, 8 and 4 MiB, and
    // the next read returns 0 and ends the loop.
    std::vector<unsigned char> buffer(std::size_t{8} << 20);
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t n = source.readAt(offset, buffer.data(), buffer.size());
        if (n == 0) break;
        destination.writeAt(offset, buffer.data(), n);
        offset += n;
    }
    // Closed explicitly because the destructor would swallow an error that only shows up at close.
    destination.close();
}

}  // namespace lumivane::platform
