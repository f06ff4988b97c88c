/*
 * Runs two local HTTP servers, one for the backend API and one for the pages, and routes each
 * request. dispatch adds the Date and cross-origin headers, answers preflights and hands control
 * paths to ControlService. It then records the request and takes any matching fault. proceed
 * either answers the fault or, after the API key check for the backend, passes the request to the
 * pages, the auth service or the REST service. A fault with a delay pauses the message in
 * m_delayed until a GLib timer calls resume, which takes the same proceed path unless the client
 * has gone away.
 */
#include "DevHub.hpp"

#include "TimeFormat.hpp"

#include "Random.hpp"
#include "Seed.hpp"
#include "base/GUnique.hpp"

#include <cstdio>

namespace devhub {

// A request held back by a "delay_ms" fault until its timer fires.
struct DevHub::Delayed {
    // This back pointer lets the plain-function timer callback reach resume.
    DevHub* hub;
    Host host;
    // The retained reference keeps the message alive while it is paused.
    base::GRef<SoupServerMessage> message;
    Fault fault;
    // This is the GLib source id. The timer callback sets it to 0 once the timer has fired.
    guint timer = 0;
    // This is the "disconnected" handler, removed in resume or in the destructor.
    gulong disconnectHandler = 0;
    // This is set when the client disconnects during the delay. resume then drops the request
    // without answering it.
    bool disconnected = false;
};

namespace {
    // These are the request headers a browser may send cross-origin, announced in preflight
    // answers.
    constexpr const char* kAllowedHeaders = "authorization, apikey, content-type, x-client-info, "
                                            "x-supabase-api-version, accept-profile, content-profile, prefer, range";
    // These are the answer headers that page scripts may read across origins. Without them, the
    // error codes and content ranges would be hidden from the scripts.
    constexpr const char* kExposedHeaders = "x-sb-error-code, x-supabase-api-version, content-range, proxy-status, "
                                            "www-authenticate, content-disposition";

    bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

    // The query as received, with the values of parameters that can carry secrets replaced.
    std::string redactedQuery(const std::string& rawQuery)
    {
        // Names are compared after decoding, so a percent-encoded spelling of one of these names
        // is hidden as well.
        static const char* const secret[]
            = { "apikey", "access_token", "refresh_token", "token", "token_hash", "code" };
        std::string out;
        std::string_view rest = rawQuery;
        while (!rest.empty()) {
            auto end = rest.find('&');
            auto item = rest.substr(0, end);
            // The last item has no '&', so npos leaves rest empty and ends the loop.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            auto equals = item.find('=');
            std::string name = decodeQueryComponent(item.substr(0, equals));
            bool hide = false;
            for (const char* key : secret)
                hide = hide || name == key;
            if (!out.empty())
                out += '&';
            // Only the value is hidden; the name keeps its original spelling, and an item without
            // '=' is copied unchanged. For example, apikey=k1&select=id becomes
            // apikey=[redacted]&select=id.
            out += hide && equals != std::string_view::npos ? std::string(item.substr(0, equals)) + "=[redacted]"
                                                            : std::string(item);
        }
        return out;
    }

