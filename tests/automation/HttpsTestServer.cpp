/*
 * Answers HTTPS requests on the loopback interface from one worker thread, with certificates made
 * by running the openssl command. The constructor must finish the TLS context, the listening
 * socket and the port before it starts the thread, because the thread uses all three. The thread
 * serves one client at a time: accept, handshake, read, record, answer, close. Tests read the
 * recorded requests under the mutex, while the connection count and the stop flag are atomics.
 */
#include "automation/HttpsTestServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace lumivane::test {
namespace fs = std::filesystem;

namespace {

void openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandResult result = runCommand(argv);
    // The command's own output goes into the exception, so a failing test shows openssl's message.
    if (result.exitCode != 0) throw std::runtime_error("openssl " + arguments.front() + " failed: " + result.output);
}

// Self-signed through -x509. The key is left unencrypted by -nodes, so later signing never stops
// to ask for a passphrase.
void makeCA(const fs::path& key, const fs::path& certificate, const std::string& name) {
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             key.string(), "-out", certificate.string(), "-days", "2", "-subj", "/CN=" + name, "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

}  // namespace

TestCertificates::TestCertificates(const fs::path& folder) {
    const fs::path caKey = folder / "ca.key";
    caCertificate = folder / "ca.pem";
    makeCA(caKey, caCertificate, "Lumivane Test CA");
    // A client that trusts just this authority has to refuse the server, since the server
    // certificate is signed by the other one.
    foreignCACertificate = folder / "foreign-ca.pem";
    makeCA(folder / "foreign-ca.key", foreignCACertificate, "Some Other CA");

    serverKey = folder / "server.key";
    serverCertificate = folder / "server.pem";
    const fs::path request = folder / "server.csr";
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             serverKey.string(), "-out", request.string(), "-subj", "/CN=127.0.0.1"});
    const fs::path extensions = folder / "server.ext";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // openssl reads it. The address has to stand in subjectAltName, where clients look when they
    // connect to an IP.
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n";
    // The extensions are added here, at signing; the request itself carries none. -CAcreateserial
    // makes the serial number file that a new authority lacks.
    openssl({"x509", "-req", "-in", request.string(), "-CA", caCertificate.string(), "-CAkey", caKey.string(),
             "-CAcreateserial", "-out", serverCertificate.string(), "-days", "2", "-extfile", extensions.string()});
}

HttpsTestServer::HttpsTestServer(const TestCertificates& certificates, int status) : status_(status) {
    // Answering a client that has gone away must fail the write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) throw std::runtime_error("SSL_CTX_new failed");
    context_ = context;
    if (SSL_CTX_use_certificate_file(context, certificates.serverCertificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, certificates.serverKey.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("could not load the server certificate");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers in parallel tests don't collide;
    // getsockname below reads back the choice.
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
        throw std::runtime_error("could not listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The thread is joined before the socket and the context are released, because it uses both until
// it sees the stop flag.
HttpsTestServer::~HttpsTestServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string HttpsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy made under the lock, as the server thread may append at any moment.
std::vector<RecordedRequest> HttpsTestServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpsTestServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit is what lets an idle loop notice the stop flag.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Counted before the handshake: a client that rejects the certificate gives one connection
        // and no request.
        ++connections_;
        // A client that connects and then stays silent makes the read fail after 5 seconds instead
        // of blocking the thread for good.
        timeval timeout{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        handle(client);
        ::close(client);
    }
}

void HttpsTestServer::handle(int client) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) != 1) {
        // The client refused our certificate (or spoke no TLS): no request.
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    RecordedRequest request;
    for (;;) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (headerEnd == std::string::npos) {
            // The search covers all data so far, so a blank line split across two reads is still
            // found.
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd == std::string::npos) continue;
            std::size_t lineStart = 0;
            std::size_t lineEnd = data.find("\r\n");
            const std::string first = data.substr(0, lineEnd);
            const std::size_t space = first.find(' ');
            request.method = first.substr(0, space);
            // For "POST /hook HTTP/1.1" the first space is at 4 and the next at 10, so the target
            // is 5 characters from position 5: "/hook".
            request.target = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
            lineStart = lineEnd + 2;
            // The last header ends at headerEnd itself, so lineStart then becomes headerEnd + 2
            // and the loop stops.
            while (lineStart < headerEnd) {
                lineEnd = data.find("\r\n", lineStart);
                const std::string line = data.substr(lineStart, lineEnd - lineStart);
                const std::size_t colon = line.find(':');
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers[name] = value;
                lineStart = lineEnd + 2;
            }
            if (request.headers.contains("content-length")) contentLength = std::stoul(request.headers["content-length"]);
        }
        // The 4 is the length of the blank-line marker. Without a content-length header the length
        // stays 0 and reading ends with the headers.
        if (data.size() >= headerEnd + 4 + contentLength) break;
    }
    if (headerEnd != std::string::npos) {
        request.body = data.substr(headerEnd + 4, contentLength);
        {
            // Recorded before the answer is sent, so a test whose client has its response already
            // finds the request in the list.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        while (status_ == 0 && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string response = "HTTP/1.1 " + std::to_string(status_) + (status_ == 302 ? " Found" : " OK") + "\r\n";
        if (status_ == 302) response += "Location: " + url("/followed") + "\r\n";
        response += "Content-Length: 2\r\nConnection: close\r\n\r\nok";
        SSL_write(ssl, response.data(), static_cast<int>(response.size()));
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

}  // namespace lumivane::test
