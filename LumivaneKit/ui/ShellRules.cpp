/*
 * Holds decisions of the shell apart from its widgets: what the command line asks for, what a key
 * does, and a few texts and positions. Startup runs in two steps: planStartup() turns the
 * arguments into a StartupPlan, using localFileFromArgument() for paths and argumentRefusal() for
 * what that turns down, and runStartup() carries the plan out through callbacks. For keys,
 * decideTransportKey() first rules out unfit moments and then asks transportActionForKey().
 */
#include "LumivaneKit/ui/ShellRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivane::shell {
namespace {

const QString tourSwitch = QStringLiteral("--capture-screenshots");
const QString demoSwitch = QStringLiteral("--demo");

/// file://host/… names a file on another machine; only this one's files are scanned.
bool isOtherHost(const QString& host) {
    return !host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0;
}

}  // namespace

std::optional<QString> localFileFromUrl(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile()) {
        return std::nullopt;
    }
    if (isOtherHost(url.host())) {
        return std::nullopt;
    }
    const QString path = url.path();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::optional<QString> localFileFromArgument(const QString& argument) {
    if (argument.isEmpty()) {
        return std::nullopt;
    }
    if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        return localFileFromUrl(QUrl(argument));
    }
    // The pattern asks for “://”, so a name with a mere colon, such as take:2.mov, still counts as
    // a path.
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (otherScheme.match(argument).hasMatch()) {
        return std::nullopt;
    }
    // A relative name is resolved against the current directory and then tidied: ../a.mov given in
    // /work/sub becomes /work/a.mov. Whether the file exists is not checked here.
    return QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
}

QString argumentRefusal(const QString& argument) {
    if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (url.isValid() && isOtherHost(url.host())) {
            // Both values go into one arg() call, which fills the markers in a single pass. With
            // chained calls a percent escape in the argument, such as %2F, would be taken for the
            // marker %2.
            return QStringLiteral("Could not scan “%1”: the file is on another computer (%2); only files on this "
                                  "computer are scanned")
                .arg(argument, url.host());
        }
        return QStringLiteral("Could not scan “%1”: it names no file on this computer").arg(argument);
    }
    return QStringLiteral("Could not scan “%1”: only files on this computer are scanned").arg(argument);
}

StartupPlan planStartup(const QStringList& arguments) {
    StartupPlan plan;
    const qsizetype tourAt = arguments.indexOf(tourSwitch);
    // The folder is the argument after the switch. When the switch stands last there is no folder,
    // and the start goes on as an ordinary one.
    if (tourAt >= 0 && tourAt + 1 < arguments.size()) {
        plan.screenshotFolder = QDir::cleanPath(QFileInfo(arguments[tourAt + 1]).absoluteFilePath());
    }
    plan.runDemo = arguments.contains(demoSwitch);
    if (plan.screenshotFolder) {
        return plan;
    }
    // Index 0 is the program itself. An argument with a leading dash is skipped as a switch, so a
    // file of such a name has to be given as ./-a.mov.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (argument.startsWith(QLatin1Char('-'))) {
            continue;
        }
        if (auto file = localFileFromArgument(argument)) {
            plan.filesToScan << *file;
        } else if (!argument.isEmpty()) {
            plan.refusals << argumentRefusal(argument);
        }
    }
    return plan;
}

void runStartup(const StartupPlan& plan, const StartupActions& actions) {
    auto call = [](const std::function<void()>& step) {
        if (step) {
            step();
        }
    };
    if (plan.screenshotFolder) {
        if (actions.runScreenshotTour) {
            // quit is captured by copy, because the tour may call it after runStartup() has
            // returned, when the object behind the actions reference may be gone.
            actions.runScreenshotTour(*plan.screenshotFolder, [quit = actions.quit] {
                if (quit) {
                    quit();
                }
            });
        } else {
            call(actions.quit);
        }
        return;
    }
    call(actions.installMenuBar);
    if (plan.runDemo) {
        call(actions.startDemoScan);
    }
    call(actions.installKeyMonitor);
    if (actions.scanFiles && !plan.filesToScan.isEmpty()) {
        actions.scanFiles(plan.filesToScan);
    }
    // After the scans have started, which clear the alert of an earlier scan.
    if (actions.showError && !plan.refusals.isEmpty()) {
        actions.showError(plan.refusals.join(QLatin1Char('\n')));
    }
}

