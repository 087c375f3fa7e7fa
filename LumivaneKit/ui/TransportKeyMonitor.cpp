/*
 * Turns key presses seen by an event filter into calls on the audition player and the view model.
 * eventFilter collects the focus, dialog, report and key state into a KeyContext, lets
 * decideTransportKey choose the action, and hands that to perform. A press that yields an action
 * is consumed; others go on to their receiver.
 */
#include "LumivaneKit/ui/TransportKeyMonitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "LumivaneKit/state/AuditionPlayerController.h"
#include "LumivaneKit/state/LumivaneViewModel.h"

namespace lumivane {

TransportKeyMonitor::TransportKeyMonitor(LumivaneViewModel& vm, QObject* parent) : QObject(parent), vm_(&vm) {}

bool TransportKeyMonitor::isTextInput(const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
        return true;
    }
    // A combo box that only offers a list takes no typed text, so it does not count.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo != nullptr && combo->isEditable();
}

void TransportKeyMonitor::perform(LumivaneViewModel& vm, shell::TransportAction action) {
    AuditionPlayerController* audition = vm.audition();
    // Without an audition player nothing happens, frame steps included.
    if (audition == nullptr) {
        return;
    }
    switch (action) {
        case shell::TransportAction::none: return;
        case shell::TransportAction::shuttleReverse: audition->shuttleReverse(); return;
        case shell::TransportAction::pause: audition->pause(true); return;
        case shell::TransportAction::shuttleForward: audition->shuttleForward(); return;
        case shell::TransportAction::togglePlayPause: audition->togglePlayPause(); return;
        case shell::TransportAction::stepBack:
            audition->pause(true);
            vm.stepFrames(-1);
            return;
        case shell::TransportAction::stepForward:
            audition->pause(true);
            vm.stepFrames(1);
            return;
    }
}

bool TransportKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || vm_.isNull()) {
        return false;
    }
    // Qt delivers a key press to the window object first and then to the widget, and both pass
    // through an application-wide filter. Returning true at the first stops the delivery, so the
    // action runs once.
    if (!watched->isWidgetType() && !watched->isWindowType()) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    shell::KeyContext context;
    // Asks for the application's focus widget instead of using `watched`, which may be the window
    // object.
    context.textInputFocused = isTextInput(QApplication::focusWidget());
    // A dialog (a file chooser, an alert) or an open menu keeps its keys: Space belongs to
    // the dialog's focused button, the arrows to the menu.
    context.dialogOrMenuActive =
        QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
    context.hasReport = vm_->report().has_value();
    context.modifiers = key->modifiers();
    context.nativeScanCode = key->nativeScanCode();
    context.qtKey = key->key();
    const shell::TransportAction action = shell::decideTransportKey(context);
    if (action == shell::TransportAction::none) {
        return false;
    }
    perform(*vm_, action);
    // Consumes the key, so that Space, for example, does not also press a focused button.
    return true;
}

}  // namespace lumivane
