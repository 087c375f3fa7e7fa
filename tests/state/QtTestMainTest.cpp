// The desktop test programs start with a QApplication on a headless platform.

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

TEST(QtTestMain, ApplicationExistsOnAHeadlessPlatform) {
    ASSERT_NE(QApplication::instance(), nullptr);
    QWidget widget;
    widget.resize(40, 30);
    EXPECT_EQ(widget.size(), QSize(40, 30));
}