Qt::WindowStates windowStateBroughtForward(Qt::WindowStates state) { return state & ~Qt::WindowMinimized; }

TransportAction transportActionForKey(std::uint32_t nativeScanCode, int qtKey) {
    // A scan code names the key's place on the keyboard, whatever the layout, and decides alone
    // when there is one: an unlisted code gives none even if qtKey is Qt::Key_J. The Qt key counts
    // just for a code of 0.
    if (nativeScanCode != 0) {
        switch (nativeScanCode) {
            case TransportScanCodes::j: return TransportAction::shuttleReverse;
            case TransportScanCodes::k: return TransportAction::pause;
            case TransportScanCodes::l: return TransportAction::shuttleForward;
            case TransportScanCodes::space: return TransportAction::togglePlayPause;
            case TransportScanCodes::left: return TransportAction::stepBack;
            case TransportScanCodes::right: return TransportAction::stepForward;
            default: return TransportAction::none;
        }
    }
    switch (qtKey) {
        case Qt::Key_J: return TransportAction::shuttleReverse;
        case Qt::Key_K: return TransportAction::pause;
        case Qt::Key_L: return TransportAction::shuttleForward;
        case Qt::Key_Space: return TransportAction::togglePlayPause;
        case Qt::Key_Left: return TransportAction::stepBack;
        case Qt::Key_Right: return TransportAction::stepForward;
        default: return TransportAction::none;
    }
}

TransportAction decideTransportKey(const KeyContext& context) {
    if (context.textInputFocused || context.dialogOrMenuActive) {
        return TransportAction::none;
    }
    // Shift and the keypad flag are not in the mask, so they do not block a transport key.
    if (context.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return TransportAction::none;
    }
    if (!context.hasReport) {
        return TransportAction::none;
    }
    return transportActionForKey(context.nativeScanCode, context.qtKey);
}

std::optional<QString> overlayRateLine(const ScanProgress& progress) {
    // The negated comparison turns away NaN along with zero and negative rates.
    if (!(progress.currentFPS > 0)) {
        return std::nullopt;
    }
    // Truncated toward zero; a rate beyond the integer range shows the largest one.
    constexpr double largest = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    // As a double the largest int64 rounds up to 2^63, which no longer fits the type, so >= keeps
    // that value from the cast. An ordinary 59.94 becomes 59.
    const auto rate = progress.currentFPS >= largest ? std::numeric_limits<std::int64_t>::max()
                                                     : static_cast<std::int64_t>(std::trunc(progress.currentFPS));
    return QStringLiteral("Apple Silicon VideoToolbox · %1 fps (%2/%3 frames)")
        .arg(rate)
        .arg(progress.framesProcessed)
        .arg(progress.totalFrames);
}

// Measured downward from the host's top. Host 800, box 50 and gap 20 give 730; a keepClearTop of
// 700 moves the box up to 630, and one beyond 800 changes nothing.
double toastBoxTop(double hostHeight, double boxHeight, double gap, std::optional<double> keepClearTop) {
    const double bottom = keepClearTop ? std::min(hostHeight, *keepClearTop) : hostHeight;
    return bottom - gap - boxHeight;
}

// Qt reads a single ampersand in a menu text as a shortcut mark and a doubled one as the sign
// itself, so “A & B” becomes “A && B”.
QString menuItemText(const QString& title) {
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

WatchButtonFace watchButtonFace(bool watching) {
    if (watching) {
        return {QStringLiteral("Auto-Pilot ON"), QStringLiteral("bolt.circle.fill"), true};
    }
    return {QStringLiteral("Watch-Folder"), QStringLiteral("folder.badge.gearshape"), false};
}

}  // namespace lumivane::shell
