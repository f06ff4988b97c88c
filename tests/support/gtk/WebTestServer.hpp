// A small HTTP server on loopback for web view tests. The same server answers as the hub
// ("localhost") and as a foreign host ("127.0.0.1"): two host names, two origins.
#pragma once

#include "base/GRef.hpp"

#include <functional>
#include <libsoup/soup.h>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct WebTestResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class WebTestServer {
public:
    // Plain HTTP; with `tls`, HTTPS with that certificate (and its private key).
    explicit WebTestServer(GTlsCertificate* tls = nullptr);
    ~WebTestServer();
    WebTestServer(const WebTestServer&) = delete;
    WebTestServer& operator=(const WebTestServer&) = delete;

    int port() const { return m_port; }
    // "http://localhost:<port>" + path (https with a certificate)
    std::string hubURL(const std::string& path) const;
    // "http://127.0.0.1:<port>" + path
    std::string foreignURL(const std::string& path) const;

    // Answers GET `path` (without query) with `response`.
    void serve(const std::string& path, WebTestResponse response);
    void serveHtml(const std::string& path, const std::string& html);
    // Drops every connection asking for `path` without an answer, as a hub that went away
    // mid-request, until `path` is served again.
    void refuse(const std::string& path);
    // Never answers `path`: the request stays open until the server goes.
    void hang(const std::string& path);
    // Sends headers promising `declaredLength` bytes and a few bytes, then nothing more until
    // resetBrokenConnections resets the connection; for every request of `path` until it is
    // served again.
    void breakOff(const std::string& path, std::size_t declaredLength);
    void resetBrokenConnections();
    // Acts as a proxy that wants Basic credentials: every request without
    // "Proxy-Authorization" for `user` and `password` gets 407 naming `realm`.
    void requireProxyCredentials(const std::string& realm, const std::string& user, const std::string& password);
    // How many requests were refused for missing or wrong proxy credentials.
    int proxyRefusals() const { return m_proxyRefusals; }

    struct Request {
        std::string path;
        std::string host;
        std::string userAgent;
    };
    const std::vector<Request>& requests() const { return m_requests; }
    int requestCount(const std::string& path) const;

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);

    base::GRef<SoupServer> m_server;
    int m_port = 0;
    std::string m_scheme = "http";
    std::map<std::string, WebTestResponse> m_responses;
    std::map<std::string, std::size_t> m_brokenOff;
    std::vector<std::string> m_hanging;
    std::vector<std::string> m_refused;
    std::vector<base::GRef<SoupServerMessage>> m_paused;
    std::vector<base::GRef<GIOStream>> m_broken;
    std::vector<Request> m_requests;
    std::string m_proxyRealm;
    // "Basic <base64 of user:password>"; empty while no credentials are wanted.
    std::string m_proxyAuthorization;
    int m_proxyRefusals = 0;
};

} // namespace testsupport
