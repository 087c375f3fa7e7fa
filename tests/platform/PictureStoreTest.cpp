// The scratch file that kept pictures wait in: every picture comes back byte for byte,
// also when several threads store at once, and no store is made where it would take
// memory after all.

#include "LumivaneKit/platform/memory/PictureStore.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace lumivane {
namespace {

TEST(PictureStoreConcurrency, PicturesComeBackByteForByteFromConcurrentWriters) {
    const auto store = PictureStore::create(test::fixtureDir());
    ASSERT_TRUE(store) << "no scratch file could be made in " << test::fixtureDir();

    // Four writers, each storing pictures of its own bytes and sizes.
    constexpr int kWriters = 4, kPictures = 16;
    std::vector<std::vector<std::pair<std::uint64_t, std::string>>> stored(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int p = 0; p < kPictures; ++p) {
                std::string bytes(1000 + 4099 * static_cast<std::size_t>(w * kPictures + p), '\0');
                for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + w * 7 + p) & 0xFF);
                if (const auto at = store->store(bytes.data(), bytes.size())) stored[w].emplace_back(*at, bytes);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_EQ(stored[w].size(), static_cast<std::size_t>(kPictures)) << "writer " << w;
        for (const auto& [at, bytes] : stored[w]) {
            std::string back(bytes.size(), '\0');
            ASSERT_TRUE(store->load(at, back.data(), back.size()));
            EXPECT_EQ(back, bytes) << "writer " << w << " at " << at;
        }
    }
    char beyond[16];
    EXPECT_FALSE(store->load(std::uint64_t{1} << 40, beyond, sizeof beyond)) << "nothing was stored there";
}

TEST(PictureStore, NoStoreInAFolderThatLiesInMemory) {
    struct statfs volume {};
    ASSERT_EQ(::statfs("/dev/shm", &volume), 0) << "this test needs /dev/shm";
    ASSERT_EQ(volume.f_type, static_cast<decltype(volume.f_type)>(TMPFS_MAGIC)) << "/dev/shm is not a tmpfs here";
    EXPECT_FALSE(PictureStore::create("/dev/shm"));
    EXPECT_FALSE(PictureStore::create(test::fixtureDir() / "no such folder"));
}

}  // namespace
}  // namespace lumivane
