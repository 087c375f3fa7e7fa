/*
 * Shows a file in the desktop's file manager over D-Bus, or hands it to DesktopOpen to be opened.
 * A bus that is not connected, or a call that ends in an error, leads to opening the file's parent
 * folder instead.
 */
#include "LumivaneKit/state/SystemDesktopServices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include "LumivaneKit/state/DesktopOpen.h"

namespace lumivane {

namespace {

QString localPath(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

void openPath(const QString& path) {
    // The result is dropped here, so a failed open goes no further than this callback.
    DesktopOpen::openFile(path, [](bool) {});
}

}  // namespace

SystemDesktopServices::SystemDesktopServices() : SystemDesktopServices(QDBusConnection::sessionBus()) {}

SystemDesktopServices::SystemDesktopServices(QDBusConnection bus) : bus_(std::move(bus)) {}

void SystemDesktopServices::revealFile(const std::filesystem::path& file) {
    const QString folder = localPath(file.parent_path());
    if (!bus_.isConnected()) {
        openPath(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(localPath(file)).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: the window does not wait for a file manager to start.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    // The handler runs after this method has returned, so it holds its own copy of the folder and
    // does not use this object.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* finished) {
        if (finished->isError()) openPath(folder);
        // The watcher has no parent, so this is what frees it.
        finished->deleteLater();
    });
}

void SystemDesktopServices::openFile(const std::filesystem::path& file) { openPath(localPath(file)); }

}  // namespace lumivane
