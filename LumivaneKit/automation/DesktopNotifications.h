#pragma once
// Desktop notifications of the watch folders, through the freedesktop notification
// service (org.freedesktop.Notifications) on the session bus.
//
// GUI thread only. Posting returns at once: the server's capabilities are asked for
// once, asynchronously, and cached; posts made before the answer wait for it. Nothing is
// reported when there is no server or it refuses; there is no permission to ask for.

#include <QDBusConnection>
#include <QObject>

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "LumivaneKit/automation/WatchFolderAlerts.h"

namespace lumivane {

/// Where notifications go; tests stand in for it.
class NotificationPoster {
public:
    virtual ~NotificationPoster() = default;
    /// Whether a notification server can be reached now.
    virtual bool canPostNotifications() = 0;
    /// Prepares for posting; asks the user nothing.
    virtual void requestNotificationPermission() = 0;
    /// Shows the notification when possible; returns at once and reports nothing.
    virtual void post(const WatchFolderAlerts::NotificationContent& content) = 0;
};

class SessionBusNotifications final : public QObject, public NotificationPoster {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";

    /// On the session bus.
    explicit SessionBusNotifications(QObject* parent = nullptr);
    /// On the given connection.
    explicit SessionBusNotifications(QDBusConnection bus, QObject* parent = nullptr);

    /// True when the service name has an owner or the bus can start one on demand.
    bool canPostNotifications() override;
    /// Starts the one capability query when a server can be reached.
    void requestNotificationPermission() override;
    /// Sends Notify with the title, the body (escaped when the server reads markup) and
    /// the server's default expiry; a repeated identifier replaces its earlier notification.
    void post(const WatchFolderAlerts::NotificationContent& content) override;

    /// The server's capabilities once they are known.
    const std::optional<QStringList>& capabilities() const { return capabilities_; }

private:
    void queryCapabilities();
    void send(const WatchFolderAlerts::NotificationContent& content);

    QDBusConnection bus_;
    std::optional<QStringList> capabilities_;
    bool queryRunning_ = false;
    std::deque<WatchFolderAlerts::NotificationContent> waiting_;
    /// The server's id for each identifier posted.
    std::map<std::string, uint> serverIds_;
};

}  // namespace lumivane
