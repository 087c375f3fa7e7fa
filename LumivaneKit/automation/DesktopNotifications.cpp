/*
 * Turns a notification into an asynchronous Notify call on the session bus and remembers the id
 * the server answers with. A post first checks that a server can be reached; it is then sent at
 * once if the capabilities are known, or parked in a queue while one GetCapabilities query runs.
 * The reply handler stores the capabilities before it empties that queue, because sending reads
 * them to decide on escaping and on the sound hint. Replies arrive through the event loop on the
 * object's own thread, so the shared state has no lock.
 */
#include "LumivaneKit/automation/DesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QPointer>
#include <QVariantMap>

namespace lumivane {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

SessionBusNotifications::SessionBusNotifications(QObject* parent)
    : SessionBusNotifications(QDBusConnection::sessionBus(), parent) {}

SessionBusNotifications::SessionBusNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

// Asks the bus anew on each call and waits for its reply, so the answer follows a server that
// starts or quits while the program runs.
bool SessionBusNotifications::canPostNotifications() {
    if (!bus_.isConnected()) return false;
    QDBusConnectionInterface* daemon = bus_.interface();
    if (!daemon) return false;
    const QString name = QString::fromLatin1(serviceName);
    const QDBusReply<bool> owned = daemon->isServiceRegistered(name);
    if (owned.isValid() && owned.value()) return true;
    // Servers such as dunst are started by the bus on the first call.
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

void SessionBusNotifications::requestNotificationPermission() {
    if (!capabilities_ && canPostNotifications()) queryCapabilities();
}

void SessionBusNotifications::post(const WatchFolderAlerts::NotificationContent& content) {
    if (!canPostNotifications()) return;
    if (capabilities_) {
        send(content);
        return;
    }
    // Queued before the query starts; further posts made while it runs join the same queue and are
    // sent in posting order.
    waiting_.push_back(content);
    queryCapabilities();
}

void SessionBusNotifications::queryCapabilities() {
    // Keeps a second post, or a permission request, from starting another query while the first is
    // unanswered.
    if (queryRunning_) return;
    queryRunning_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    // The watcher is a child of this object, so a reply that comes after destruction finds neither
    // watcher nor handler.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        queryRunning_ = false;
        // A server that cannot say gets plain text.
        capabilities_ = reply.isValid() ? reply.value() : QStringList();
        std::deque<WatchFolderAlerts::NotificationContent> waiting;
        // The queue is emptied into a local before sending, so the loop walks a container that
        // nothing else can change.
        waiting.swap(waiting_);
        for (const auto& content : waiting) send(content);
    });
}

void SessionBusNotifications::send(const WatchFolderAlerts::NotificationContent& content) {
    QString body = QString::fromStdString(content.body);
    // With markup a title such as "a < b" in the body would be read as a tag; escaped it travels
    // as "a &lt; b". A server without markup would show the escape itself, hence the condition.
    if (capabilities_ && capabilities_->contains(QStringLiteral("body-markup"))) body = body.toHtmlEscaped();
    QVariantMap hints;
    if (capabilities_ && capabilities_->contains(QStringLiteral("sound"))) {
        // The sound theme's standard event for a new message.
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    }
    const auto known = serverIds_.find(content.identifier);
    // Zero asks for a new notification; a known id makes the server replace the one it already
    // shows.
    const uint replaces = known == serverIds_.end() ? 0u : known->second;

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), kPath, kInterface,
                                                       QStringLiteral("Notify"));
    // The arguments must keep this order and these types: the id goes out as an unsigned integer
    // and the expiry as a signed one.
    call << QStringLiteral("Lumivane") << replaces << QString() << QString::fromStdString(content.title) << body
         << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // Copied because the reply comes after this call has returned, when the caller's content may
    // be gone.
    const std::string identifier = content.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isValid()) serverIds_[identifier] = reply.value();
    });
}

}  // namespace lumivane
