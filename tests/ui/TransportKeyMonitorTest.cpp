// The application-wide transport keys, driven through real key events.

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LumivaneApplication.h"
#include "LumivaneKit/ui/TransportKeyMonitor.h"
#include "UiTestSupport.h"

using namespace lumivane;

namespace {

/// Records the keys (modifier keys left out) whose presses reach it.
class KeySink : public QWidget {
public:
    explicit KeySink(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // Holds what got past the monitor, in order. An empty list after a press means that the key
    // was taken.
    QList<int> received;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // QTest sends the modifier as a press of its own before the key, so Ctrl+J would otherwise
        // count as two.
        if (key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta && key != Qt::Key_Shift) {
            received << key;
        }
        // Accepting stops the event here; an ignored one would travel on to the parent widget.
        event->accept();
    }
};

// The monitor sits on the application as an event filter, so it sees a key before the widget does.
// Tests read both ends: the player for keys that were taken, the widgets for keys let through.
class TransportKeys : public ::testing::Test {
protected:
    void SetUp() override {
        auto* column = new QVBoxLayout(&window);
        sink = new KeySink(&window);
        edit = new QLineEdit(&window);
        button = new LVButton(QStringLiteral("Export"), std::nullopt, LVButton::Style::bordered,
                              LVButton::ControlSize::regular, &window);
        column->addWidget(sink);
        column->addWidget(edit);
        column->addWidget(button);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Installed once the window is active, so the events of showing it do not pass through the
        // monitor.
        QApplication::instance()->installEventFilter(&monitor);
    }

    // Taken off before the window is destroyed, so its closing events bypass the monitor and the
    // next test starts without it.
    void TearDown() override { QApplication::instance()->removeEventFilter(&monitor); }

    AuditionPlayerController& audition() { return *harness.vm().audition(); }

    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Focus moves first, so the target is both the focus widget and the receiver, as with a
        // real key press.
        target->setFocus();
        QTest::keyClick(target, key, modifiers);
    }

    test::ShellHarness harness;
    TransportKeyMonitor monitor{harness.vm()};
    // Declared after the monitor and the harness and so destroyed before them. As parent it also
    // deletes the three widgets below.
    QWidget window;
    KeySink* sink = nullptr;
    QLineEdit* edit = nullptr;
    LVButton* button = nullptr;
};

}  // namespace

TEST_F(TransportKeys, WithoutAReportEveryKeyPassesThrough) {
    for (Qt::Key key : {Qt::Key_J, Qt::Key_K, Qt::Key_L, Qt::Key_Space, Qt::Key_Left, Qt::Key_Right}) {
        press(sink, key);
    }
    EXPECT_EQ(sink->received, (QList<int>{Qt::Key_J, Qt::Key_K, Qt::Key_L, Qt::Key_Space, Qt::Key_Left, Qt::Key_Right}));
    // Passing a key through is not enough; it must not drive the player as well.
    EXPECT_TRUE(harness.engine().rates.empty());
}

TEST_F(TransportKeys, TextInputsKeepTheirKeys) {
    harness.loadReport();
    press(edit, Qt::Key_J);
    press(edit, Qt::Key_Space);
    // The text proves that both keys were typed, the space included, and so were neither taken nor
    // doubled as transport commands.
    EXPECT_EQ(edit->text(), "j ");
    EXPECT_FALSE(audition().isPlaying());
    EXPECT_FLOAT_EQ(audition().playbackRate(), 0);
}

