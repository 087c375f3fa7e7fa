#pragma once
// The desktop application: one view model for the life of the process, one window, and
// the start-up that follows the program's arguments (the screenshot tour, or the
// menu-bar item, the demo scan on request, the transport key monitor and the movies
// handed in).

#include "LumivaneKit/ui/ShellRules.h"

namespace lumivane {

class LumivaneViewModel;

class LumivaneApplication {
public:
    LumivaneApplication() = delete;

    /// Creates the application (dark Fusion style whatever the desktop theme), the view
    /// model and the window, runs the start-up once the window shows, and returns the
    /// event loop's exit code when the window closes. Where no window can open, it says
    /// so on standard error and ends the process with 1. SIGINT, SIGTERM and SIGHUP
    /// close the window as Quit does; once the view model is gone the process ends by
    /// that signal.
    static int main(int argc, char** argv);

    /// Numbers in every text and file the program writes use '.' whatever the user's
    /// locale. Making the QApplication applies that locale to the C library, whose
    /// printf-style formatting the findings, certificates, notifications and the
    /// dashboard use: numbers go back to the C locale. Called right after the
    /// QApplication is made.
    static void formatNumbersWithAPoint();

    /// Installs the one application-wide transport key monitor; later calls do nothing.
    static void installNLEKeyMonitor(LumivaneViewModel& vm);
    static bool isKeyMonitorInstalled();

    /// The start-up steps bound to `vm`.
    static shell::StartupActions startupActions(LumivaneViewModel& vm);

    /// Brings the main window to the front and activates it, in the state it is in
    /// (maximised or full screen stays so); a minimised window comes back first.
    static void bringWindowForward();
};

}  // namespace lumivane
