#pragma once
// The one way the application hands a local file to the desktop: `xdg-open` run as a
// program with an argument list (never through a shell), its exit code telling whether
// the desktop took the file. Tests replace the handler so that no browser or file manager
// ever starts.
//
// Main thread only; completions run later on the main thread, never inside the call.

#include <QString>
#include <QStringList>
#include <functional>

namespace lumivane {

class DesktopOpen {
public:
    DesktopOpen() = delete;

    /// Receives true when the file was handed over, false when that failed.
    using Completion = std::function<void(bool opened)>;
    using Handler = std::function<void(const QString& localPath, Completion done)>;

    /// Opens `localPath` (absolute) with the desktop's default application.
    static void openFile(const QString& localPath, Completion done);

    /// Replaces the handler; an empty handler restores `xdg-open`. Returns the previous one.
    static Handler setHandler(Handler handler);

    /// Starts `program` with `arguments` and reports success when it exits normally with
    /// code 0; failure when it cannot start, crashes or exits with another code.
    static void runProgram(const QString& program, const QStringList& arguments, Completion done);
};

}  // namespace lumivane
