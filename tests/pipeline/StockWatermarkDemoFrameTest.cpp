// The demo master's stock watermark as the text-recognition suite gets it: white text
// at less than half opacity over a warm picture, with a lighter box moving under part
// of the lettering.

#include <gtest/gtest.h>

#include "LumivaneKit/model/ScanConfiguration.h"
#include "LumivaneKit/pipeline/DemoVideoGenerator.h"
#include "LumivaneKit/video/VisionAIEngine.h"

namespace lumivane {
namespace {

namespace demo = DemoVideoGenerator;

// The frame as the scanner keeps it for the vision stage: RGB, no wider than 1280
// pixels (the demo master is exactly that wide, so it keeps its size).
SampledVideoFrame demoFrame(int n, bool fixedRevision) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(demo::kWidth) * demo::kHeight * 4, 0);
    demo::renderDemoFrame(bgra.data(), demo::kWidth * 4, n, demo::kWidth, demo::kHeight, fixedRevision);
    RgbImage image(demo::kWidth, demo::kHeight);
    for (std::size_t i = 0, j = 0; i < bgra.size(); i += 4, j += 3) {
        image.pixels[j] = bgra[i + 2];
        image.pixels[j + 1] = bgra[i + 1];
        image.pixels[j + 2] = bgra[i];
    }
    SampledVideoFrame frame;
    frame.frameIndex = n;
    frame.timeSeconds = static_cast<double>(n) / demo::kFrameRate;
    frame.meanLuma = 0.35f;
    frame.cgImage = makeImage(std::move(image));
    return frame;
}

std::vector<QCIssue> watermarkFindings(const SampledVideoFrame& frame) {
    ScanConfiguration config;
    config.enableTitleSpellcheck = config.enableSafeZoneCheck = config.enablePrivacyRadar = false;
    VideoMediaInfo info;
    info.width = demo::kWidth;
    info.height = demo::kHeight;
    info.frameRate = demo::kFrameRate;
    return VisionAIEngine::runOCRSuiteParallel(info, {frame}, config, demo::kFrameRate, nullptr).first;
}

TEST(StockWatermarkDemoFrame, FoundWhereTheLighterBoxCutsThroughTheLettering) {
    const auto issues = watermarkFindings(demoFrame(90, false));
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].category, QCCategory::stockWatermark);
    EXPECT_EQ(issues[0].severity, QCSeverity::critical);
    EXPECT_EQ(issues[0].title, "Unlicensed Shutterstock Watermark Found");
    EXPECT_EQ(issues[0].frameIndex, 90);
    // The fixed revision has the same picture without the watermark.
    EXPECT_TRUE(watermarkFindings(demoFrame(90, true)).empty());
}

}  // namespace
}  // namespace lumivane
