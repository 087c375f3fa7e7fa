// Reveal and open on the desktop go through the application's one desktop seam; without
// a session bus a reveal opens the file's folder at once. The seam tells from the opener's
// exit code whether the desktop took the file.

#include <QDBusConnection>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "LumivaneKit/state/DesktopOpen.h"
#include "LumivaneKit/state/SystemDesktopServices.h"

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

TEST(DesktopOpen, ExitCodeTellsWhetherTheDesktopTookTheFile) {
    struct Case {
        const char* program;
        bool opened;
    };
    const Case cases[] = {{"true", true}, {"false", false}, {"/nonexistent/lumivane-opener", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::optional<bool> result;
        DesktopOpen::runProgram(QString::fromUtf8(c.program), {QStringLiteral("/tmp/x.html")},
                                [&](bool opened) { result = opened; });
        EXPECT_FALSE(result.has_value()) << "reported inside the call";
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        EXPECT_EQ(*result, c.opened);
    }
}

}  // namespace
}  // namespace lumivane
