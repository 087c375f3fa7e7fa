#pragma once
// An open folder that later work is done relative to, so that nobody can swap the folder
// (or plant a link in it) between a check and a write: child folders are opened without
// following a link at their name, and a file is replaced by writing a new, exclusive
// temporary file beside it and renaming that over the name.
//
// Any thread; one handle is not shared between threads. Failures are FileErrors naming
// the operation, the entry and the system's reason.

#include <functional>
#include <string>
#include <filesystem>

#include "LumivaneKit/platform/file/PosixFile.h"

namespace lumivane::platform {

class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    /// Opens an existing folder (a link at the path itself is followed).
    static FolderHandle open(const std::filesystem::path& folder);

    /// The folder's path as it was opened.
    const std::filesystem::path& path() const noexcept { return path_; }
    bool isOpen() const noexcept { return fd_ >= 0; }

    /// Creates the child folder `name` when nothing is there yet (an existing entry is
    /// left alone), then opens it. Anything but a real folder at the name (a link, even
    /// to a folder, a file, a pipe) is refused.
    FolderHandle openChildFolder(const std::string& name, bool create) const;

    /// Receives the descriptor of the new file and writes all of its content, throwing
    /// when it cannot.
    using ContentWriter = std::function<void(int fd)>;

    /// Puts a complete new file under `name`: the content goes into a new hidden file of
    /// this folder that did not exist before (never through a link), is flushed, and is
    /// then renamed over `name`, replacing whatever entry was there (a link is replaced,
    /// not followed). When anything fails the temporary file is removed and `name` is
    /// left as it was. Permission bits 0644 before the umask.
    void replaceFile(const std::string& name, const ContentWriter& write) const;

    /// Writes all bytes to a descriptor, retrying short and interrupted writes.
    static void writeAll(int fd, const void* data, std::size_t length, const std::filesystem::path& shownAs);

private:
    FolderHandle(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace lumivane::platform
