#pragma once
// A one-thread HTTPS server on 127.0.0.1 for the webhook tests, and the certification
// authority it is signed by, made at test time with the openssl command. It records every
// connection and every complete request, and answers each request with a fixed status
// (a 302 carries a Location on the same server); status 0 never answers, holding the
// connection open until the server goes away.

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace lumivane::test {

/// A CA and a server certificate for IP 127.0.0.1 (subjectAltName) signed by it, plus a
/// second CA that signed nothing. Throws when openssl fails.
struct TestCertificates {
    explicit TestCertificates(const std::filesystem::path& folder);
    std::filesystem::path caCertificate;
    std::filesystem::path foreignCACertificate;
    std::filesystem::path serverCertificate;
    std::filesystem::path serverKey;
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

class HttpsTestServer {
public:
    HttpsTestServer(const TestCertificates& certificates, int status = 200);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return port_; }
    /// "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    std::vector<RecordedRequest> requests();
    int connections() const { return connections_.load(); }

private:
    void serve();
    void handle(int client);

    void* context_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    int port_ = 0;
    int status_ = 200;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

}  // namespace lumivane::test
