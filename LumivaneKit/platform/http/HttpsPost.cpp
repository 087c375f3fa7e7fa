/*
 * Sends one HTTPS POST through libcurl, blocking the calling thread, and reports how it ended and
 * the HTTP status, not the response body. Each request gets its own curl handle and header list,
 * freed on every return path, while curl's global setup is done once per process. A stop token is
 * looked at before the work starts and then from curl's progress callback during the transfer. A
 * separate check tells whether a text parses as a URL with a host.
 */
#include "LumivaneKit/platform/http/HttpsPost.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace lumivane::platform {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Claims every byte as handled; a smaller number would make curl abort the transfer with a write
// error.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A nonzero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which httpsPost
// reports as stopped.
int checkStop(void* closure, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::stop_token*>(closure);
    return stop->stop_requested() ? 1 : 0;
}

}  // namespace

void initializeHttps() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool parsesAsURL(std::string_view text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return false;
    // curl needs a zero-terminated string, which a string_view doesn't promise.
    const std::string copy(text);
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return false;
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
    const bool hasHost = host != nullptr && host[0] != '\0';
    curl_free(host);
    return hasHost;
}

HttpsPostResult httpsPost(const HttpsPostRequest& request, std::stop_token stop) {
    initializeHttps();
    HttpsPostResult result;
    if (stop.stop_requested()) {
        result.outcome = HttpsPostResult::Outcome::stopped;
        return result;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return result;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const std::string& line : request.headers) {
        // On failure the old list stays intact and owned by `headers`. On success the returned
        // head is usually the same pointer, so ownership is released before the reset, which would
        // otherwise free the list just extended.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return result;
        (void)headers.release();
        headers.reset(grown);
    }

    CURL* c = easy.get();
    // The chain stops at the first option curl refuses, and then nothing is sent, so a request
    // never goes out with part of its settings missing. `stop` is passed by address and outlives
    // the transfer, being a parameter of this function.
    bool configured = curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
                      // https only, for the first request and (were any followed) redirects.
                      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count() * 1000)) ==
                          CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardBody) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, checkStop) == CURLE_OK &&
                      curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop) == CURLE_OK;
    // curl doesn't copy the post fields, so the body must stay unchanged until the transfer ends.
    // The explicit size lets it contain zero bytes.
    if (request.body) {
        configured = configured &&
                     curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                                      static_cast<curl_off_t>(request.body->size())) == CURLE_OK &&
                     curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data()) == CURLE_OK;
    } else {
        // Post fields are set even without a body, because otherwise curl would ask its read
        // callback, by default standard input, for the data.
        configured = configured && curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0}) == CURLE_OK &&
                     curl_easy_setopt(c, CURLOPT_POSTFIELDS, "") == CURLE_OK;
    }
    // The given file takes the place of the default bundle, and clearing the directory keeps curl
    // from also consulting its default one.
    if (request.trustedCertificateAuthorities) {
        configured = configured &&
                     curl_easy_setopt(c, CURLOPT_CAINFO, request.trustedCertificateAuthorities->c_str()) == CURLE_OK &&
                     curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    if (!configured) return result;

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.outcome = HttpsPostResult::Outcome::stopped;
    } else if (code == CURLE_OK) {
        // Completed means that a response arrived, whatever its status: a 404, a 500 or an
        // unfollowed 302 ends up here, so callers must look at statusCode. Timeouts and connection
        // or certificate failures leave the outcome at its initial value.
        result.outcome = HttpsPostResult::Outcome::completed;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.statusCode);
    }
    return result;
}

}  // namespace lumivane::platform
