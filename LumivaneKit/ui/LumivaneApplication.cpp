/*
 * Starts the program, runs its event loop and supplies the start-up rules with callbacks that act
 * on the view model. main creates the application first, then the view model, then the window that
 * uses it, and queues the start-up steps for the first turn of the event loop. Those steps come
 * from startupActions, whose callbacks watch the view model through a QPointer and leave it alone
 * once it is gone. A flag shared by the process limits the key monitor to one installation.
 */
#include "LumivaneKit/ui/LumivaneApplication.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <clocale>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "LumivaneKit/automation/MenuBarDropController.h"
#include "LumivaneKit/platform/process/SignalCleanup.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/ApplicationLifecycle.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/LumivaneScreenshotCapturer.h"
#include "LumivaneKit/ui/LumivaneWindow.h"
#include "LumivaneKit/ui/MenuBarLook.h"
#include "LumivaneKit/ui/TransportKeyMonitor.h"

namespace lumivane {
namespace {

// Set by the first installation and not cleared afterwards. No lock guards it, so installation
// belongs on the main thread.
bool keyMonitorInstalled = false;

}  // namespace

void LumivaneApplication::installNLEKeyMonitor(LumivaneViewModel& vm) {
    if (keyMonitorInstalled) {
        return;
    }
    keyMonitorInstalled = true;
    // Lives as long as the application; never removed.
    QCoreApplication::instance()->installEventFilter(new TransportKeyMonitor(vm, QCoreApplication::instance()));
}

bool LumivaneApplication::isKeyMonitorInstalled() { return keyMonitorInstalled; }

shell::StartupActions LumivaneApplication::startupActions(LumivaneViewModel& vm) {
    // The callbacks, including those handed to the menu bar, can run long after this function
    // returns. QPointer turns null when the view model is destroyed, which a plain reference could
    // not show.
    const QPointer<LumivaneViewModel> model(&vm);
    shell::StartupActions actions;
    actions.runScreenshotTour = [model](const QString& folder, std::function<void()> finished) {
        if (model) {
            LumivaneScreenshotCapturer::captureAll(*model, folder, std::move(finished));
        } else if (finished) {
            // The tour cannot run without a view model, but whoever waits for its end must still
            // be told.
            finished();
        }
    };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.installMenuBar = [model] {
        if (!model) {
            return;
        }
        model->menuBar()->install(
            [model](const std::filesystem::path& file) {
                if (model) {
                    model->scanVideo(file);
                }
            },
            [] { bringWindowForward(); },
            [model] {
                if (model) {
                    model->presentOpenPanel();
                }
            },
            menuBarLook());
    };
    actions.startDemoScan = [model] {
        if (model) {
            model->loadAndScanDemoExport();
        }
    };
    actions.installKeyMonitor = [model] {
        if (model) {
            installNLEKeyMonitor(*model);
        }
    };
    actions.scanFiles = [model](const QStringList& files) {
        if (!model) {
            return;
        }
        std::vector<std::filesystem::path> movies;
        for (const QString& file : files) {
            // A std::filesystem::path takes the name in the file system's own encoding, so the
            // QString is encoded first.
            movies.emplace_back(QFile::encodeName(file).toStdString());
        }
        model->scanVideos(movies);
    };
    actions.showError = [model](const QString& message) {
        if (model) {
            model->setErrorMessage(message);
        }
    };
    return actions;
}

void LumivaneApplication::bringWindowForward() {
    // Other top-level widgets, such as dialogs, fail the cast and are skipped. With no main
    // window, nothing happens.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<LumivaneWindow*>(window)) {
            main->setWindowState(shell::windowStateBroughtForward(main->windowState()));
            main->show();
            main->raise();
            main->activateWindow();
            return;
        }
    }
}

// Only the numeric category changes; the rest of the user's locale stays. Under a German locale
// "%.1f" would print 0.5 as "0,5".
void LumivaneApplication::formatNumbersWithAPoint() { std::setlocale(LC_NUMERIC, "C"); }

int LumivaneApplication::main(int argc, char** argv) {
    const std::unique_ptr<QApplication> application = createApplicationOrExit(argc, argv);
    formatNumbersWithAPoint();
    QCoreApplication::setApplicationName(QStringLiteral("Lumivane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumivane"));
    LVTheme::applyToApplication();

    int exitCode = 0;
    int signal = 0;
    {
        // Locals go in reverse order at the closing brace: signal watcher, window, then view
        // model, so the window never outlives the model it was given.
        LumivaneViewModel vm;
        LumivaneWindow window(vm);
        // A signal quits the way the Quit command does, by closing the window.
        const QuitOnSignal quitOnSignal([&window] { window.close(); });
        window.show();
        window.raise();
        window.activateWindow();

        const shell::StartupPlan plan = shell::planStartup(QCoreApplication::arguments());
        // The plan is copied, but `vm` is held by reference. With the window as context the call
        // is dropped if the window goes first, and the window goes before `vm`.
        QTimer::singleShot(0, &window, [plan, &vm] { shell::runStartup(plan, startupActions(vm)); });
        exitCode = QApplication::exec();
        // Read inside the block, because the watcher no longer exists after it.
        signal = quitOnSignal.receivedSignal();
    }
    // The view model has stopped its work and removed its private folders: now the
    // signal may end the process as it would have.
    if (signal != 0) platform::endBySignal(signal);
    return exitCode;
}

}  // namespace lumivane
