// Frame work and the heap: overlapping scans end once, when the last of them ends, and
// the pools that wake to give back their memory then keep serving work.

#include "LumivaneKit/platform/memory/FrameMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>

#include "LumivaneKit/platform/concurrency/WorkerPool.h"

namespace lumivane {
namespace {

TEST(FrameMemory, FrameWorkEndsWhenTheLastOfOverlappingScopesEnds) {
    const unsigned start = frameWorkEndings();
    {
        std::optional<FrameWorkScope> first(std::in_place);
        {
            const FrameWorkScope second;
        }
        EXPECT_EQ(frameWorkEndings(), start) << "another scan still runs";
        first.reset();
        EXPECT_EQ(frameWorkEndings(), start + 1);
    }
    { const FrameWorkScope again; }
    EXPECT_EQ(frameWorkEndings(), start + 2);
}

TEST(FrameMemoryConcurrency, PoolWorkersWokenAtTheEndOfFrameWorkKeepServingJobs) {
    WorkerPool pool(3);
    std::atomic<int> done{0};
    for (int round = 0; round < 3; ++round) {
        { const FrameWorkScope scan; }  // wakes the idle workers
        std::promise<void> all;
        const int target = 6 * (round + 1);
        for (int i = 0; i < 6; ++i) {
            pool.submit([&done, &all, target] {
                if (++done == target) all.set_value();
            });
        }
        all.get_future().get();
    }
    EXPECT_EQ(done, 18);
}

}  // namespace
}  // namespace lumivane
