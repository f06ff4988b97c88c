/*
 * Serves the hub's control endpoints. handle matches the path and method against a fixed route
 * table and calls one member per endpoint. The POST endpoints first parse the body through
 * readBody and check it. They then change the shared HubState, the fault list, or the database
 * (through Seed or RestService), and answer 204 on success. The GET endpoints read state back:
 * mailed codes from AuthService, session counts, and the request and report logs kept in HubState.
 * Every error in this file is answered as a JSON object with a single "message" field.
 */
#include "ControlService.hpp"

#include "Seed.hpp"
#include "TimeFormat.hpp"
#include "base/GUnique.hpp"

namespace devhub {

namespace {
    // This gives every control endpoint the same error shape: the status carries the meaning and
    // the text is for people.
    void respondMessage(Exchange& exchange, int status, const std::string& message)
    {
        exchange.respondJson(status, { { "message", message } });
    }

    // Mail addresses and codes are escaped before they go into the mailbox HTML, so markup
    // characters in an address show as text. GUnique frees the newly allocated GLib string after
    // it has been copied into the returned std::string.
    std::string escapeHtml(const std::string& text)
    {
        base::GUnique<gchar> escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
        return escaped.get();
    }
}

ControlService::ControlService(Database& db, HubState& state, AuthService& auth, RestService& rest)
    : m_db(db)
    , m_state(state)
    , m_auth(auth)
    , m_rest(rest)
{
}

// This is static so the dispatcher can decide before anything is built. It matches /mailbox
// exactly or any path with the /__control/ prefix (rfind at position 0 is a prefix test). A
// prefixed path with no route still lands here and gets 404 from handle.
bool ControlService::owns(const std::string& path) { return path == "/mailbox" || path.rfind("/__control/", 0) == 0; }

void ControlService::handle(Exchange& exchange)
{
    // Each route holds a member-function pointer, so the table stays constexpr and dispatch is one
    // indirect call.
    struct Route {
        const char* method;
        const char* path;
        void (ControlService::*answer)(Exchange&);
    };
    static constexpr Route routes[] = {
        { "GET", "/mailbox", &ControlService::mailboxPage },
        { "GET", "/__control/mailbox", &ControlService::mailboxCode },
        { "POST", "/__control/fault", &ControlService::addFault },
        { "POST", "/__control/reset", &ControlService::reset },
        { "POST", "/__control/token-lifetime", &ControlService::tokenLifetime },
        { "POST", "/__control/reuse-interval", &ControlService::reuseInterval },
        { "POST", "/__control/clock-offset", &ControlService::clockOffset },
        { "POST", "/__control/page-reads", &ControlService::pageReads },
        { "POST", "/__control/settings", &ControlService::settings },
        { "POST", "/__control/profile", &ControlService::profile },
        { "GET", "/__control/sessions", &ControlService::sessions },
        { "GET", "/__control/requests", &ControlService::requests },
        { "GET", "/__control/reports", &ControlService::reports },
    };
    std::string method = exchange.method();
    // HEAD is matched as GET, so every GET route also answers HEAD.
    if (method == "HEAD")
        method = "GET";
    // This records whether any route had this path. A known path with the wrong method (for
    // example GET /__control/reset) gets 405, and an unknown path gets 404.
    bool pathKnown = false;
    for (const auto& route : routes) {
        if (exchange.path() != route.path)
            continue;
        pathKnown = true;
        if (method == route.method) {
            (this->*route.answer)(exchange);
            return;
        }
    }
    if (pathKnown)
        respondMessage(exchange, 405, "method not allowed");
    else
        respondMessage(exchange, 404, "no control endpoint " + exchange.path());
}

std::optional<nlohmann::json> ControlService::readBody(Exchange& exchange)
{
    // With allow_exceptions set to false, bad JSON yields a discarded value instead of throwing.
    // Arrays and scalars are refused as well, since the callers look up keys or store an object.
    auto body = nlohmann::json::parse(exchange.body(), nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        respondMessage(exchange, 400, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

void ControlService::mailboxCode(Exchange& exchange)
{
    // A missing email parameter is looked up as an empty address.
    std::string email = exchange.queryValue("email").value_or("");
    auto code = m_auth.lastCode(email);
    if (!code) {
        respondMessage(exchange, 404, "no mail to " + email);
        return;
    }
    exchange.respondJson(200, { { "email", email }, { "code", *code } });
}

void ControlService::mailboxPage(Exchange& exchange)
{
    std::string html = "<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"refresh\" content=\"5\"><title>Pošta vývojového hubu</title>"
                       "<style>body{font-family:sans-serif;margin:2em}td,th{padding:.3em 1em;text-align:left}"
                       "td.code{font:bold 1.4em monospace}</style></head><body>"
                       "<h1>Pošta vývojového hubu</h1>";
    // Mails come newest first, so the latest code is the top row. The meta refresh reloads the
    // page every five seconds.
    auto mails = m_auth.mails();
    if (mails.empty()) {
        html += "<p>Zatím žádná pošta. Kód se objeví zde a v terminálu po žádosti o přihlášení.</p>";
    } else {
        html += "<table><tr><th>Komu</th><th>Kód</th><th>Odesláno (UTC)</th></tr>";
        for (const auto& mail : mails) {
            html += "<tr><td>" + escapeHtml(mail.email) + "</td><td class=\"code\">" + escapeHtml(mail.code)
                + "</td><td>" + rfc3339(mail.sentAt) + "</td></tr>";
        }
        html += "</table>";
    }
    html += "</body></html>\n";
    // no-store keeps a reload from showing a cached, stale list of codes.
    exchange.setHeader("Cache-Control", "no-store");
    exchange.respond(200, "text/html; charset=utf-8", html);
}

void ControlService::addFault(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    auto fault = Fault::fromJson(*body);
    if (!fault) {
        respondMessage(exchange, 400, fault.error());
        return;
    }
    // The fault is queued in HubState, and DevHub::dispatch takes it when a request with a
    // matching method and path arrives.
    m_state.faults.add(std::move(*fault));
    exchange.respondEmpty(204);
}

void ControlService::reset(Exchange& exchange)
{
    // Every runtime setting goes back to the default held in HubState, and the fault list is
    // emptied so no pending fault hits a later request. If restoring the data then fails, these
    // settings are already reset and the answer is 500.
    m_state.faults.clear();
    m_state.tokenLifetime = m_state.defaultTokenLifetime;
    m_state.reuseInterval = m_state.defaultReuseInterval;
    setClockOffset(m_state.defaultClockOffset);
    m_state.pageReadInterval = m_state.defaultPageReadInterval;
    if (!Seed::restoreProfilesAndSettings(m_db)) {
        respondMessage(exchange, 500, "the demo data could not be restored");
        return;
    }
    exchange.respondEmpty(204);
}

void ControlService::reuseInterval(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    auto seconds = body->find("seconds");
    // The range is checked as long long before narrowing to int, so a value such as 4294967296 is
    // refused instead of wrapping. The bounds run from 0 to 86400 seconds, one day.
    if (seconds == body->end() || !seconds->is_number_integer() || seconds->get<long long>() < 0
        || seconds->get<long long>() > 86400) {
        respondMessage(exchange, 400, "\"seconds\" must be a whole number of seconds from 0 to 86400");
        return;
    }
    m_state.reuseInterval = seconds->get<int>();
    exchange.respondEmpty(204);
}

void ControlService::clockOffset(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    auto seconds = body->find("seconds");
    // The offset may be negative. One week is 7 × 86400 = 604800 seconds, so the accepted range is
    // −604800 to 604800.
    if (seconds == body->end() || !seconds->is_number_integer() || seconds->get<long long>() < -86400 * 7
        || seconds->get<long long>() > 86400 * 7) {
        respondMessage(exchange, 400, "\"seconds\" must be a whole number of seconds within a week either way");
        return;
    }
    setClockOffset(seconds->get<long long>());
    exchange.respondEmpty(204);
}

void ControlService::pageReads(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    auto seconds = body->find("seconds");
    // The accepted range is 0 to 3600 seconds, one hour.
    if (seconds == body->end() || !seconds->is_number_integer() || seconds->get<long long>() < 0
        || seconds->get<long long>() > 3600) {
        respondMessage(exchange, 400, "\"seconds\" must be a whole number of seconds from 0 to 3600");
        return;
    }
    m_state.pageReadInterval = seconds->get<int>();
    exchange.respondEmpty(204);
}

void ControlService::tokenLifetime(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    auto seconds = body->find("seconds");
    // The lower bound is −86400 (one day back) and the upper bound is 31536000, 365 days of 86400
    // seconds.
    if (seconds == body->end() || !seconds->is_number_integer() || seconds->get<long long>() < -86400
        || seconds->get<long long>() > 31536000) {
        respondMessage(exchange, 400, "\"seconds\" must be a whole number of seconds");
        return;
    }
    m_state.tokenLifetime = seconds->get<int>();
    exchange.respondEmpty(204);
}

void ControlService::settings(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    // The whole body object is stored as the "sections" setting through RestService; no field is
    // checked here.
    if (!m_rest.setSetting("sections", *body)) {
        respondMessage(exchange, 500, "the setting could not be stored");
        return;
    }
    exchange.respondEmpty(204);
}

void ControlService::profile(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    // updateProfile checks the body itself, and its error text is passed back with a 400.
    auto changed = m_rest.updateProfile(*body);
    if (!changed) {
        respondMessage(exchange, 400, changed.error());
        return;
    }
    exchange.respondEmpty(204);
}

void ControlService::sessions(Exchange& exchange)
{
    // Both counts come from AuthService for the same address: the sessions that can still be
    // refreshed and the sessions ended by a reused refresh token.
    const std::string email = exchange.queryValue("email").value_or("");
    exchange.respondJson(
        200, { { "active", m_auth.activeSessions(email) }, { "reused", m_auth.reusedSessions(email) } });
}

// This log holds what DevHub::record stored, with secret query values already redacted. Control
// requests and OPTIONS preflights never reach record, so they are not in it.
void ControlService::requests(Exchange& exchange) { exchange.respondJson(200, m_state.requests); }

void ControlService::reports(Exchange& exchange) { exchange.respondJson(200, m_state.reports); }

} // namespace devhub
