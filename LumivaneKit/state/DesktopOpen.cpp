/*
 * Opens a local file through a replaceable handler or, when none is set, through xdg-open run as a
 * child process. The child's exit, or its failure to start, becomes one success flag that reaches
 * the caller from the event loop.
 */
#include "LumivaneKit/state/DesktopOpen.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <memory>

namespace lumivane {
namespace {

// A function-local static, so the handler is constructed on first use whatever the order of static
// initialisation.
DesktopOpen::Handler& currentHandler() {
    static DesktopOpen::Handler handler;
    return handler;
}

}  // namespace

void DesktopOpen::openFile(const QString& localPath, Completion done) {
    if (const Handler& handler = currentHandler()) {
        handler(localPath, std::move(done));
        return;
    }
    runProgram(QStringLiteral("xdg-open"), {localPath}, std::move(done));
}

DesktopOpen::Handler DesktopOpen::setHandler(Handler handler) {
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

void DesktopOpen::runProgram(const QString& program, const QStringList& arguments, Completion done) {
    auto* process = new QProcess(QCoreApplication::instance());
    // Reports once: a crash raises both errorOccurred and finished.
    auto report = std::make_shared<Completion>(std::move(done));
    auto finish = [process, report](bool opened) {
        if (*report) {
            Completion completion = std::move(*report);
            *report = nullptr;
            // Deleted later because this runs inside a signal of the process itself, which must
            // outlive the emission.
            process->deleteLater();
            // A program that cannot be found fails inside start(); report it later all the same.
            QTimer::singleShot(0, QCoreApplication::instance(), [completion, opened] { completion(opened); });
        }
    };
    QObject::connect(process, &QProcess::finished, process, [finish](int exitCode, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && exitCode == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        // Other errors, such as a failed read, do not end the process, so its exit still decides
        // the result.
        if (error == QProcess::FailedToStart || error == QProcess::Crashed) {
            finish(false);
        }
    });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments, QIODevice::ReadOnly);
}

}  // namespace lumivane
