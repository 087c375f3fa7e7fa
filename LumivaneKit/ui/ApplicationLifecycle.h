#pragma once
// The desktop application's start where no window can open.
//
// GUI thread only.

#include <memory>

class QApplication;

namespace lumivane {

/// Creates the application object. Where it cannot open a window (no display, or no
/// platform plugin that works), it writes one line saying so and the command-line
/// switches to standard error and ends the process with exit code 1, in place of the
/// platform's abort. The platform's own messages of the attempt are shown only when the
/// application starts.
std::unique_ptr<QApplication> createApplicationOrExit(int& argc, char** argv);

}  // namespace lumivane
