// Replacing a file through an open folder, as the settings, the marker and certificate
// exports and the watch folder's deliverables do, for names at the file system's limit.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/platform/file/FolderHandle.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// The new content goes under a hidden name beside the file first; for a name of the
// longest length (four-byte characters) that name fits too, and only the file remains.
// One byte more is a name the system refuses: its reason, naming the file, nothing left.
TEST(FolderHandle, ReplacesAFileUnderTheLongestNameAndReportsOneTooLong) {
    test::TempDir dir;
    const platform::FolderHandle folder = platform::FolderHandle::open(dir.path());
    std::string name;
    for (int i = 0; i < 62; ++i) name += "\U0001F3AC";
    name += "ab.csv";
    ASSERT_EQ(name.size(), 254u);
    for (const std::string& fits : {name, "." + name}) {
        SCOPED_TRACE(fits.size());
        folder.replaceFile(fits, [&](int fd) { platform::FolderHandle::writeAll(fd, "new", 3, dir / fits); });
        folder.replaceFile(fits, [&](int fd) { platform::FolderHandle::writeAll(fd, "newer", 5, dir / fits); });
        EXPECT_EQ(test::readFileBytes(dir / fits), "newer");
    }
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);

    const std::string tooLong = "x" + name + "y";
    try {
        folder.replaceFile(tooLong, [&](int fd) { platform::FolderHandle::writeAll(fd, "new", 3, dir / tooLong); });
        ADD_FAILURE() << "a name of 256 bytes was taken";
    } catch (const platform::FileError& error) {
        EXPECT_EQ(error.errorNumber(), ENAMETOOLONG);
        EXPECT_NE(std::string(error.what()).find("\u201C" + tooLong + "\u201D: " + std::strerror(ENAMETOOLONG)),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace lumivane