TEST_F(TransportKeys, SpaceOnAFocusedButtonTogglesPlayWithoutClickingIt) {
    harness.loadReport();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    press(button, Qt::Key_Space);
    EXPECT_TRUE(audition().isPlaying());
    // A button clicks when Space is released after a press it has seen. With the press taken by
    // the monitor, the release does nothing.
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(TransportKeys, ModifiersDecideWhetherJShuttles) {
    harness.loadReport();
    press(sink, Qt::Key_J, Qt::ControlModifier);
    press(sink, Qt::Key_J, Qt::AltModifier);
    press(sink, Qt::Key_J, Qt::MetaModifier);
    // The count stays at 3 through the Shift press further down, which shows that Shift is the one
    // modifier of the four that does not hand J to the widget.
    EXPECT_EQ(sink->received.size(), 3) << "Ctrl-, Alt- and Meta-J reach the widget";
    EXPECT_FLOAT_EQ(audition().playbackRate(), 0);
    press(sink, Qt::Key_J, Qt::ShiftModifier);
    EXPECT_EQ(sink->received.size(), 3) << "Shift-J is taken like J";
    EXPECT_FLOAT_EQ(audition().playbackRate(), -1);
}

TEST_F(TransportKeys, ShuttleKeysDoubleTheRateAndKPauses) {
    harness.loadReport();
    press(sink, Qt::Key_L);
    EXPECT_FLOAT_EQ(audition().playbackRate(), 1);
    press(sink, Qt::Key_L);
    EXPECT_FLOAT_EQ(audition().playbackRate(), 2);
    // Turning round starts again at single speed: from 2 the rate goes to -1, not to 1 or -2.
    press(sink, Qt::Key_J);
    EXPECT_FLOAT_EQ(audition().playbackRate(), -1);
    press(sink, Qt::Key_J);
    EXPECT_FLOAT_EQ(audition().playbackRate(), -2);
    press(sink, Qt::Key_K);
    EXPECT_FLOAT_EQ(audition().playbackRate(), 0);
    EXPECT_FALSE(audition().isPlaying());
    EXPECT_TRUE(sink->received.isEmpty());
}

TEST_F(TransportKeys, ArrowWhilePlayingPausesThenStepsFromThere) {
    // At 25 frames a second one arrow step is 0.04 s.
    harness.loadReport(10, 25);
    press(sink, Qt::Key_Space);
    ASSERT_TRUE(audition().isPlaying());
    harness.engine().completeSeeks();
    harness.engine().advance(1.0);
    QApplication::processEvents();
    press(sink, Qt::Key_Right);
    EXPECT_FALSE(audition().isPlaying());
    // The step counts from the moment of the pause: 1.00 becomes 1.04. The two steps left then
    // give 1.00 and 0.96.
    EXPECT_NEAR(harness.vm().currentTimeSeconds(), 1.0 + 1.0 / 25, 1e-6);
    press(sink, Qt::Key_Left);
    press(sink, Qt::Key_Left);
    EXPECT_NEAR(harness.vm().currentTimeSeconds(), 1.0 - 1.0 / 25, 1e-6);
}

TEST_F(TransportKeys, DialogsAndMenusKeepTheirKeys) {
    harness.loadReport();
    QFileDialog dialog(&window, QStringLiteral("Choose"));
    // A native dialog would have no Qt button to find and focus.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // `open()` returns at once, where `exec()` would block the test; `popup()` is used for the
    // menu for the same reason.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Space on the dialog's own button, as on a file dialog's OK.
    QPushButton* dialogButton = dialog.findChild<QPushButton*>();
    ASSERT_NE(dialogButton, nullptr);
    dialogButton->setFocus();
    QTest::keyClick(dialogButton, Qt::Key_Space);
    EXPECT_FALSE(audition().isPlaying()) << "Space belongs to the dialog";
    // The dialog is modal to the window, so it is closed before the menu is tried.
    dialog.reject();

    QMenu menu;
    menu.addAction(QStringLiteral("First"));
    menu.addAction(QStringLiteral("Second"));
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_L);
    QTest::keyClick(&menu, Qt::Key_Right);
    EXPECT_FLOAT_EQ(audition().playbackRate(), 0) << "an open menu keeps its keys";
    menu.close();
}

TEST_F(TransportKeys, PhysicalKeysMatchByPositionAndMadeEventsByKey) {
    harness.loadReport();
    sink->setFocus();
    // The L position typed on a layout that puts another letter there.
    QKeyEvent physical(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, 46, 0, 0, QStringLiteral("n"));
    QApplication::sendEvent(sink, &physical);
    EXPECT_FLOAT_EQ(audition().playbackRate(), 1);
    // A scan code of 0 marks an event made by a program. There is no position to go by, so the key
    // itself decides, and the rate doubles from 1 to 2.
    QKeyEvent made(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, 0, 0, 0, QStringLiteral("l"));
    QApplication::sendEvent(sink, &made);
    EXPECT_FLOAT_EQ(audition().playbackRate(), 2);
    // A physical key elsewhere is not taken for its letter.
    QKeyEvent elsewhere(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, 30, 0, 0, QStringLiteral("j"));
    QApplication::sendEvent(sink, &elsewhere);
    // Had the letter counted, J would have turned the rate to -1. The key reaches the widget
    // instead.
    EXPECT_FLOAT_EQ(audition().playbackRate(), 2);
    EXPECT_EQ(sink->received, QList<int>{Qt::Key_J});
}

// Kept off the fixture, whose own monitor would also see the key and blur what the application
// installed.
TEST(TransportKeyInstall, ASecondInstallDoesNothing) {
    test::ShellHarness harness;
    harness.loadReport();
    QWidget target;
    target.setFocusPolicy(Qt::StrongFocus);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&target));
    target.setFocus();

    LumivaneApplication::installNLEKeyMonitor(harness.vm());
    LumivaneApplication::installNLEKeyMonitor(harness.vm());
    EXPECT_TRUE(LumivaneApplication::isKeyMonitorInstalled());
    QTest::keyClick(&target, Qt::Key_J);
    // One monitor gives -1; a second one handling the same press would make it -2.
    EXPECT_FLOAT_EQ(harness.vm().audition()->playbackRate(), -1) << "two monitors would shuttle twice";
}
