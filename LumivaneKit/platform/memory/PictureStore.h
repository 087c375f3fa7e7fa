#pragma once
// Where pictures that wait for later work are kept without taking memory: a scratch file
// of the process that each picture is written to once and read back from, whole, as often
// as needed. Reading back gives the very bytes written.
//
// The file has no name in any folder (nobody else can open it, and it cannot be left
// behind); it is gone when the last holder of the store lets go. It is made only on a
// volume that lies on a disk, never in memory (tmpfs), where the pictures would take the
// same memory as before; and a picture is written only while the volume keeps a reserve
// free beside it, so that the store never fills a disk.
//
// Any thread; store() and load() may run on several threads at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace lumivane {

class PictureStore {
public:
    /// Free space a picture's write must leave on the volume.
    static constexpr std::uint64_t kReserveBytes = std::uint64_t{1} << 30;

    /// A store in the first of the system's temporary folders ($TMPDIR or /tmp, then
    /// /var/tmp) that lies on a disk and takes a nameless file; nothing when none does.
    static std::shared_ptr<PictureStore> createTemporary();
    /// A store in `folder`; nothing when the folder lies in memory or takes no nameless file.
    static std::shared_ptr<PictureStore> create(const std::filesystem::path& folder);

    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    /// Writes the bytes; where they lie, or nothing when they were not written (the
    /// volume would keep less than kReserveBytes free, or the write failed).
    std::optional<std::uint64_t> store(const void* data, std::size_t length);
    /// Reads back `length` bytes stored at `offset`; false when they cannot be read.
    bool load(std::uint64_t offset, void* data, std::size_t length) const;

private:
    explicit PictureStore(int fd) : fd_(fd) {}
    int fd_;
    std::atomic<std::uint64_t> end_{0};  // where the next picture goes
};

}  // namespace lumivane
