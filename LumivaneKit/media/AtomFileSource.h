#pragma once
// The reader's byte source over an open file (internal to the colour-tag reader and writer).

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/platform/file/PosixFile.h"

namespace lumivane {

class FileAtomSource final : public AtomByteSource {
public:
    explicit FileAtomSource(const platform::PosixFile& file) : file_(file) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
        return file_.readAt(offset, buffer, count);
    }
    std::uint64_t size() override { return file_.sizeBySeekingToEnd(); }

private:
    const platform::PosixFile& file_;
};

}  // namespace lumivane
