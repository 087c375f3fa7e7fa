// Start-up arguments, the transport key rules and the shell's texts, as tables.

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

#include "LumivaneKit/ui/ShellRules.h"

using namespace lumivane;
using namespace lumivane::shell;

namespace {

// Builds the expected path at run time, so the rows hold from whatever directory the tests are
// started in. Started in /work, "shots" gives /work/shots; cleanPath also takes out redundant
// separators and dot segments, so the comparison is with a normalised path.
QString absolute(const QString& relative) { return QDir::cleanPath(QDir::current().absoluteFilePath(relative)); }

}  // namespace

// Each row is a whole command line with the program's name in first place, which must never turn
// up among the files. All four parts of the plan are compared for every row, so a row also fails
// when an argument lands in a part it does not mention.
TEST(StartupArguments, ChooseTourDemoAndHandedInFiles) {
    struct Case {
        const char* name;
        QStringList arguments;
        // No value means that no tour is run, and the start goes on as usual.
        std::optional<QString> folder;
        bool demo;
        QStringList files;
        // Defaults to empty so that rows without a refusal can leave it out; they still check that
        // none was reported.
        QStringList refusals = {};
    };
    // The tour switch takes the argument after it as its folder, so as the last argument it starts
    // no tour, while the demo switch beside it still counts. With a tour folder, a file given
    // after it is dropped without a refusal. A refused argument does not stop the ones after it:
    // the web URL row still scans /x/a.mov. The host in a file URL is compared without regard to
    // case. In "take:2.mov" the text before the colon could be read as a URL scheme, yet the
    // argument stays a relative path.
    const Case cases[] = {
        {"no arguments", {"lumivane"}, std::nullopt, false, {}},
        {"tour with a folder and demo", {"lumivane", "--capture-screenshots", "/out", "--demo"}, "/out", true, {}},
        {"tour switch as the last argument", {"lumivane", "--demo", "--capture-screenshots"}, std::nullopt, true, {}},
        {"relative tour folder", {"lumivane", "--capture-screenshots", "shots"}, absolute("shots"), false, {}},
        {"demo alone", {"lumivane", "--demo"}, std::nullopt, true, {}},
        {"file URL, absolute and relative paths",
         {"lumivane", "file:///x/a.mov", "/x/b.mov", "a.mov"},
         std::nullopt,
         false,
         {"/x/a.mov", "/x/b.mov", absolute("a.mov")}},
        {"percent-encoded file URL", {"lumivane", "file:///x/my%20cut.mov"}, std::nullopt, false, {"/x/my cut.mov"}},
        {"web URL is not scanned",
         {"lumivane", "http://h/a.mov", "/x/a.mov"},
         std::nullopt,
         false,
         {"/x/a.mov"},
         {"Could not scan “http://h/a.mov”: only files on this computer are scanned"}},
        {"remote file URL is not scanned",
         {"lumivane", "file://otherhost/x.mov"},
         std::nullopt,
         false,
         {},
         {"Could not scan “file://otherhost/x.mov”: the file is on another computer (otherhost); only files on "
          "this computer are scanned"}},
        {"file URL of this machine by name", {"lumivane", "file://LOCALHOST/x/a.mov"}, std::nullopt, false, {"/x/a.mov"}},
        {"file URL without a path",
         {"lumivane", "file:", "/x/a.mov"},
         std::nullopt,
         false,
         {"/x/a.mov"},
         {"Could not scan “file:”: it names no file on this computer"}},
        {"an empty argument names nothing", {"lumivane", ""}, std::nullopt, false, {}},
        {"tour scans nothing", {"lumivane", "--capture-screenshots", "/out", "/x/a.mov"}, "/out", false, {}},
        {"switches are not files", {"lumivane", "--scan", "-x", "/x/a.mov"}, std::nullopt, false, {"/x/a.mov"}},
        {"a colon in a file name is a path", {"lumivane", "take:2.mov"}, std::nullopt, false, {absolute("take:2.mov")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StartupPlan plan = planStartup(c.arguments);
        EXPECT_EQ(plan.screenshotFolder, c.folder);
        EXPECT_EQ(plan.runDemo, c.demo);
        EXPECT_EQ(plan.filesToScan, c.files);
        EXPECT_EQ(plan.refusals, c.refusals);
    }
}

// Every action writes its name into one list, so comparing the list checks the order of the steps
// and also that no further step ran.
TEST(StartupArguments, StepsRunInOrderAndTheTourRunsAlone) {
    QStringList steps;
    // The actions are given by position, so they must stand in the order of the struct's members.
    // Several have the same signature: two of them swapped would still compile and would record
    // the wrong names.
    const StartupActions actions{
        [&](const QString& folder, std::function<void()> finished) {
            // This tour ends at once, so "quit" is recorded before runStartup returns. The next
            // test holds the tour open instead.
            steps << "tour " + folder;
            finished();
        },
        [&] { steps << "quit"; },
        [&] { steps << "menu bar"; },
        [&] { steps << "demo"; },
        [&] { steps << "key monitor"; },
        [&](const QStringList& files) { steps << "scan " + files.join(QStringLiteral(", ")); },
        [&](const QString& message) { steps << "alert " + message; },
    };
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList steps;
    };
    // A tour leaves out the menu bar, the demo and the key monitor, even when the demo switch is
    // given. Without a tour the order is menu bar, demo, key monitor, files, alert. Two refusals
    // make one alert, joined by a line break in the order of the arguments, though a scanned file
    // stood between them.
    const Case cases[] = {
        {"tour path", {"lumivane", "--capture-screenshots", "/out", "--demo"}, {"tour /out", "quit"}},
        {"tour switch last", {"lumivane", "--capture-screenshots"}, {"menu bar", "key monitor"}},
        {"demo before the monitor", {"lumivane", "--demo"}, {"menu bar", "demo", "key monitor"}},
        {"files after the monitor, in order",
         {"lumivane", "/x/a.mov", "/x/b.mov"},
         {"menu bar", "key monitor", "scan /x/a.mov, /x/b.mov"}},
        {"demo, then the files",
         {"lumivane", "/x/a.mov", "--demo"},
         {"menu bar", "demo", "key monitor", "scan /x/a.mov"}},
        {"what was not scanned is told after the scans started",
         {"lumivane", "file://h1/a.mov", "/x/b.mov", "ftp://h2/c.mov"},
         {"menu bar", "key monitor", "scan /x/b.mov",
          "alert Could not scan “file://h1/a.mov”: the file is on another computer (h1); only files on this computer "
          "are scanned\nCould not scan “ftp://h2/c.mov”: only files on this computer are scanned"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The actions hold this list by reference, so without clearing it a row would begin with
        // the steps of the row before.
        steps.clear();
        runStartup(planStartup(c.arguments), actions);
        EXPECT_EQ(steps, c.steps);
    }
}

// Keeps the tour's callback instead of calling it, which stands for a tour still running after
// runStartup has returned.
TEST(StartupArguments, TheTourPathQuitsOnlyOnceTheTourHasReturned) {
    std::function<void()> finishTour;
    int quits = 0;
    // Only these two actions are set, because the tour path uses no others.
    StartupActions actions;
    actions.runScreenshotTour = [&](const QString&, std::function<void()> finished) { finishTour = finished; };
    actions.quit = [&] { ++quits; };
    runStartup(planStartup({"lumivane", "--capture-screenshots", "/out"}), actions);
    // Stops here if no callback was handed over, since calling an empty std::function throws.
    ASSERT_TRUE(finishTour);
    EXPECT_EQ(quits, 0) << "the tour is still running";
    finishTour();
    EXPECT_EQ(quits, 1);
}

// Window states are flags that can be combined. Taking away only the minimised flag turns
// minimised plus maximised into maximised, where setting the normal state would lose the size the
// window had before.
TEST(WindowForward, KeepsTheStateTheWindowIsInOnlyNotMinimised) {
    struct Case {
        const char* name;
        Qt::WindowStates state;
        Qt::WindowStates expected;
    };
    const Case cases[] = {
        {"normal", Qt::WindowNoState, Qt::WindowNoState},
        {"maximised", Qt::WindowMaximized, Qt::WindowMaximized},
        {"full screen", Qt::WindowFullScreen, Qt::WindowFullScreen},
        {"minimised", Qt::WindowMinimized, Qt::WindowNoState},
        {"minimised from maximised", Qt::WindowMinimized | Qt::WindowMaximized, Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowStateBroughtForward(c.state), c.expected) << c.name;
    }
}

TEST(TransportKeyRules, DecideWhichKeysDriveTheTransport) {
    using A = TransportAction;
    struct Case {
        const char* name;
        KeyContext context;
        A expected;
    };
    // A context in which J does drive the transport: a report is loaded, nothing blocks the keys,
    // and scan code 0 leaves the decision to the Qt key. Each row below departs from it, so a
    // result of none comes from that change.
    const KeyContext plain{false, false, true, Qt::NoModifier, 0, Qt::Key_J};
    // Changes a copy, so no row affects another.
    auto with = [&](auto change) {
        KeyContext context = plain;
        change(context);
        return context;
    };
    // Shift and the keypad flag are ignored, while Control, Alt and Meta each block the key, also
    // together with Shift.
    const Case cases[] = {
        {"J by Qt key", plain, A::shuttleReverse},
        {"no report", with([](KeyContext& c) { c.hasReport = false; }), A::none},
        {"text input", with([](KeyContext& c) { c.textInputFocused = true; }), A::none},
        {"modal dialog", with([](KeyContext& c) { c.dialogOrMenuActive = true; }), A::none},
        {"Shift-J acts as J", with([](KeyContext& c) { c.modifiers = Qt::ShiftModifier; }), A::shuttleReverse},
        {"keypad flag on an arrow",
         with([](KeyContext& c) {
             c.modifiers = Qt::KeypadModifier;
             c.qtKey = Qt::Key_Right;
         }),
         A::stepForward},
        {"Ctrl-J", with([](KeyContext& c) { c.modifiers = Qt::ControlModifier; }), A::none},
        {"Alt-J", with([](KeyContext& c) { c.modifiers = Qt::AltModifier; }), A::none},
        {"Meta-J", with([](KeyContext& c) { c.modifiers = Qt::MetaModifier; }), A::none},
        {"Shift-Ctrl-J", with([](KeyContext& c) { c.modifiers = Qt::ShiftModifier | Qt::ControlModifier; }), A::none},
        {"other key", with([](KeyContext& c) { c.qtKey = Qt::Key_H; }), A::none},
        // A physical key is matched by its position: the J position typed as "H" on another layout.
        {"scan code wins over the key",
         with([](KeyContext& c) {
             c.nativeScanCode = TransportScanCodes::j;
             c.qtKey = Qt::Key_H;
         }),
         A::shuttleReverse},
        {"unknown scan code ignores the key",
         with([](KeyContext& c) {
             // 43 is none of the transport's scan codes. Any code other than 0 settles the matter
             // alone, so the J in the Qt key is not used as a fallback.
             c.nativeScanCode = 43;
             c.qtKey = Qt::Key_J;
         }),
         A::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideTransportKey(c.context), c.expected);
    }
}

TEST(TransportKeyRules, MapScanCodesAndQtKeysAlike) {
    using A = TransportAction;
    struct Case {
        std::uint32_t scanCode;
        int qtKey;
        A action;
    };
    // The codes are those of physical positions, each paired with the Qt key that must give the
    // same action.
    const Case cases[] = {
        {44, Qt::Key_J, A::shuttleReverse}, {45, Qt::Key_K, A::pause},
        {46, Qt::Key_L, A::shuttleForward}, {65, Qt::Key_Space, A::togglePlayPause},
        {113, Qt::Key_Left, A::stepBack},   {114, Qt::Key_Right, A::stepForward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qtKey);
        // The other argument is 0 in both calls, so each lookup has to find the action by itself.
        EXPECT_EQ(transportActionForKey(c.scanCode, 0), c.action);
        EXPECT_EQ(transportActionForKey(0, c.qtKey), c.action);
    }
}

TEST(ShellTexts, OverlayRateLineOnlyOnceTheRateIsKnown) {
    struct Case {
        double fps;
        std::optional<QString> line;
    };
    // The rate is cut off, not rounded: 23.9 shows as 23, and 0.99 as 0 but still with a line,
    // because it is above zero. NaN compares false with everything, so a test for "zero or less"
    // would let it through, while one for "greater than zero" keeps it out.
    const Case cases[] = {
        {23.9, QStringLiteral("Apple Silicon VideoToolbox · 23 fps (120/2400 frames)")},
        {0.99, QStringLiteral("Apple Silicon VideoToolbox · 0 fps (120/2400 frames)")},
        {0.0, std::nullopt},
        {-3.0, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(overlayRateLine(ScanProgress("Decoding", 0.05, 120, 2400, c.fps)), c.line);
    }
}

TEST(ShellTexts, WatchButtonShowsTheAutoPilotState) {
    const WatchButtonFace on = watchButtonFace(true);
    EXPECT_EQ(on.title, "Auto-Pilot ON");
    EXPECT_EQ(on.icon, "bolt.circle.fill");
    EXPECT_TRUE(on.tintedPass);
    const WatchButtonFace off = watchButtonFace(false);
    EXPECT_EQ(off.title, "Watch-Folder");
    EXPECT_EQ(off.icon, "folder.badge.gearshape");
    EXPECT_FALSE(off.tintedPass);
}

// Qt menus read a single ampersand as the mark of a shortcut letter and show a doubled one as a
// plain ampersand.
TEST(ShellTexts, MenuItemsShowTheirTitlesAsWritten) {
    struct Case {
        const char* title;
        const char* text;
    };
    // Every ampersand is doubled on its own, including those already in pairs: two become four, so
    // that the menu shows two again.
    const Case cases[] = {
        {"Generate & Scan Demo Export", "Generate && Scan Demo Export"},
        {"Open Video Export…", "Open Video Export…"},
        {"Tom & Jerry && Co.", "Tom && Jerry &&&& Co."},
        {"&", "&&"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(menuItemText(QString::fromUtf8(c.title)), QString::fromUtf8(c.text));
    }
}

TEST(ShellTexts, ToastRestsAboveTheTimelineWhileOneShows) {
    struct Case {
        const char* name;
        std::optional<double> timelineTop;
        double top;
    };
    // The box rests 22 above the higher of the window's bottom and the timeline's top, and its own
    // height of 36 is then taken off. That gives 822 without a timeline and 748 with one at 806. A
    // timeline at 900 lies below the window's 880, so the result is 822 again and the toast stays
    // inside the window.
    const Case cases[] = {
        {"no timeline: 22 pt above the window's bottom", std::nullopt, 880 - 22 - 36},
        {"above the timeline", 806.0, 806 - 22 - 36},
        {"a timeline below the window changes nothing", 900.0, 880 - 22 - 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(toastBoxTop(880, 36, 22, c.timelineTop), c.top);
    }
}
