/*
 * Takes size and modification time from a single stat call, so both describe the same moment, and
 * gives no stamp when the call fails or the path is not a regular file.
 */
#include "LumivaneKit/automation/WatchFolderJob.h"

#include <sys/stat.h>

namespace lumivane {

std::optional<WatchFileStamp> WatchFileStamp::read(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    WatchFileStamp stamp;
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modified = std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                     std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    return stamp;
}

}  // namespace lumivane
