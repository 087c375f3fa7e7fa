// The face layer on a real photograph: one frontal face in the right place with its lip
// points around the mouth; nothing on a picture without a face.

#include <gtest/gtest.h>

#include <algorithm>

#include "LumivaneKit/platform/face/FaceLandmarks.h"
#include "support/PngImage.h"

namespace lumivane {
namespace {

struct Extent {
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
};

Extent extentOf(const platform::FaceLandmarkRegion& region) {
    Extent e;
    for (const auto& p : region.normalizedPoints) {
        e.minX = std::min(e.minX, p.x);
        e.maxX = std::max(e.maxX, p.x);
        e.minY = std::min(e.minY, p.y);
        e.maxY = std::max(e.maxY, p.y);
    }
    return e;
}

TEST(FaceLandmarks, PhotographHasOneFaceWithLipsAroundTheMouth) {
    const RgbImage photo = test::loadPng(test::facePhotoPath());
    ASSERT_EQ(photo.width, 512);
    const auto faces = platform::detectFaceLandmarks(photo);
    ASSERT_EQ(faces.size(), 1u);
    const auto& face = faces[0];
    // The face sits left of centre in the upper half of the photograph.
    EXPECT_NEAR(face.boundingBox.x + face.boundingBox.width / 2, 0.44, 0.05);
    EXPECT_NEAR(face.boundingBox.y + face.boundingBox.height / 2, 0.25, 0.05);
    EXPECT_NEAR(face.boundingBox.width, 0.17, 0.04);
    ASSERT_TRUE(face.landmarks.has_value());
    ASSERT_TRUE(face.landmarks->innerLips.has_value());
    ASSERT_TRUE(face.landmarks->outerLips.has_value());
    EXPECT_EQ(face.landmarks->innerLips->pointCount(), 8u);
    EXPECT_EQ(face.landmarks->outerLips->pointCount(), 12u);
    // Face-box units with the origin at the bottom-left: the mouth is centred across the
    // face and in its lower part; the inner lips lie inside the outer lips.
    const Extent inner = extentOf(*face.landmarks->innerLips);
    const Extent outer = extentOf(*face.landmarks->outerLips);
    EXPECT_NEAR((outer.minX + outer.maxX) / 2, 0.5, 0.08);
    EXPECT_GT(outer.minY, 0.05);
    EXPECT_LT(outer.maxY, 0.45);
    EXPECT_GT(outer.maxX - outer.minX, 0.35);
    EXPECT_GE(inner.minX, outer.minX);
    EXPECT_LE(inner.maxX, outer.maxX);
    EXPECT_GE(inner.minY, outer.minY);
    EXPECT_LE(inner.maxY, outer.maxY);
    // A smiling, slightly open mouth: clearly wider than high.
    const double aperture = (inner.maxY - inner.minY) / (inner.maxX - inner.minX);
    EXPECT_GT(aperture, 0.1);
    EXPECT_LT(aperture, 0.5);
}

TEST(FaceLandmarks, NoFaceInAPlainPictureOrAnEmptyOne) {
    RgbImage plain(160, 90);
    std::fill(plain.pixels.begin(), plain.pixels.end(), std::uint8_t{90});
    EXPECT_TRUE(platform::detectFaceLandmarks(plain).empty());
    EXPECT_TRUE(platform::detectFaceLandmarks(RgbImage()).empty());
}

}  // namespace
}  // namespace lumivane
