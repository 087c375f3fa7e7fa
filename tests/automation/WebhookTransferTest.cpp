// The webhook request on the wire, without a session bus: quitting while a request hangs
// does not wait for its time-out.

#include <gtest/gtest.h>

#include <chrono>

#include "LumivaneKit/platform/http/HttpsPost.h"
#include "automation/AutomationHarness.h"
#include "automation/HttpsTestServer.h"

namespace lumivane {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::eventually;

// The service runs with the real HTTPS client, and only the scan and the notifications are
// replaced. It is then destroyed in the middle of a request.
TEST(WebhookTransfer, AServerThatNeverAnswersDoesNotHoldUpQuitting) {
    test::TempDir keys;
    const test::TestCertificates certificates(keys.path());
    test::HttpsTestServer server(certificates, 0);

    test::TempDir scratch;
    const fs::path folder = scratch / "Exports";
    fs::create_directories(folder);
    WatchFolderServiceDependencies deps;
    deps.sampleInterval = std::chrono::milliseconds(10);
    deps.notifications = std::make_shared<test::RecordingNotifications>();
    deps.runFullScan = [](const fs::path& file, const ScanConfiguration&, std::stop_token) {
        return test::reportFor(file);
    };
    // The path is copied into the callback, which is moved into the service and called later from
    // there.
    const fs::path ca = certificates.caCertificate;
    deps.postWebhook = [ca](const std::string& url, const std::optional<std::string>& body, std::stop_token stop) {
        platform::HttpsPostRequest request;
        request.url = url;
        request.body = body;
        // The server's certificate comes from the test's own authority. Without this the TLS
        // handshake would fail, and no request would be left hanging.
        request.trustedCertificateAuthorities = ca;
        (void)platform::httpsPost(request, std::move(stop));
    };
    auto service = std::make_unique<WatchFolderService>(std::move(deps));
    service->setAutoExportPDF(false);
    service->setAutoExportResolveMarkers(false);
    service->setSlackWebhookURL(server.url("/hook"));
    service->addFolder(folder);
    service->startAll([] { return ScanConfiguration(); });
    test::writeFile(folder / "clip.mov", "render");

    // The server must have the request before the service goes. Destroyed earlier, the service
    // might only be leaving its stability wait or its scan.
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(service->inFlightPaths().size(), 1u) << "the file stays in flight while its request runs";
    const auto quitting = Clock::now();
    // The destructor is what is timed. The server was declared earlier and is still up, so a
    // closed connection cannot be what ends the request.
    service.reset();
    EXPECT_LT(Clock::now() - quitting, std::chrono::seconds(3));
}

}  // namespace
}  // namespace lumivane
