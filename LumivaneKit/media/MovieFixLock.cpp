#include "LumivaneKit/media/MovieFixLock.h"

#include "LumivaneKit/media/AtomPatchError.h"

namespace lumivane::QuickTimeAtomPatcher {

std::string MovieFixLock::busyMessage(const std::filesystem::path& movie) {
    return "\xE2\x80\x9C" + movie.filename().string() +
           "\xE2\x80\x9D is being fixed by another run. Your video was not changed.";
}

MovieFixLock MovieFixLock::acquire(const std::filesystem::path& movie) {
    // An insertion ends by renaming a new file over the movie. A run that opened the old
    // file just before that and locked it just after holds a lock on a file that is no
    // longer the movie, so the lock counts only when the name still leads to it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        platform::PosixFile file = platform::PosixFile::openForReading(movie);
        if (!file.tryLockExclusive()) throw AtomPatchError::writeFailed(busyMessage(movie));
        if (file.isFileAt(movie)) return MovieFixLock(std::move(file));
    }
    throw AtomPatchError::writeFailed(busyMessage(movie));
}

}  // namespace lumivane::QuickTimeAtomPatcher
