// The alerts over real transports: notifications to an in-process notification server on
// a private session bus, and the webhook to an HTTPS server on 127.0.0.1 whose
// certification authority is made at test time. ctest runs this suite under
// dbus-run-session; it never talks to a desktop's own bus.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include "LumivaneKit/automation/DesktopNotifications.h"
#include "LumivaneKit/platform/http/HttpsPost.h"
#include "automation/AutomationHarness.h"
#include "automation/HttpsTestServer.h"

namespace lumivane {
namespace test {

/// The notification server: what a desktop's notification daemon offers on the bus.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
        int expireTimeout = 0;
    };
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    std::vector<Received> received;
    int capabilityQueries = 0;

public slots:
    QStringList GetCapabilities() {
        ++capabilityQueries;
        return capabilities;
    }
    uint Notify(const QString& appName, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int expireTimeout) {
        received.push_back({appName, replacesId, summary, body, hints, expireTimeout});
        return static_cast<uint>(received.size()) + 100;
    }
    void CloseNotification(uint) {}
};

}  // namespace test

namespace {
namespace fs = std::filesystem;
using test::eventually;
using test::NotificationServer;

constexpr const char* kSecret = "T0ABC/B0DEF/s3cr3tT0k3n";

/// The test's own bus: dbus-run-session sets it up and ctest marks it.
void requirePrivateBus() {
    ASSERT_EQ(qEnvironmentVariable("LUMIVANE_PRIVATE_SESSION_BUS"), QStringLiteral("1"))
        << "run this suite through ctest, which starts it under dbus-run-session";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
}

/// A second connection to the bus that owns the notification service name.
struct ServerConnection {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notify-server"));
    NotificationServer server;
    ServerConnection() {
        EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    ~ServerConnection() {
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-server"));
    }
};

ScanReport sevenFindings(const fs::path& file) {
    std::vector<QCIssue> issues;
    for (int i = 0; i < 7; ++i) {
        QCIssue issue = test::finding(QCCategory::flashFrame, i, "Flash <b>" + std::to_string(i + 1) + "</b>",
                                      i == 3 ? QCSeverity::critical : QCSeverity::warning);
        issue.timecode = "00:00:0" + std::to_string(i) + ":00";
        issues.push_back(issue);
    }
    return test::reportFor(file, issues);
}

/// A service whose scans return seven findings, notifying over the session bus and
/// posting with only `ca` trusted.
struct BusHarness {
    test::TempDir scratch;
    fs::path folder = scratch / "Exports";
    std::unique_ptr<WatchFolderService> service;

    explicit BusHarness(const fs::path& ca) {
        fs::create_directories(folder);
        WatchFolderServiceDependencies deps;
        deps.sampleInterval = std::chrono::milliseconds(10);
        deps.runFullScan = [](const fs::path& file, const ScanConfiguration&, std::stop_token) {
            return sevenFindings(file);
        };
        deps.postWebhook = [ca](const std::string& url, const std::optional<std::string>& body, std::stop_token stop) {
            platform::HttpsPostRequest request;
            request.url = url;
            request.headers = {"Content-Type: application/json"};
            request.body = body;
            request.trustedCertificateAuthorities = ca;
            (void)platform::httpsPost(request, std::move(stop));
        };
        service = std::make_unique<WatchFolderService>(std::move(deps));
        service->pollIntervalSeconds = 3600;
        service->setAutoExportPDF(false);
        service->setAutoExportResolveMarkers(false);
        service->addFolder(folder);
        service->startAll([] { return ScanConfiguration(); });
    }

