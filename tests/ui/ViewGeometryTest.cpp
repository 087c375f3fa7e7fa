// The picture fit and the strip time mapping every view shares.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "LumivaneKit/ui/ViewGeometry.h"

using namespace lumivane;

namespace {

struct FitCase {
    QSizeF picture;
    QRectF area;
    QRectF expected;
};

TEST(ViewGeometry, AspectFitCentresThePictureAtTheSmallerScale) {
    const FitCase cases[] = {
        {{1920, 1080}, {0, 0, 1000, 800}, {0, 118.75, 1000, 562.5}},  // wide picture: bars above and below
        {{1920, 1080}, {0, 0, 800, 600}, {0, 75, 800, 450}},
        {{1080, 1920}, {0, 0, 1000, 800}, {275, 0, 450, 800}},         // portrait: bars left and right
        {{1280, 720}, {10, 20, 640, 360}, {10, 20, 640, 360}},         // exact fit keeps the area's origin
        {{0, 0}, {0, 0, 300, 200}, {50, 0, 200, 200}},                 // 0×0 counts as 1×1
    };
    for (const FitCase& c : cases) {
        const QRectF r = view::aspectFitRect(c.picture, c.area);
        EXPECT_DOUBLE_EQ(r.x(), c.expected.x()) << c.picture.width() << "x" << c.picture.height();
        EXPECT_DOUBLE_EQ(r.y(), c.expected.y());
        EXPECT_DOUBLE_EQ(r.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(r.height(), c.expected.height());
    }
}

TEST(ViewGeometry, NormalizedBoxLandsOnTheFittedPicture) {
    const QRectF fitted(0, 118.75, 1000, 562.5);
    const QRectF box = view::mapNormalizedBox(NormalizedBox{0.5, 0.8, 0.25, 0.1}, fitted);
    EXPECT_DOUBLE_EQ(box.x(), 500);
    EXPECT_DOUBLE_EQ(box.y(), 118.75 + 450);
    EXPECT_DOUBLE_EQ(box.width(), 250);
    EXPECT_DOUBLE_EQ(box.height(), 56.25);
}

TEST(ViewGeometry, StripTimesUseTheDurationGuard) {
    struct Case {
        double x, width, duration, expectedSeconds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {496, 500, 100, 99.2},
        {250, 500, 10, 5},
        {-20, 500, 10, 0},      // left of the strip
        {900, 500, 10, 10},     // right of the strip
        {250, 500, 0, 0.05},    // a movie of no length spans 0.1 s
        {0.5, 0.5, 10, 5},      // a strip under 1 pt wide divides by 1
        {250, 500, nan, 0.05},  // an unknown duration counts as none
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(view::seekTimeForPress(c.x, c.width, c.duration), c.expectedSeconds, 1e-9)
            << "x " << c.x << " width " << c.width << " duration " << c.duration;
    }
    EXPECT_DOUBLE_EQ(view::timeToX(5, 10, 500), 250);
    EXPECT_DOUBLE_EQ(view::timeToX(0.05, 0, 500), 250);
    EXPECT_DOUBLE_EQ(view::timeToX(110, 100, 500), 550);  // past the end is not clamped here
}

}  // namespace
