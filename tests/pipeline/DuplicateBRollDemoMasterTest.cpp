// Duplicate B-roll on the demo master as a scan sees it: the skyline shot drawn again
// at the end is found as a re-use of the opening, and nothing else is.

#include <gtest/gtest.h>

#include "LumivaneKit/media/MediaInspector.h"
#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/video/DuplicateBRollDetector.h"
#include "LumivaneKit/video/VideoFrameScanner.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {

TEST(DuplicateBRollDemoMaster, SkylineReuseIsTheOnlyFinding) {
    test::TempDir dir;
    const auto master = dir / "demo.mov";
    DemoVideoGenerator::generateDemoMaster(master, false);
    const VideoMediaInfo info = MediaInspector::inspect(master);
    const ScanConfiguration config;
    const VideoScanResult scan = VideoFrameScanner::scan(info, config, {});
    ASSERT_GE(scan.sampledFrames.size(), 4u);

    const auto issues = VisionAIEngine::detectDuplicateBRoll(scan.sampledFrames, config.duplicateBRollMaxDistance,
                                                             config.duplicateBRollMinSeparationSeconds, 24);
    ASSERT_EQ(issues.size(), 1u);
    // The repeat lies in frames 180 to 239, the first use in frames 0 to 35.
    EXPECT_GE(issues[0].frameIndex, 180);
    const std::string first = issues[0].metadata.at("firstTimecode");
    EXPECT_TRUE(first <= "00:00:01:11") << first;
    EXPECT_NE(issues[0].title.find("% Match)"), std::string::npos);
    EXPECT_GE(issues[0].confidence, 0.9);
}

}  // namespace
}  // namespace lumivane