    int serverPort(SoupServer* server)
    {
        // The port is read from the server's first listening URI, and the result is 0 if there is
        // none.
        int port = 0;
        GSList* uris = soup_server_get_uris(server);
        if (uris)
            port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        return port;
    }
}

// The services take m_db and m_jwt, so those members must be declared, and therefore constructed,
// before the services.
DevHub::DevHub(HubState& state)
    : m_state(state)
    , m_jwt(Random::bytes(32))
    , m_auth(m_db, state, m_jwt)
    , m_rest(m_db, state, m_jwt)
    , m_control(m_db, state, m_auth, m_rest)
    , m_pages(state)
    , m_backendServer(base::GRef<SoupServer>::adopt(soup_server_new("server-header", "veltan-devhub ", nullptr)))
    , m_pagesServer(base::GRef<SoupServer>::adopt(soup_server_new("server-header", "veltan-devhub ", nullptr)))
{
    // The schema comes first because the later steps fill its tables. A failure here aborts the
    // start.
    if (!Seed::createSchema(m_db) || !Seed::insertUsers(m_db) || !Seed::restoreProfilesAndSettings(m_db)) {
        std::fprintf(stderr, "veltan-devhub: the demo data could not be created\n");
        std::abort();
    }
    // A null path registers the handler for every path on that server.
    soup_server_add_handler(m_backendServer.get(), nullptr, &DevHub::onBackendRequest, this, nullptr);
    soup_server_add_handler(m_pagesServer.get(), nullptr, &DevHub::onPagesRequest, this, nullptr);
    for (auto* server : { m_backendServer.get(), m_pagesServer.get() }) {
        // Both signals use this as their data, so the destructor can remove them all by data.
        g_signal_connect(server, "request-finished", G_CALLBACK(&DevHub::onRequestFinished), this);
        g_signal_connect(server, "request-aborted", G_CALLBACK(&DevHub::onRequestAborted), this);
    }
}

DevHub::~DevHub()
{
    // Pending delays are cancelled before the servers go. Removing the timer stops a later resume
    // on a destroyed hub, and the disconnect handler holds a raw pointer into the Delayed that is
    // about to be freed.
    for (auto& delayed : m_delayed) {
        g_source_remove(delayed->timer);
        g_signal_handler_disconnect(delayed->message.get(), delayed->disconnectHandler);
    }
    m_delayed.clear();
    for (auto* server : { m_backendServer.get(), m_pagesServer.get() }) {
        g_signal_handlers_disconnect_by_data(server, this);
        soup_server_disconnect(server);
    }
}

base::Expected<void, std::string> DevHub::listen(int backendPort, int pagesPort)
{
    base::GErrorOut error;
    // Both servers listen on IPv4 loopback only. The same GErrorOut serves the second call, which
    // runs only after the first succeeded.
    if (!soup_server_listen_local(
            m_backendServer.get(), static_cast<guint>(backendPort), SOUP_SERVER_LISTEN_IPV4_ONLY, error.out()))
        return base::unexpected(
            "the backend cannot listen on 127.0.0.1:" + std::to_string(backendPort) + ": " + error.get()->message);
    if (!soup_server_listen_local(
            m_pagesServer.get(), static_cast<guint>(pagesPort), SOUP_SERVER_LISTEN_IPV4_ONLY, error.out()))
        return base::unexpected(
            "the pages cannot listen on 127.0.0.1:" + std::to_string(pagesPort) + ": " + error.get()->message);
    // The ports are read back from the servers, so a requested port of 0 yields the port actually
    // bound.
    int backend = serverPort(m_backendServer.get());
    int pages = serverPort(m_pagesServer.get());
    // "localhost" may resolve to ::1 first, so the pages answer there on the same port too.
    base::GErrorOut ipv6Error;
    if (!soup_server_listen_local(
            m_pagesServer.get(), static_cast<guint>(pages), SOUP_SERVER_LISTEN_IPV6_ONLY, ipv6Error.out()))
        std::fprintf(stderr, "veltan-devhub: pages not on [::1]:%d (%s); localhost still reaches 127.0.0.1\n", pages,
            ipv6Error.get()->message);
    m_state.backendUrl = "http://127.0.0.1:" + std::to_string(backend);
    m_state.hubUrl = "http://localhost:" + std::to_string(pages);
    if (m_state.framedPages)
        m_state.foreignUrl = "http://127.0.0.1:" + std::to_string(pages);
    return {};
}

void DevHub::onBackendRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self)
{
    static_cast<DevHub*>(self)->dispatch(Host::Backend, message);
}

void DevHub::onPagesRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self)
{
    static_cast<DevHub*>(self)->dispatch(Host::Pages, message);
}

void DevHub::onRequestFinished(SoupServer* server, SoupServerMessage* message, gpointer self)
{
    static_cast<DevHub*>(self)->logLine(server, message, nullptr);
}

void DevHub::onRequestAborted(SoupServer* server, SoupServerMessage* message, gpointer self)
{
    static_cast<DevHub*>(self)->logLine(server, message, "aborted");
}

void DevHub::logLine(SoupServer* server, SoupServerMessage* message, const char* outcome)
{
    if (m_state.quiet)
        return;
    // Method, path and status only: no query, header or body, so no token ends up here.
    std::string status = outcome ? outcome : std::to_string(soup_server_message_get_status(message));
    // The server is named by pointer comparison: anything that is not the backend server is logged
    // as "hub".
    std::fprintf(stderr, "%s %s %s %s\n", server == m_backendServer.get() ? "backend" : "hub", status.c_str(),
        soup_server_message_get_method(message), g_uri_get_path(soup_server_message_get_uri(message)));
}

void DevHub::dispatch(Host host, SoupServerMessage* message)
{
    Exchange exchange(message);
    // The pages (on localhost) call the backend (on 127.0.0.1) from the browser, so both
    // hosts answer cross-origin requests as the real services do.
    // libsoup dates every answer with the machine's clock; the backend's may be set apart.
    exchange.setHeader("Date", httpDate(nowMicros()));
    // These headers are set before any branch, so every answer carries them, including preflights,
    // 404s and fault answers.
    exchange.setHeader("Access-Control-Allow-Origin", "*");
    exchange.setHeader("Access-Control-Expose-Headers", kExposedHeaders);
    // Preflights are answered here, with no API key or fault check, and they are not recorded.
    if (exchange.method() == "OPTIONS") {
        exchange.setHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        exchange.setHeader("Access-Control-Allow-Headers", kAllowedHeaders);
        exchange.setHeader("Access-Control-Max-Age", "600");
        exchange.respondEmpty(204);
        return;
    }
    // On the backend, control paths skip recording, faults and the key check. On the pages host,
    // the same paths take the normal route.
    if (host == Host::Backend && ControlService::owns(exchange.path())) {
        m_control.handle(exchange);
        return;
    }
    record(host, exchange);
    // The request is recorded before the fault is looked up, so the log also lists faulted and
    // delayed requests.
    auto fault = m_state.faults.take(exchange.method(), exchange.path());
    // Only a positive delay parks the request. The rest of the fault is applied when it resumes.
    if (fault && fault->delayMs > 0) {
        delay(host, message, std::move(*fault));
        return;
    }
    proceed(host, exchange, fault);
}

void DevHub::proceed(Host host, Exchange& exchange, const std::optional<Fault>& fault)
{
    // A fault with a status or a body replaces the answer entirely. cutBody and undecodable only
    // change how the normal handler answers.
    if (fault && (fault->status || fault->body)) {
        answerFault(exchange, *fault);
        return;
    }
    if (host == Host::Pages) {
        m_pages.handle(exchange, fault && fault->cutBody);
        return;
    }
    const std::string& path = exchange.path();
    bool auth = startsWith(path, "/auth/v1/");
    bool rest = startsWith(path, "/rest/v1/");
    // Unknown backend paths get 404 before the key check, shaped as a gateway route miss.
    if (!auth && !rest) {
        exchange.respondJson(404, { { "message", "no Route matched with those values" } });
        return;
    }
    if (!checkApiKey(exchange))
        return;
    if (auth)
        m_auth.handle(exchange);
    else
        m_rest.handle(exchange, fault && fault->undecodable);
}

