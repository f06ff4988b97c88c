/*
 * Serves canned answers over loopback through one libsoup handler whose behaviour per path the
 * test sets up beforehand. serve, refuse, hang and breakOff fill per-path tables that handle
 * consults for every request, after logging it and, when proxy credentials are wanted, checking
 * them. Paused messages and stolen connections stay held by the server until
 * resetBrokenConnections or destruction lets them go. hubURL and foreignURL address the same port
 * under two host names.
 */
#include "support/gtk/WebTestServer.hpp"

#include <algorithm>
#include <sys/socket.h>

namespace testsupport {

WebTestServer::WebTestServer(GTlsCertificate* tls)
    : m_server(base::GRef<SoupServer>::adopt(soup_server_new("tls-certificate", tls, nullptr)))
{
    if (tls)
        m_scheme = "https";
    // A null path registers the handler for every request path.
    soup_server_add_handler(m_server.get(), nullptr, &WebTestServer::handle, this, nullptr);
    GError* error = nullptr;
    // Both loopback families: "localhost" may resolve to ::1 first.
    soup_server_listen_local(m_server.get(), 0, tls ? SOUP_SERVER_LISTEN_HTTPS : SoupServerListenOptions(0), &error);
    g_assert_no_error(error);
    GSList* uris = soup_server_get_uris(m_server.get());
    // Port 0 let the system pick a free port; the actual one is read back from the first listening
    // URI.
    m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

WebTestServer::~WebTestServer()
{
    // Stolen connections are reset first so the engine sees a broken download, not a complete one.
    resetBrokenConnections();
    for (auto& message : m_paused)
        soup_server_message_unpause(message.get());
    soup_server_disconnect(m_server.get());
}

std::string WebTestServer::hubURL(const std::string& path) const
{
    return m_scheme + "://localhost:" + std::to_string(m_port) + path;
}

std::string WebTestServer::foreignURL(const std::string& path) const
{
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void WebTestServer::serve(const std::string& path, WebTestResponse response)
{
    // Serving a path clears a refusal or break-off on it; a hang stays, since handle checks hangs
    // first.
    std::erase(m_refused, path);
    m_brokenOff.erase(path);
    m_responses[path] = std::move(response);
}

void WebTestServer::refuse(const std::string& path) { m_refused.push_back(path); }

void WebTestServer::serveHtml(const std::string& path, const std::string& html)
{
    WebTestResponse response;
    response.body = html;
    serve(path, std::move(response));
}

void WebTestServer::hang(const std::string& path) { m_hanging.push_back(path); }

void WebTestServer::breakOff(const std::string& path, std::size_t declaredLength)
{
    m_brokenOff[path] = declaredLength;
}

void WebTestServer::resetBrokenConnections()
{
    // A reset, not an orderly close: the engine takes an orderly close as the end of the body.
    for (auto& stream : m_broken) {
        if (G_IS_SOCKET_CONNECTION(stream.get())) {
            int fd = g_socket_get_fd(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream.get())));
            // l_onoff 1 with l_linger 0 makes the close send a reset instead of the orderly
            // shutdown.
            linger reset { 1, 0 };
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        g_io_stream_close(stream.get(), nullptr, nullptr);
    }
    m_broken.clear();
}

void WebTestServer::requireProxyCredentials(
    const std::string& realm, const std::string& user, const std::string& password)
{
    const std::string pair = user + ":" + password;
    // For example user "u" and password "p" give "u:p", encoded as "dTpw".
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
    m_proxyRealm = realm;
    m_proxyAuthorization = std::string("Basic ") + encoded;
    g_free(encoded);
}

int WebTestServer::requestCount(const std::string& path) const
{
    // Counts every logged request, including ones hung, refused or answered with 407.
    return static_cast<int>(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const Request& r) { return r.path == path; }));
}

void WebTestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self)
{
    auto* server = static_cast<WebTestServer*>(self);
    SoupMessageHeaders* requestHeaders = soup_server_message_get_request_headers(message);
    const char* host = soup_message_headers_get_one(requestHeaders, "Host");
    const char* agent = soup_message_headers_get_one(requestHeaders, "User-Agent");
    // Logged before any check, so requests() also lists refused and unauthenticated requests.
    server->m_requests.push_back({ path, host ? host : "", agent ? agent : "" });

    if (!server->m_proxyAuthorization.empty()) {
        const char* given = soup_message_headers_get_one(requestHeaders, "Proxy-Authorization");
        // An exact string match: any difference in scheme spelling, spacing or credentials counts
        // as wrong.
        if (!given || given != server->m_proxyAuthorization) {
            ++server->m_proxyRefusals;
            soup_server_message_set_status(message, SOUP_STATUS_PROXY_AUTHENTICATION_REQUIRED, nullptr);
            soup_message_headers_append(soup_server_message_get_response_headers(message), "Proxy-Authenticate",
                ("Basic realm=\"" + server->m_proxyRealm + "\"").c_str());
            return;
        }
    }

    // Checks run in a fixed order, hang, refuse, break-off, then served answers; a path in several
    // tables gets the first that matches.
    if (std::find(server->m_hanging.begin(), server->m_hanging.end(), path) != server->m_hanging.end()) {
        soup_server_message_pause(message);
        server->m_paused.push_back(base::GRef<SoupServerMessage>::retain(message));
        return;
    }
    if (std::find(server->m_refused.begin(), server->m_refused.end(), path) != server->m_refused.end()) {
        // Stealing takes the connection from libsoup, so no answer is ever written for this
        // message.
        auto stream = base::GRef<GIOStream>::adopt(soup_server_message_steal_connection(message));
        if (G_IS_SOCKET_CONNECTION(stream.get())) {
            int fd = g_socket_get_fd(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream.get())));
            linger reset { 1, 0 };
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        g_io_stream_close(stream.get(), nullptr, nullptr);
        return;
    }
    if (auto broken = server->m_brokenOff.find(path); broken != server->m_brokenOff.end()) {
        // Take the connection over and answer by hand: headers that promise more than follows.
        // The connection stays open until resetBrokenConnections.
        GIOStream* stream = soup_server_message_steal_connection(message);
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Disposition: attachment; filename=\"prerusene.bin\"\r\nContent-Length: "
            + std::to_string(broken->second) + "\r\n\r\n";
        // More than the engine's content sniffer waits for before it looks at the response.
        head += std::string(2048, 'x');
        GOutputStream* out = g_io_stream_get_output_stream(stream);
        g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr);
        // Adopting holds the stolen connection open until resetBrokenConnections or destruction.
        server->m_broken.push_back(base::GRef<GIOStream>::adopt(stream));
        return;
    }
    auto found = server->m_responses.find(path);
    if (found == server->m_responses.end()) {
        // A path never served gets an empty 404.
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    const WebTestResponse& response = found->second;
    soup_server_message_set_status(message, response.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // SOUP_MEMORY_COPY copies the body, so a later serve replacing this response cannot affect a
    // message in flight.
    soup_server_message_set_response(
        message, response.contentType.c_str(), SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

} // namespace testsupport
