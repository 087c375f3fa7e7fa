// The verdict and severity colours, and the pill badge's size and drawing.

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"

using namespace lumivane;

// Verdicts and severities share their colours, so a failed verdict looks like a critical issue.
// The severity info has no verdict to match and takes the accent colour.
TEST(LVTheme, VerdictAndSeverityColours) {
    EXPECT_EQ(LVTheme::color(QCVerdict::passed), LVTheme::pass());
    EXPECT_EQ(LVTheme::color(QCVerdict::warnings), LVTheme::warning());
    EXPECT_EQ(LVTheme::color(QCVerdict::failed), LVTheme::critical());

    EXPECT_EQ(LVTheme::color(QCSeverity::critical), LVTheme::critical());
    EXPECT_EQ(LVTheme::color(QCSeverity::warning), LVTheme::warning());
    EXPECT_EQ(LVTheme::color(QCSeverity::info), LVTheme::accent());
    EXPECT_EQ(LVTheme::color(QCSeverity::pass), LVTheme::pass());
}

TEST(LVPillBadge, SizeIsTheContentPlusPadding) {
    const QString text = QStringLiteral("QC PASSED · 0 ISSUES");
    // Expected sizes come from the badge's own font, so the test holds whichever font the machine
    // supplies.
    const QFontMetricsF metrics(LVPillBadge::textFont());
    const double textWidth = metrics.horizontalAdvance(text);

    const LVPillBadge::Layout plain = LVPillBadge::layout(text, false);
    // The 16 is 8 of padding on each side.
    EXPECT_DOUBLE_EQ(plain.size.width(), textWidth + 16);
    EXPECT_DOUBLE_EQ(plain.size.height(), metrics.height() + 7);
    EXPECT_FALSE(plain.icon.has_value());
    EXPECT_DOUBLE_EQ(plain.text.left(), 8) << "no gap before the text without a symbol";

    const LVPillBadge::Layout withIcon = LVPillBadge::layout(text, true);
    const double side = LVIcons::symbolSide(LVPillBadge::iconPoints);
    // From left to right: 8 padding, the symbol, a gap of 4, the text and 8 padding.
    EXPECT_DOUBLE_EQ(withIcon.size.width(), textWidth + side + 4 + 16);
    ASSERT_TRUE(withIcon.icon.has_value());
    EXPECT_DOUBLE_EQ(withIcon.icon->left(), 8);
    EXPECT_DOUBLE_EQ(withIcon.text.left(), 8 + side + 4);
    EXPECT_NEAR(withIcon.icon->center().y(), withIcon.text.center().y(), 1e-9) << "items centred vertically";

    LVPillBadge widget(text, LVTheme::critical(), QStringLiteral("exclamationmark.triangle.fill"));
    // The hint is in whole pixels and rounds up: a width of 120.3 gives 121, where 120 would cut
    // the text.
    EXPECT_EQ(widget.sizeHint().width(), static_cast<int>(std::ceil(withIcon.size.width())));
}

TEST(LVPillBadge, CriticalBadgeOnCanvasIsADarkRedPillWithRedText) {
    LVPillBadge badge(QStringLiteral("ACTION REQUIRED"), LVTheme::critical());
    badge.resize(badge.sizeHint());
    QImage image(badge.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(LVTheme::canvas());
    // With `DrawChildren` alone the widget's window background is not painted, so the canvas stays
    // visible wherever the badge draws nothing.
    badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // Outside the rounded corner the canvas shows; inside the padding the fill is red at 0.16.
    EXPECT_EQ(image.pixel(0, 0), LVTheme::canvas().rgb());
    // x = 3 lies in the left padding, clear of the text, and half the height is clear of the
    // rounded corners.
    const QColor fill = image.pixelColor(3, image.height() / 2);
    const QColor& red = LVTheme::critical();
    const QColor& canvas = LVTheme::canvas();
    // Plain blending over the canvas: from 0.10 towards 0.90 at 0.16 gives 0.228. The tolerance of
    // 0.02 is about 5 steps of 255.
    EXPECT_NEAR(fill.redF(), canvas.redF() + (red.redF() - canvas.redF()) * 0.16, 0.02);
    EXPECT_NEAR(fill.greenF(), canvas.greenF() + (red.greenF() - canvas.greenF()) * 0.16, 0.02);

    // The text is drawn in the full colour.
    int textPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 8; x < image.width() - 8; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Counts strong red only. The fill is mostly canvas and stays far below 200, and faint
            // edge pixels of the letters drop out as well.
            textPixels += pixel.red() > 200 && pixel.green() < 110 ? 1 : 0;
        }
    }
    // A low bar: enough to show that letters were drawn, without depending on the shapes of one
    // font.
    EXPECT_GT(textPixels, 20);
}
