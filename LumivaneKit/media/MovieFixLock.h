#pragma once
// The exclusive advisory lock a colour-tag fix holds on its movie from its first look at
// the file to its last step, so that two fixes of one movie never overlap (internal to
// the colour-tag writer; exposed for tests).

#include <filesystem>
#include <string>

#include "LumivaneKit/platform/file/PosixFile.h"

namespace lumivane::QuickTimeAtomPatcher {

class MovieFixLock {
public:
    /// Locks the movie (the file a link points at). Refuses at once, with
    /// AtomPatchError::writeFailed "“<name>” is being fixed by another run. Your video was
    /// not changed.", when another fix holds the lock; opening failures pass through.
    static MovieFixLock acquire(const std::filesystem::path& movie);

    /// The refusal text of a busy movie.
    static std::string busyMessage(const std::filesystem::path& movie);

private:
    explicit MovieFixLock(platform::PosixFile file) : file_(std::move(file)) {}
    platform::PosixFile file_;  // the lock lives as long as this descriptor
};

}  // namespace lumivane::QuickTimeAtomPatcher
