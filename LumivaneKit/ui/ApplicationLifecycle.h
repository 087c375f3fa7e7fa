#pragma once
// The two ends of the desktop application's life that lie outside its window: starting
// where no window can open, and quitting on a signal.
//
// GUI thread only.

#include <QObject>

#include <functional>
#include <memory>

#include "LumivaneKit/platform/process/SignalCleanup.h"

class QApplication;
class QSocketNotifier;

namespace lumivane {

/// Creates the application object. Where it cannot open a window (no display, or no
/// platform plugin that works), it writes one line saying so and the command-line
/// switches to standard error and ends the process with exit code 1, in place of the
/// platform's abort. The platform's own messages of the attempt are shown only when the
/// application starts.
std::unique_ptr<QApplication> createApplicationOrExit(int& argc, char** argv);

/// Calls `quit` on the GUI thread when SIGINT, SIGTERM or SIGHUP arrives, once; a second
/// signal ends the process at once (see platform::SignalRelay). After the event loop has
/// returned and the application's own files are gone, the caller ends the process by
/// receivedSignal() when it is not 0 (platform::endBySignal).
class QuitOnSignal : public QObject {
public:
    explicit QuitOnSignal(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitOnSignal() override;

    int receivedSignal() const { return relay_.receivedSignal(); }

private:
    platform::SignalRelay relay_;
    QSocketNotifier* notifier_;
    std::function<void()> quit_;
};

}  // namespace lumivane
