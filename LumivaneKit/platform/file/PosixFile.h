#pragma once
// A thin layer over POSIX files for the parts that read and rewrite movie containers
// byte by byte: an owned descriptor with positioned reads and writes, and the few
// folder operations the colour-tag rewrite needs. Every failure is a FileError that
// names the operation, the file and the system's reason.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "LumivaneKit/model/Errors.h"

namespace lumivane::platform {

/// A failed file operation; code() is the errno value.
class FileError : public LumivaneError {
public:
    FileError(const std::string& operation, const std::filesystem::path& path, int errorNumber);
    /// With a reason of our own in place of the system's text for errorNumber.
    FileError(const std::string& operation, const std::filesystem::path& path, int errorNumber,
              const std::string& reason);
    int errorNumber() const noexcept { return code(); }
};

/// Why a path cannot be opened as a file of media: the errno value and the text that
/// says so ("it is a named pipe (FIFO), not a regular file", or the system's text when
/// the path cannot be looked up).
struct NotARegularFile {
    int errorNumber = 0;
    std::string reason;
};

/// Nothing when the path names a regular file after following links; otherwise why
/// not. Looks only at the entry, never opens it, so a named pipe or a device cannot
/// block the caller.
std::optional<NotARegularFile> checkRegularFile(const std::filesystem::path& path);

/// Throws FileError ("Could not <operation> “name”: <reason>") unless the path names a
/// regular file after following links.
void requireRegularFile(const std::filesystem::path& path, const std::string& operation = "open");

class PosixFile {
public:
    PosixFile() = default;
    ~PosixFile();
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    /// Opens an existing regular file read-only (following links). Anything else (a
    /// folder, a named pipe, a device) is refused without blocking.
    static PosixFile openForReading(const std::filesystem::path& path);
    /// Opens an existing regular file for reading and writing (following links); never
    /// creates, and refuses what is not a regular file as openForReading does.
    static PosixFile openForUpdating(const std::filesystem::path& path);
    /// Creates a new file that must not exist yet, without following a link at its
    /// name, write-only, with the given permission bits (before the umask).
    static PosixFile createExclusive(const std::filesystem::path& path, mode_t mode);

    bool isOpen() const noexcept { return fd_ >= 0; }
    int descriptor() const noexcept { return fd_; }
    const std::filesystem::path& path() const noexcept { return path_; }

    /// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    /// Writes all `count` bytes at `offset`.
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t count) const;
    /// Size of the file now (seek to the end).
    std::uint64_t sizeBySeekingToEnd() const;
    struct stat status() const;
    /// Flushes the file's data and metadata to storage.
    void sync() const;
    /// Takes an exclusive advisory lock (flock) on the open file without waiting. False
    /// when another open of the file holds a lock (in this process or another); the lock
    /// goes with the descriptor when it closes.
    bool tryLockExclusive() const;
    /// Whether `path`, following links, names the very file this descriptor has open
    /// (same device and inode).
    bool isFileAt(const std::filesystem::path& path) const;
    /// Copies every extended attribute of this file onto `destination`. Attributes of
    /// the security and trusted namespaces that the system does not let us set are
    /// left to it; any other failure throws.
    void copyExtendedAttributesTo(const PosixFile& destination) const;
    /// Closes the descriptor, reporting a failure of the close itself.
    void close();
    /// Closes the descriptor and ignores any failure.
    void closeQuietly() noexcept;

private:
    PosixFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    /// Opens with the flags (close-on-exec added), retrying when interrupted; a failure
    /// throws FileError naming `operation`.
    static PosixFile openWith(const std::filesystem::path& path, int flags, mode_t mode, const char* operation);
    /// Opens an existing file without blocking, makes sure it is a regular file, then
    /// switches the descriptor back to blocking reads and writes.
    static PosixFile openRegular(const std::filesystem::path& path, int flags, const char* operation);
    int fd_ = -1;
    std::filesystem::path path_;
};

/// Whether the file a path names may be written by this process (its effective user
/// and groups), following links. False on a read-only file or volume.
bool isWritable(const std::filesystem::path& path);

/// Bytes available to an unprivileged writer on the volume holding `folder`, or nothing
/// when the system does not say.
std::optional<std::uint64_t> availableCapacity(const std::filesystem::path& folder) noexcept;

/// The file a path names, with every symbolic link resolved (the file itself must exist).
std::filesystem::path resolvedFilePath(const std::filesystem::path& path);

/// Removes a directory entry without following a link at its name; a missing entry
/// is no failure.
void removeEntry(const std::filesystem::path& path);

/// Atomically puts `from` in the place and under the name of `to` (same volume).
void replaceByRenaming(const std::filesystem::path& from, const std::filesystem::path& to);

/// Flushes a folder's entries to storage; failures are ignored.
void syncFolderQuietly(const std::filesystem::path& folder) noexcept;

/// Copies a file's bytes into a new file (which must not exist) with the source's
/// permission bits.
void copyFileContents(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace lumivane::platform
