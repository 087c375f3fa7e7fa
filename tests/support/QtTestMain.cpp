// Main of the desktop test programs: the widgets need a QApplication, which must exist
// before any test runs. Tests run on the offscreen platform unless the environment names
// another (the screenshot checks run under xvfb-run with QT_QPA_PLATFORM=xcb).

#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