    /// Drops a render and waits until its run, webhook included, has ended.
    void render(const std::string& name) {
        const std::size_t before = service->jobs().size();
        test::writeFile(folder / name, "render " + name);
        ASSERT_TRUE(eventually(
            [&] { return service->jobs().size() == before + 1 && service->jobs()[0].report && service->inFlightPaths().empty(); },
            20000));
    }
};

TEST(SessionBusAlerts, OneRunNotifiesOverTheBusAndPostsTheTextOnceWithoutLeakingTheAddress) {
    requirePrivateBus();
    test::TempDir keys;
    const test::TestCertificates certificates(keys.path());
    test::HttpsTestServer server(certificates);
    ServerConnection notifications;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    BusHarness h(certificates.caCertificate);
    h.service->setSlackWebhookURL("  " + server.url(std::string("/services/") + kSecret) + "\n");
    h.render("Spot <v3> & Co.mov");
    ASSERT_TRUE(eventually([&] { return notifications.server.received.size() == 1; }));
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

    // The webhook: one POST of the one "text" member, five findings of seven.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, std::string("/services/") + kSecret);
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    const auto body = nlohmann::json::parse(requests[0].body);
    ASSERT_EQ(body.size(), 1u);
    const std::string text = body.at("text").get<std::string>();
    EXPECT_EQ(text, WatchFolderAlerts::chatEscaped(WatchFolderAlerts::webhookMessage(*h.service->jobs()[0].report)));
    EXPECT_TRUE(text.starts_with(":rotating_light: *Lumivane Watch-Folder QC* \xE2\x80\x94 `Spot &lt;v3&gt; &amp; Co.mov` "
                                 "(ACTION REQUIRED)\n"))
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_NE(text.find("00:00:04:00"), std::string::npos);
    EXPECT_EQ(text.find("00:00:05:00"), std::string::npos);

    // The notification: the first two findings, escaped for a server that reads markup.
    const NotificationServer::Received& shown = notifications.server.received[0];
    EXPECT_EQ(shown.appName, QStringLiteral("Lumivane"));
    EXPECT_EQ(shown.summary, QStringLiteral("\U0001F6A8 1 Critical Alerts: Spot <v3> & Co.mov"));
    EXPECT_EQ(shown.body, QStringLiteral("00:00:00:00 Flash &lt;b&gt;1&lt;/b&gt; \u00B7 00:00:01:00 Flash &lt;b&gt;2&lt;/b&gt;"));
    EXPECT_EQ(shown.replacesId, 0u);
    EXPECT_EQ(shown.expireTimeout, -1);
    EXPECT_EQ(notifications.server.capabilityQueries, 1);

    // The address is in no output, job or notification.
    EXPECT_EQ(output.find(kSecret), std::string::npos) << output;
    const WatchFolderJob& job = h.service->jobs()[0];
    EXPECT_EQ(job.errorMessage.value_or("").find(kSecret), std::string::npos);
    EXPECT_FALSE(shown.summary.contains(QString::fromLatin1(kSecret)) || shown.body.contains(QString::fromLatin1(kSecret)));

    // A second run asks for the capabilities no more.
    h.render("Second.mov");
    ASSERT_TRUE(eventually([&] { return notifications.server.received.size() == 2; }));
    EXPECT_EQ(notifications.server.capabilityQueries, 1);
}

TEST(SessionBusAlerts, NoRequestLeavesForPlainHttpForeignAuthoritiesOrNonAddressesAndNoRedirectIsFollowed) {
    requirePrivateBus();
    test::TempDir keys;
    const test::TestCertificates certificates(keys.path());
    ServerConnection notifications;

    struct Row {
        const char* name;
        std::string setting;  // "%s" becomes the server's address without the scheme
        bool foreignCA;
        int status;
        int expectedRequests;
    };
    const std::vector<Row> rows = {
        {"plain http", "http://%s/hook", false, 200, 0},
        {"scheme in capitals", "HTTPS://%s/hook", false, 200, 0},
        {"not an address", "hooks %s hook", false, 200, 0},
        {"a certificate from another authority", "https://%s/hook", true, 200, 0},
        {"a redirect", "https://%s/hook", false, 302, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::HttpsTestServer server(certificates, row.status);
        std::string setting = row.setting;
        setting.replace(setting.find("%s"), 2, "127.0.0.1:" + std::to_string(server.port()));
        BusHarness h(row.foreignCA ? certificates.foreignCACertificate : certificates.caCertificate);
        h.service->setSlackWebhookURL(setting);
        h.render("clip.mov");
        const auto requests = server.requests();
        EXPECT_EQ(static_cast<int>(requests.size()), row.expectedRequests);
        for (const auto& request : requests) EXPECT_EQ(request.target, "/hook") << "no redirect is followed";
        if (!row.foreignCA) {
            // Nothing reached the server at all unless a request was to be sent.
            EXPECT_EQ(server.connections(), row.expectedRequests);
        }
    }
    // The alerts of all five runs were still shown.
    EXPECT_TRUE(eventually([&] { return notifications.server.received.size() == rows.size(); }));
}

TEST(SessionBusAlerts, WithoutANotificationServerNothingIsSentOrReported) {
    requirePrivateBus();
    test::TempDir keys;
    const test::TestCertificates certificates(keys.path());
    SessionBusNotifications poster;
    EXPECT_FALSE(poster.canPostNotifications());

    testing::internal::CaptureStderr();
    {
        BusHarness h(certificates.caCertificate);
        h.render("quiet.mov");
    }
    test::spin(200);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A server that appears later receives nothing left over.
    ServerConnection late;
    EXPECT_TRUE(poster.canPostNotifications());
    test::spin(300);
    EXPECT_TRUE(late.server.received.empty());
    EXPECT_EQ(late.server.capabilityQueries, 0);
}

}  // namespace
}  // namespace lumivane

#include "SessionBusAlertsTest.moc"
