#include "LumivaneKit/state/SystemDesktopServices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QStringList>

namespace lumivane {

namespace {

QUrl localURL(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
}

}  // namespace

SystemDesktopServices::SystemDesktopServices()
    : SystemDesktopServices(QDBusConnection::sessionBus(), [](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

SystemDesktopServices::SystemDesktopServices(QDBusConnection bus, UrlOpener openUrl)
    : bus_(std::move(bus)), openUrl_(std::move(openUrl)) {}

void SystemDesktopServices::revealFile(const std::filesystem::path& file) {
    const QUrl folder = localURL(file.parent_path());
    if (!bus_.isConnected()) {
        openUrl_(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{localURL(file).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: the window must not wait for a file manager to start.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [openUrl = openUrl_, folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) openUrl(folder);
                         finished->deleteLater();
                     });
}

void SystemDesktopServices::openFile(const std::filesystem::path& file) { openUrl_(localURL(file)); }

}  // namespace lumivane
