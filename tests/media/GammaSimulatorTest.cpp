/*
 * Checks the washout simulation on a grey ramp, with colour tags made by hand and no movie
 * involved. Each test hands a frame and its tags to simulateQuickTimeWashout, then either compares
 * the returned reference with the one passed in, to see whether the frame was left alone, or looks
 * at single pixels.
 */
#include <gtest/gtest.h>

#include "LumivaneKit/media/GammaSimulator.h"

namespace lumivane {
namespace {

ColorMetadata tags(std::uint16_t p, std::uint16_t t, std::uint16_t m) {
    ColorMetadata c;
    c.hasColrAtom = true;
    c.colrType = "nclc";
    c.colorPrimaries = p;
    c.transferFunction = t;
    c.matrixCoefficients = m;
    return c;
}

// Column x holds grey level x in both rows, so the tests can use x itself as the level before the
// simulation.
ImageRef ramp() {
    RgbImage image(256, 2);
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 2; ++y) {
            std::uint8_t* px = image.at(x, y);
            px[0] = px[1] = px[2] = static_cast<std::uint8_t>(x);
        }
    }
    return makeImage(std::move(image));
}

TEST(GammaSimulator, LeavesMatchedAndHdrFramesAlone) {
    const ImageRef frame = ramp();
    EXPECT_EQ(GammaSimulator::simulateQuickTimeWashout(frame, tags(1, 1, 1)), frame);
    EXPECT_EQ(GammaSimulator::simulateQuickTimeWashout(frame, tags(9, 16, 9)), frame);
    // With the third argument true, the same tags that left the frame alone no longer do.
    EXPECT_NE(GammaSimulator::simulateQuickTimeWashout(frame, tags(1, 1, 1), true), frame);
    EXPECT_NE(GammaSimulator::simulateQuickTimeWashout(frame, tags(9, 16, 9), true), frame);
}

TEST(GammaSimulator, WashesOutRiskAndUntaggedFrames) {
    const ImageRef frame = ramp();
    for (const ColorMetadata& m : {tags(1, 2, 1), ColorMetadata{}}) {
        const ImageRef out = GammaSimulator::simulateQuickTimeWashout(frame, m);
        ASSERT_NE(out, frame);
        ASSERT_EQ(out->width, 256);
        ASSERT_EQ(out->height, 2);
        EXPECT_EQ(out->at(0, 0)[0], 0);      // black and white are fixed points
        EXPECT_EQ(out->at(255, 1)[2], 255);
        // At least x, not more than x: near white the lift rounds away, as 255 * (254/255)^0.817 =
        // 254.2 gives 254 again.
        for (int x = 1; x < 255; ++x) EXPECT_GE(out->at(x, 0)[1], x) << x;
        // Mid grey: 255 * 0.5^0.817 = 144.9; shadows lift most in relative terms.
        EXPECT_EQ(out->at(128, 0)[0], 145);
        // 255 * (16/255)^0.817 is about 26.6, above the bound of 24.
        EXPECT_GT(out->at(16, 0)[0], 16 * 1.5);
    }
    // Forced washout of a matched frame equals the washout of a risky one.
    EXPECT_EQ(GammaSimulator::simulateQuickTimeWashout(frame, tags(1, 1, 1), true)->pixels,
              GammaSimulator::simulateQuickTimeWashout(frame, tags(1, 2, 1))->pixels);
}

TEST(GammaSimulator, EmptyInputsComeBackUnchanged) {
    // The 1-2-1 tags would wash out a filled frame, so here only the emptiness can be what stops
    // it.
    const ImageRef none;
    EXPECT_EQ(GammaSimulator::simulateQuickTimeWashout(none, tags(1, 2, 1)), none);
    const ImageRef empty = makeImage(RgbImage());
    EXPECT_EQ(GammaSimulator::simulateQuickTimeWashout(empty, tags(1, 2, 1)), empty);
}

}  // namespace
}  // namespace lumivane
