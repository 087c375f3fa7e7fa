// Every symbol the views name has a drawing of its own; unknown names stay visible.

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/ui/LVIcons.h"

using namespace lumivane;

namespace {

// Draws one symbol in white over a clear square, so the alpha of a pixel alone tells whether it
// was drawn on.
QImage render(const std::string& name, int side = 48) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this fill, both the ink counts and the image
    // comparisons would depend on leftover memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LVIcons::paint(painter, QRectF(0, 0, side, side), name, Qt::white);
    return image;
}

// Counts pixels more than about half opaque: alpha 129 counts, 128 does not, so faint antialiased
// edges add nothing.
int inkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

// The symbol names the window, the drop zone, the workspace, the dashboards and the
// menu-bar item use, besides the finding categories' own.
const char* const viewSymbols[] = {
    "arrow.down.doc.fill", "arrow.left.and.right", "arrow.right", "arrow.triangle.2.circlepath.circle.fill",
    "arrow.triangle.branch", "arrow.uturn.backward", "bolt.circle.fill", "bolt.fill", "bolt.shield.fill",
    "checkmark.circle.fill", "checkmark.seal.fill", "chevron.left", "chevron.right", "circle.fill", "cpu",
    "doc.on.doc", "doc.richtext.fill", "exclamationmark.triangle.fill", "eye.circle.fill", "film",
    "film.stack.fill", "folder", "folder.badge.gearshape", "folder.badge.plus", "folder.fill", "gobackward.5",
    "hourglass", "iphone", "iphone.radiowaves.left.and.right", "line.diagonal", "pause.circle.fill", "pause.fill",
    "play.circle.fill", "play.fill", "play.rectangle.fill", "plus.circle", "rectangle.split.2x1.fill",
    "sparkles", "square.split.2x1.fill", "square.stack.3d.up", "text.book.closed", "trash", "viewfinder",
    "viewfinder.circle.fill", "wand.and.stars", "waveform.path.ecg", "wrench.and.screwdriver.fill",
};

}  // namespace

TEST(LVIcons, EveryNamedSymbolHasItsOwnVisibleDrawing) {
    // The set merges names that both the views and the finding categories use, so each is checked
    // once.
    std::set<std::string> names(std::begin(viewSymbols), std::end(viewSymbols));
    for (QCCategory category : QCCategory::allCases()) {
        names.insert(category.systemImage());
    }
    // Unknown names still draw something, so ink alone cannot prove that a symbol exists. Each
    // image is therefore also compared with this one.
    const QImage fallback = render("no.such.symbol");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(LVIcons::contains(name));
        const QImage image = render(name);
        // The division is between integers: 2304 / 25 gives 92, so a symbol needs at least 93
        // inked pixels.
        EXPECT_GT(inkPixels(image), 48 * 48 / 25) << "draws too little to be seen";
        EXPECT_NE(image, fallback);
    }
}

// Uses the pixels of each image as a map key, so a second symbol with identical pixels fails to
// insert and the entry found names the earlier one.
TEST(LVIcons, NoTwoSymbolsLookTheSame) {
    std::map<QByteArray, std::string> seen;
    for (const std::string& name : LVIcons::names()) {
        const QImage image = render(name, 32);
        // The byte array copies the pixels, so the key outlives the image. At 32 bits per pixel
        // the rows have no padding, which leaves no stray bytes to make equal drawings differ.
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        const auto [at, inserted] = seen.emplace(bytes, name);
        EXPECT_TRUE(inserted) << name << " draws the same as " << at->second;
    }
}

TEST(LVIcons, UnknownNamesDrawAVisibleFallback) {
    EXPECT_FALSE(LVIcons::contains("no.such.symbol"));
    EXPECT_GT(inkPixels(render("no.such.symbol")), 48 * 48 / 25);
}

TEST(LVIcons, AddedSymbolsReachIconsInTheirColour) {
    // The square covers 4 to 20 on both axes, so in a 24-pixel icon the point (12, 12) lies inside
    // it and (1, 1) in the clear margin.
    LVIcons::add("test.square.fill", [] {
        QPainterPath square;
        square.addRect(4, 4, 16, 16);
        return square;
    });
    ASSERT_TRUE(LVIcons::contains("test.square.fill"));
    const QIcon icon = LVIcons::icon("test.square.fill", QColor(255, 0, 0));
    const QImage normal = icon.pixmap(24, 24).toImage();
    EXPECT_EQ(normal.pixelColor(12, 12), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(normal.pixel(1, 1)), 0);
    // Reads the same centre pixel that was fully opaque in the normal state, so a low alpha here
    // can only come from the disabled state.
    const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    EXPECT_LT(disabled.pixelColor(12, 12).alpha(), 128) << "disabled icons are drawn faint";
}
