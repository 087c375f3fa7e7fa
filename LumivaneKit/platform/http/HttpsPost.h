#pragma once
// One HTTPS POST over libcurl, for the watch folders' webhook message: https only, the
// server's certificate and name verified, no redirects followed, a time-out on the whole
// transfer, and a stop token that aborts a transfer in progress within a fraction of a
// second. The response body is read and dropped.
//
// Blocking: call it from a worker thread. Nothing is logged; the address is never put
// into a result or an error text (it may hold a credential).

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::platform {

struct HttpsPostRequest {
    std::string url;
    /// Header lines as sent ("Content-Type: application/json").
    std::vector<std::string> headers;
    /// None: the request goes without a body.
    std::optional<std::string> body;
    std::chrono::seconds timeout{60};
    /// Trust only the certification authorities in this PEM file instead of the system's
    /// store. Tests set it; the program never does.
    std::optional<std::filesystem::path> trustedCertificateAuthorities;
};

struct HttpsPostResult {
    enum class Outcome { completed, failed, stopped };
    Outcome outcome = Outcome::failed;
    /// The response's status code when completed, else 0.
    long statusCode = 0;
};

/// Sends the request; never throws. An address that is not https fails before anything
/// is sent.
HttpsPostResult httpsPost(const HttpsPostRequest& request, std::stop_token stop = {});

/// Whether the text parses as an absolute URL with a scheme and a host.
bool parsesAsURL(std::string_view text);

/// Sets up the transfer library once per process; httpsPost calls it too. Call it from
/// the main thread before workers start, where it is not already done.
void initializeHttps();

}  // namespace lumivane::platform
