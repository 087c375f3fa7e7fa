#pragma once
// The application-wide filter that gives the editing keys J, K, L, Space, ← and → to the
// audition transport while a report is loaded, outside text inputs, dialogs and menus,
// and without Control, Alt or Meta. Physical keys are matched by position (their native
// scan code), so the keys work in any keyboard layout.
//
// Main thread only. LumivaneApplication::installNLEKeyMonitor installs the one monitor of
// the program; tests install their own.

#include <QObject>
#include <QPointer>

#include "LumivaneKit/ui/ShellRules.h"

class QWidget;

namespace lumivane {

class LumivaneViewModel;

class TransportKeyMonitor : public QObject {
    Q_OBJECT
public:
    /// Holds the view model weakly: once it is gone every key passes.
    explicit TransportKeyMonitor(LumivaneViewModel& vm, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

    /// A widget that takes typed text: line and text editors, spin boxes, editable combo boxes.
    static bool isTextInput(const QWidget* widget);
    /// Runs a transport action on the audition player (a frame step pauses it first, so
    /// the step starts where the audition stopped). The menu items use it too.
    static void perform(LumivaneViewModel& vm, shell::TransportAction action);

private:
    QPointer<LumivaneViewModel> vm_;
};

}  // namespace lumivane
