#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LumivaneKit/platform/concurrency/ParallelBands.h"

namespace lumivane {
namespace {

// Every index is covered exactly once by bands of at least the asked length (the last
// band of an uneven split aside), whatever the count.
TEST(ParallelBandsConcurrency, BandsCoverEveryIndexOnce) {
    const std::pair<int, int> cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 8}, {100, 8}, {1081, 48}, {4096, 1}, {50, 0}};
    for (const auto& [count, minBand] : cases) {
        std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
        std::atomic<int> shortest{count};
        forEachBand(count, minBand, [&](int begin, int end) {
            if (end - begin < shortest) shortest = end - begin;
            for (int i = begin; i < end; ++i) ++hits[static_cast<std::size_t>(i)];
        });
        for (int i = 0; i < count; ++i) ASSERT_EQ(hits[static_cast<std::size_t>(i)].load(), 1) << count << " at " << i;
        if (count >= minBand && minBand > 0) {
            EXPECT_GE(shortest.load(), minBand) << count;
        }
    }
}

// Calls from several threads at once, and calls made from inside a band, finish: a
// caller works on its own bands while it waits, so no call waits on a busy worker.
TEST(ParallelBandsConcurrency, ConcurrentAndNestedCallsFinish) {
    std::atomic<long long> total{0};
    std::vector<std::jthread> callers;
    const int callerCount = static_cast<int>(bandWorkerCount()) + 2;
    for (int c = 0; c < callerCount; ++c) {
        callers.emplace_back([&] {
            forEachBand(64, 1, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    forEachBand(100, 1, [&](int b, int e) { total += e - b; });
                }
            });
        });
    }
    callers.clear();
    EXPECT_EQ(total.load(), static_cast<long long>(callerCount) * 64 * 100);
}

}  // namespace
}  // namespace lumivane
