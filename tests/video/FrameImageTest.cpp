// The picture of a kept frame: in a picture store it takes no memory and comes back
// pixel for pixel on every call; where the store does not take it, it stays in memory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "LumivaneKit/platform/file/PosixFile.h"

#include "LumivaneKit/platform/memory/PictureStore.h"
#include "LumivaneKit/video/VideoScanResult.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

ImageRef gradient(int width, int height) {
    RgbImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return makeImage(std::move(image));
}

TEST(FrameImage, AStoredPictureTakesNoMemoryAndComesBackPixelForPixel) {
    const auto store = PictureStore::create(test::fixtureDir());
    ASSERT_TRUE(store) << "no scratch file could be made in " << test::fixtureDir();
    ImageRef made = gradient(64, 36);
    const std::vector<std::uint8_t> pixels = made->pixels;
    const FrameImage kept(std::move(made), store);
    const FrameImage copy = kept;

    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.width(), 64);
    EXPECT_EQ(kept.height(), 36);
    const ImageRef first = kept.rgb();
    const ImageRef second = copy.rgb();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "read back on each call, not held";
    EXPECT_TRUE(first->pixels == pixels);
    EXPECT_TRUE(second->pixels == pixels);
    EXPECT_EQ(copy, kept);
    EXPECT_EQ(copy.get(), kept.get());
    EXPECT_NE(FrameImage(gradient(64, 36), store).get(), kept.get());
}

// No store, or a store whose write fails (here: a disk that is full): the picture stays
// in memory, as it is.
TEST(FrameImage, APictureTheStoreDoesNotTakeStaysInMemory) {
    const auto store = PictureStore::create(test::fixtureDir());
    ASSERT_TRUE(store);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "store full" : "no store");
        const ImageRef made = gradient(64, 36);
        FrameImage kept;
        if (full) {
            test::FileSizeLimit limit(0);
            kept = FrameImage(made, store);
        } else {
            kept = FrameImage(made, nullptr);
        }
        EXPECT_EQ(kept.rgb(), made);
        EXPECT_EQ(kept.get(), made.get());
    }
    EXPECT_FALSE(FrameImage());
    EXPECT_FALSE(FrameImage().rgb());
}

// A stored picture that cannot be read back (here: the scratch file cut short under it)
// fails the scan instead of leaving its frame unchecked.
TEST(FrameImage, AStoredPictureThatCannotBeReadBackIsAnError) {
    const std::filesystem::path folder = test::fixtureDir() / "picture-store-cut-short";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto store = PictureStore::create(folder);
    ASSERT_TRUE(store) << "no scratch file could be made in " << folder;
    const FrameImage kept(gradient(64, 36), store);
    ASSERT_TRUE(kept.rgb());
    // The store's nameless file is the descriptor that points into the folder.
    int cut = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(folder.string() + "/")) {
            ASSERT_EQ(::ftruncate(std::stoi(entry.path().filename().string()), 0), 0);
            ++cut;
        }
    }
    ASSERT_EQ(cut, 1) << "the store's file was not found among the process's descriptors";
    EXPECT_THROW(kept.rgb(), platform::FileError);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumivane
