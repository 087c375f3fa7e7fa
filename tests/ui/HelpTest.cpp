// Finding the help page, opening it through the desktop seam, and the alert when that fails.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "LumivaneKit/state/DesktopOpen.h"
#include "LumivaneKit/ui/LumivaneHelp.h"

using namespace lumivane;

namespace {

/// Replaces the desktop handler for one test.
class FakeDesktop {
public:
    // The path is recorded before the completion runs, and the completion runs inside the open
    // call itself, so a test can check both straight after opening. The handler holds a pointer to
    // this object, so it must not stay installed once the object is gone.
    explicit FakeDesktop(bool succeeds) {
        previous_ = DesktopOpen::setHandler([this, succeeds](const QString& path, DesktopOpen::Completion done) {
            opened << path;
            done(succeeds);
        });
    }
    // Runs before the members are destroyed, so the handler that writes to the list is replaced
    // while the list still exists.
    ~FakeDesktop() { DesktopOpen::setHandler(std::move(previous_)); }
    QStringList opened;

private:
    DesktopOpen::Handler previous_;
};

// Recognises the alert by its exact text among the visible top-level widgets, so other message
// boxes are passed over. Gives nullptr when none is showing.
QMessageBox* visibleHelpAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->text() == QString::fromUtf8(LumivaneHelp::alertMessage)) {
            return box;
        }
    }
    return nullptr;
}

// A closed box is no longer visible, so each round finds the next one until the search gives
// nullptr.
void closeAlerts() {
    while (QMessageBox* box = visibleHelpAlert()) {
        box->close();
        QApplication::processEvents();
    }
}

// The folder must exist already, since opening a file for writing does not create its parents. A
// failed write returns -1 and so counts as failure too.
bool makeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("<html></html>") > 0;
}

}  // namespace

TEST(LumivaneHelp, FindsTheFirstBundleFolderAndItsPage) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath("first/Lumivane_LumivaneKit.bundle"));
    ASSERT_TRUE(dir.mkpath("second/Lumivane_LumivaneKit.bundle"));
    ASSERT_TRUE(dir.mkpath("plain"));
    ASSERT_TRUE(makeFile(dir.filePath("plain/Lumivane_LumivaneKit.bundle")));
    ASSERT_TRUE(makeFile(dir.filePath("second/Lumivane_LumivaneKit.bundle/Lumivane-Help.html")));

    // The second folder is listed before the first, so the expected answer proves that list order
    // decides, after skipping a missing path and a plain file.
    const QStringList candidates{dir.filePath("missing/Lumivane_LumivaneKit.bundle"),
                                 dir.filePath("plain/Lumivane_LumivaneKit.bundle"),
                                 dir.filePath("second/Lumivane_LumivaneKit.bundle"),
                                 dir.filePath("first/Lumivane_LumivaneKit.bundle")};
    const auto bundle = LumivaneHelp::findBundle(candidates);
    ASSERT_TRUE(bundle.has_value()) << "a plain file is not a bundle folder; the next folder is";
    EXPECT_EQ(*bundle, dir.filePath("second/Lumivane_LumivaneKit.bundle"));
    EXPECT_EQ(LumivaneHelp::pageIn(bundle), dir.filePath("second/Lumivane_LumivaneKit.bundle/Lumivane-Help.html"));

    EXPECT_FALSE(LumivaneHelp::pageIn(dir.filePath("first/Lumivane_LumivaneKit.bundle")).has_value())
        << "a bundle without the page gives no page";
    EXPECT_FALSE(LumivaneHelp::findBundle({dir.filePath("missing")}).has_value());
}

TEST(LumivaneHelp, TheBuiltProgramFindsItsOwnPage) {
    const auto page = LumivaneHelp::documentURL();
    ASSERT_TRUE(page.has_value()) << "the help page was not copied into the build tree";
    EXPECT_TRUE(page->endsWith("/Lumivane_LumivaneKit.bundle/Lumivane-Help.html"));
    QFile file(*page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<title>Lumivane Help</title>"));
}

TEST(LumivaneHelp, OpensThePageThroughTheDesktop) {
    FakeDesktop desktop(true);
    LumivaneHelp::open();
    EXPECT_EQ(desktop.opened, QStringList{*LumivaneHelp::documentURL()});
    // Gives an alert waiting in the event loop the chance to appear before the check that there is
    // none.
    QApplication::processEvents();
    EXPECT_EQ(visibleHelpAlert(), nullptr);
}

TEST(LumivaneHelp, MissingPageOrFailedOpenShowsTheAlert) {
    struct Case {
        const char* name;
        std::optional<QString> page;
        bool desktopSucceeds;
        // With no page the desktop is never asked, so 0; a refused open has still been tried once.
        int opens;
    };
    const Case cases[] = {
        {"no page", std::nullopt, true, 0},
        {"desktop refuses", QStringLiteral("/tmp/Lumivane-Help.html"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop(c.desktopSucceeds);
        LumivaneHelp::openPage(c.page);
        // No events are processed in between, so the alert must already be showing when openPage
        // returns, and openPage must not wait for it to be dismissed.
        QMessageBox* alert = visibleHelpAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->informativeText(), QString::fromUtf8(LumivaneHelp::alertInformation));
        EXPECT_EQ(alert->buttons().size(), 1);
        EXPECT_TRUE(alert->isModal());
        EXPECT_EQ(desktop.opened.size(), c.opens);
        // Otherwise the next case could find this alert and pass without showing its own.
        closeAlerts();
    }
}