void DevHub::answerFault(Exchange& exchange, const Fault& fault)
{
    // The status defaults to 500. For example, a fault with only an errorCode on /auth/v1/token
    // answers 500 with the reason phrase for 500 and that code in the auth error shape.
    int status = fault.status.value_or(500);
    if (fault.body) {
        // A raw body is sent exactly as given, with the fault's content type.
        exchange.respond(status, fault.contentType.c_str(), *fault.body);
        return;
    }
    std::string message = fault.message.empty() ? reasonPhrase(status) : fault.message;
    if (startsWith(exchange.path(), "/auth/v1/"))
        respondAuthError(exchange, status, fault.errorCode.empty() ? "unexpected_failure" : fault.errorCode, message);
    else if (startsWith(exchange.path(), "/rest/v1/"))
        respondRestError(exchange, status, fault.errorCode.empty() ? "PGRST000" : fault.errorCode, message);
    else
        exchange.respondJson(status, { { "message", message } });
}

bool DevHub::checkApiKey(Exchange& exchange)
{
    // The gateway in front of the real services checks the key before either sees the request.
    auto key = exchange.header("apikey");
    // The header is checked first, and the apikey query parameter is used only when no header was
    // sent.
    if (!key)
        key = exchange.queryValue("apikey");
    if (!key) {
        exchange.respondJson(401,
            { { "message", "No API key found in request" },
                { "hint", "No `apikey` request header or url param was found." } });
        return false;
    }
    if (*key != m_state.anonKey) {
        exchange.respondJson(401,
            { { "message", "Invalid API key" },
                { "hint", "Double check your Supabase `anon` or `service_role` API key." } });
        return false;
    }
    return true;
}

void DevHub::record(Host host, const Exchange& exchange)
{
    // Secret query values are redacted before storage, because /__control/requests serves this
    // log.
    m_state.requests.push_back({
        { "host", host == Host::Backend ? "backend" : "hub" },
        { "method", exchange.method() },
        { "path", exchange.path() },
        { "query", redactedQuery(exchange.rawQuery()) },
    });
}

void DevHub::delay(Host host, SoupServerMessage* message, Fault fault)
{
    // m_delayed owns the entry, and the raw pointer is what the signal and timer callbacks receive
    // as their data.
    auto delayed = std::make_unique<Delayed>();
    Delayed* raw = delayed.get();
    raw->hub = this;
    raw->host = host;
    raw->message = base::GRef<SoupServerMessage>::retain(message);
    raw->fault = std::move(fault);
    // A captureless lambda prefixed with + converts to a plain function pointer that GLib can
    // call.
    raw->disconnectHandler = g_signal_connect(message, "disconnected",
        G_CALLBACK(+[](SoupServerMessage*, gpointer data) { static_cast<Delayed*>(data)->disconnected = true; }), raw);
    raw->timer = g_timeout_add(
        static_cast<guint>(raw->fault.delayMs),
        +[](gpointer data) -> gboolean {
            auto* delayed = static_cast<Delayed*>(data);
            delayed->timer = 0;
            delayed->hub->resume(delayed);
            return G_SOURCE_REMOVE;
        },
        raw);
    // Pausing keeps libsoup from completing the message when this handler returns; resume unpauses
    // it after answering.
    soup_server_message_pause(message);
    m_delayed.push_back(std::move(delayed));
}

void DevHub::resume(Delayed* delayed)
{
    // The search confirms the entry is still owned. If the destructor already cleared it, nothing
    // happens.
    auto it = m_delayed.begin();
    while (it != m_delayed.end() && it->get() != delayed)
        ++it;
    if (it == m_delayed.end())
        return;
    // Ownership moves out, so the entry is freed when this function returns, after the answer.
    std::unique_ptr<Delayed> owned = std::move(*it);
    m_delayed.erase(it);
    // The handler is removed before either return, so it cannot later write into the freed entry.
    g_signal_handler_disconnect(owned->message.get(), owned->disconnectHandler);
    // A disconnected client gets no answer, and its message is not unpaused.
    if (owned->disconnected)
        return;
    Exchange exchange(owned->message.get());
    // This takes the same path as a request that was never delayed, with the fault's remaining
    // parts applied.
    proceed(owned->host, exchange, owned->fault);
    soup_server_message_unpause(owned->message.get());
}

} // namespace devhub
