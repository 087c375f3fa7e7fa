// Reveal and open on the desktop go through the application's one desktop seam; without
// a session bus a reveal opens the file's folder at once.

#include <QDBusConnection>
#include <QTest>

#include <gtest/gtest.h>

#include "LumivaneKit/state/SystemDesktopServices.h"
#include "LumivaneKit/ui/DesktopOpen.h"

namespace lumivane {
namespace {

TEST(SystemDesktopServices, WithoutABusRevealOpensTheFolderAndOpenTheFile) {
    QStringList handed;
    const DesktopOpen::Handler previous = DesktopOpen::setHandler([&](const QString& path, DesktopOpen::Completion done) {
        handed.append(path);
        done(true);
    });
    SystemDesktopServices desktop(QDBusConnection(QStringLiteral("lumivane-test-no-bus")));
    desktop.revealFile("/renders/week 12/Spot_GammaFixed.mov");
    desktop.openFile("/renders/week 12/Spot_QC_Certificate.pdf");
    DesktopOpen::setHandler(previous);
    EXPECT_EQ(handed, (QStringList{QStringLiteral("/renders/week 12"),
                                   QStringLiteral("/renders/week 12/Spot_QC_Certificate.pdf")}));
}

}  // namespace
}  // namespace lumivane
