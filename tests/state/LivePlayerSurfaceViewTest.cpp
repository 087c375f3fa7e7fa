// The live player surface: geometry of the fitted picture, and the surface playing a 16:9
// movie in a 4:3 widget (saved as a PNG in the build folder for a look).

#include "LumivaneKit/state/LivePlayerSurfaceView.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/FFmpegAuditionEngine.h"
#include "state/AuditionEngineFixtures.h"

namespace lumivane {
namespace {

struct FitCase {
    QSizeF picture;
    QRectF bounds;
    QRectF expected;
};

class SurfaceFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(SurfaceFit, KeepsTheShapeCentredInTheBounds) {
    const FitCase c = GetParam();
    EXPECT_EQ(LivePlayerSurfaceView::fittedRect(c.picture, c.bounds), c.expected);
}

// In the first row the scale is the smaller of 400/1920 and 300/1080, giving 400 x 225 with (300 -
// 225) / 2 = 37.5 above. In the second, 90/480 wins: 120 x 90, with (320 - 120) / 2 = 100 at the
// left. A picture or bounds without width must give an empty rectangle.
INSTANTIATE_TEST_SUITE_P(
    LivePlayerSurfaceView, SurfaceFit,
    ::testing::Values(FitCase{{1920, 1080}, {0, 0, 400, 300}, {0, 37.5, 400, 225}},     // letterbox
                      FitCase{{640, 480}, {0, 0, 320, 90}, {100, 0, 120, 90}},           // pillarbox
                      FitCase{{320, 180}, {10, 20, 640, 360}, {10, 20, 640, 360}},       // exact, offset
                      FitCase{{0, 180}, {0, 0, 400, 300}, {}}, FitCase{{320, 180}, {0, 0, 0, 300}, {}}));

TEST(LivePlayerSurfaceView, PlaysASixteenByNineMovieLetterboxedInAFourByThreeWidget) {
    const auto movie = test::numberedMovieWithTone();
    AuditionEngineOptions options;
    AuditionPlayerController player(std::make_unique<FFmpegAuditionEngine>(options));
    LivePlayerSurfaceView view(player.player());
    view.resize(400, 300);
    view.show();
    player.load(movie, 0);
    // qWaitFor keeps the event loop turning while it waits; a plain sleep would hold up whatever
    // the player and the view deliver through it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.player()->currentFrame() != nullptr; }, 20000));
    player.seek(0.2);
    player.togglePlayPause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::frameIndex(player.player()->currentFrame()) >= 8; }, 20000));
    ASSERT_TRUE(player.isPlaying());
    const ImageRef frame = player.player()->currentFrame();
    EXPECT_LE(frame->width, 400) << "frames come scaled for the surface";

    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB888);
    const QString dir = QStringLiteral(LUMIVANE_BINARY_DIR) + QStringLiteral("/screens");
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/live_player_surface_16x9_in_4x3.png")));

    // The pixel positions below are widget coordinates, so they hold only if the grab has one
    // pixel per widget unit.
    ASSERT_EQ(shot.size(), QSize(400, 300));
    const auto grey = [&](int x, int y) { return qGray(shot.pixel(x, y)); };
    // The picture spans y 37.5 to 262.5, so rows 37 and 262 are half covered and their grey
    // depends on blending. Rows 36 and 263 lie wholly in the bars, 39 and 260 wholly in the
    // picture.
    for (int x : {0, 100, 200, 399}) {
        EXPECT_EQ(grey(x, 36), 0) << "bar above at x " << x;
        EXPECT_EQ(grey(x, 263), 0) << "bar below at x " << x;
        EXPECT_GT(grey(x, 39), 20) << "picture's top edge at x " << x;
        EXPECT_GT(grey(x, 260), 20) << "picture's bottom edge at x " << x;
    }
    // The picture fills 400 x 225 from y 37.5: its blocks sit at mid height.
    RgbImage picture(400, 225);
    // Copies rows 38 to 262 of the grab, dropping the half pixel of the picture's offset.
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 400; ++x) {
            const QRgb p = shot.pixel(x, y + 38);
            std::uint8_t* d = picture.at(x, y);
            d[0] = static_cast<std::uint8_t>(qRed(p));
            d[1] = static_cast<std::uint8_t>(qGreen(p));
            d[2] = static_cast<std::uint8_t>(qBlue(p));
        }
    // This index is read from the painted pixels, so it shows that the view drew a late frame,
    // where the wait above only showed that the player held one.
    EXPECT_GE(test::frameIndex(makeImage(std::move(picture))), 8);
    player.pause(false);
}

}  // namespace
}  // namespace lumivane
