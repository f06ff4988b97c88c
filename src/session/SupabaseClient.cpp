#include "session/SupabaseClient.hpp"

#include "base/Base64Url.hpp"
#include "base/GUnique.hpp"
#include "base/Url.hpp"
#include "session/OperationDeadline.hpp"
#include "session/SupabaseWire.hpp"

#include <cstdio>
#include <sys/random.h>

namespace session {
namespace {
    using nlohmann::json;

    // A sane answer of this service is a few kilobytes.
    constexpr gsize kMaxAnswerBytes = 8 * 1024 * 1024;

    base::Unexpected<BackendError> cancelled()
    {
        return base::unexpected(BackendError::network("the request was cancelled"));
    }

    std::string toJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

    // A refresh the service refused for good (not a rate limit or a timeout of its own):
    // the stored session can never be refreshed again.
    bool refusedForGood(const BackendError& error)
    {
        return error.kind == BackendError::Kind::Service && error.status >= 400 && error.status < 500
            && error.status != 408 && error.status != 429;
    }

    // The PKCE verifier: 56 random bytes as 112 hexadecimal digits.
    std::optional<std::string> makeVerifier()
    {
        unsigned char bytes[56];
        size_t filled = 0;
        while (filled < sizeof bytes) {
            const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
            if (got <= 0)
                return std::nullopt;
            filled += static_cast<size_t>(got);
        }
        std::string verifier;
        char digits[3];
        for (unsigned char byte : bytes) {
            std::snprintf(digits, sizeof digits, "%02x", byte);
            verifier += digits;
        }
        return verifier;
    }

    // base64url without padding of the SHA-256 of the verifier.
    std::string challengeFor(const std::string& verifier)
    {
        GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
        g_checksum_update(sha, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
        guint8 digest[32];
        gsize length = sizeof digest;
        g_checksum_get_digest(sha, digest, &length);
        g_checksum_free(sha);
        return base::encodeBase64Url(std::string_view(reinterpret_cast<const char*>(digest), length));
    }
} // namespace

SupabaseClient::SupabaseClient(SupabaseClientOptions options, SecretStorage& storage)
    : m_options(std::move(options))
    , m_storage(storage)
    , m_soup(base::GRef<SoupSession>::adopt(soup_session_new()))
{
    while (!m_options.baseURL.empty() && m_options.baseURL.back() == '/')
        m_options.baseURL.pop_back();
    soup_session_set_timeout(m_soup.get(), m_options.timeoutSeconds);
    soup_session_set_idle_timeout(m_soup.get(), 60);
}

SupabaseClient::~SupabaseClient() = default;

double SupabaseClient::now() const
{
    if (m_options.clock)
        return m_options.clock();
    return static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
}

std::string SupabaseClient::bearer() const { return m_session ? m_session->accessToken : m_options.anonKey; }

std::string SupabaseClient::verifierKey() const { return m_options.storageKey + "-code-verifier"; }

base::Task<base::Expected<SupabaseClient::Answer, BackendError>> SupabaseClient::send(
    std::string method, std::string pathAndQuery, std::optional<std::string> body, std::string bearer)
{
    auto owner = m_cancel.ref();
    auto soup = m_soup;
    const std::string url = m_options.baseURL + pathAndQuery;
    auto message = base::GRef<SoupMessage>::adopt(soup_message_new(method.c_str(), url.c_str()));
    if (!message)
        co_return base::unexpected(BackendError::network("the backend address is not a valid URL"));

    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    soup_message_headers_replace(headers, "apikey", m_options.anonKey.c_str());
    soup_message_headers_replace(headers, "Authorization", ("Bearer " + bearer).c_str());
    soup_message_headers_replace(headers, "X-Supabase-Api-Version", "2024-01-01");
    soup_message_headers_replace(headers, "Accept", "application/json");
    if (body) {
        base::GUnique<GBytes> bytes(g_bytes_new(body->data(), body->size()));
        soup_message_set_request_body_from_bytes(message.get(), "application/json;charset=UTF-8", bytes.get());
    }

    OperationDeadline deadline(owner.get(), m_options.timeoutSeconds * 1000);
    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        soup_session_send_and_read_async(
            soup.get(), message.get(), G_PRIORITY_DEFAULT, deadline.cancellable(), callback, data);
    });
    base::GErrorOut error;
    base::GUnique<GBytes> bytes(soup_session_send_and_read_finish(soup.get(), done.result.get(), error.out()));
    if (g_cancellable_is_cancelled(owner.get()))
        co_return cancelled();
    if (!bytes) {
        if (deadline.expired() || g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            co_return base::unexpected(BackendError::timeout());
        co_return base::unexpected(BackendError::network("the backend could not be reached"));
    }

    Answer answer;
    answer.status = static_cast<int>(soup_message_get_status(message.get()));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    if (size > kMaxAnswerBytes)
        co_return base::unexpected(BackendError::invalidResponse(answer.status, "the answer is too large"));
    answer.body.assign(data ? data : "", data ? size : 0);
    SoupMessageHeaders* responseHeaders = soup_message_get_response_headers(message.get());
    if (const char* code = soup_message_headers_get_one(responseHeaders, "x-sb-error-code"))
        answer.errorCode = code;
    if (const char* reason = soup_message_get_reason_phrase(message.get()))
        answer.reasonPhrase = reason;
    co_return answer;
}

BackendError SupabaseClient::Answer::failure() const { return parseErrorAnswer(status, body, errorCode, reasonPhrase); }

base::Task<void> SupabaseClient::keep(BackendSession session, std::uint64_t ticket)
{
    if (ticket <= m_keptTicket || ticket <= m_revokedTicket)
        co_return;
    m_keptTicket = ticket;
    m_session = session;
    // A storage that refuses leaves the session held for this run only; signing in does
    // not depend on the keyring.
    auto stored = co_await m_storage.storeItem(m_options.storageKey, serializeStoredSession(session));
    (void)stored;
}

base::Task<base::Expected<void, BackendError>> SupabaseClient::requestCode(std::string email)
{
    auto alive = m_lifetime.token();
    json body = {
        { "email", email },
        { "data", json::object() },
        { "create_user", false },
        { "gotrue_meta_security", json::object() },
    };
    // The mailed link then only works together with the verifier kept here, so it cannot
    // sign anybody in elsewhere; the typed code does not need it.
    if (auto verifier = makeVerifier()) {
        body["code_challenge"] = challengeFor(*verifier);
        body["code_challenge_method"] = "s256";
        auto stored = co_await m_storage.storeItem(verifierKey(), *verifier);
        (void)stored;
        if (!alive)
            co_return cancelled();
    }
    auto answer = co_await send("POST", "/auth/v1/otp", toJson(body), bearer());
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    co_return base::Expected<void, BackendError> {};
}

base::Task<base::Expected<std::optional<BackendSession>, BackendError>> SupabaseClient::checkCode(
    std::string email, std::string code)
{
    auto alive = m_lifetime.token();
    const std::uint64_t ticket = ++m_tickets;
    const json body = {
        { "email", email },
        { "token", code },
        { "type", "email" },
        { "gotrue_meta_security", json::object() },
    };
    auto answer = co_await send("POST", "/auth/v1/verify", toJson(body), bearer());
    if (!alive)
        co_return cancelled();
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    const json parsed = json::parse(answer->body, nullptr, false);
    if (!parsed.is_object())
        co_return base::unexpected(BackendError::invalidResponse(answer->status, "the answer is not a JSON object"));
    if (!parsed.contains("access_token"))
        co_return std::optional<BackendSession>();
    auto issued = parseSessionObject(parsed, now());
    if (!issued)
        co_return base::unexpected(BackendError::invalidResponse(answer->status, "the session could not be read"));
    co_await keep(*issued, ticket);
    if (!alive)
        co_return cancelled();
    co_await m_storage.removeItem(verifierKey());
    co_return std::optional<BackendSession>(std::move(*issued));
}

base::Task<base::Expected<BackendSession, BackendError>> SupabaseClient::currentSession()
{
    auto alive = m_lifetime.token();
    const std::uint64_t ticket = ++m_tickets;
    std::optional<BackendSession> held = m_session;
    if (!held) {
        auto stored = co_await m_storage.retrieveItem(m_options.storageKey);
        if (!alive)
            co_return cancelled();
        if (!stored)
            co_return base::unexpected(BackendError::storage(stored.error().message));
        if (!stored.value())
            co_return base::unexpected(BackendError::authenticationRequired("no session is stored"));
        held = parseStoredSession(*stored.value());
        if (!held) {
            co_await m_storage.removeItem(m_options.storageKey);
            co_return base::unexpected(BackendError::authenticationRequired("the stored session could not be read"));
        }
    }
    if (sessionNeedsRefresh(*held, now())) {
        auto refreshed = co_await refresh(*held, ticket, true);
        if (!alive)
            co_return cancelled();
        // A session that has not quite expired stays usable while the service cannot be
        // asked; only a refusal for good or the expiry itself ends it.
        if (refreshed || refusedForGood(refreshed.error()) || !(held->expiresAt > now()))
            co_return refreshed;
    }
    // Held as it is; it is already stored.
    if (ticket > m_keptTicket && ticket > m_revokedTicket) {
        m_keptTicket = ticket;
        m_session = held;
    }
    co_return std::move(*held);
}

base::Task<base::Expected<BackendSession, BackendError>> SupabaseClient::refresh(
    BackendSession stale, std::uint64_t ticket, bool forgetWhenRefused)
{
    auto alive = m_lifetime.token();
    const json body = { { "refresh_token", stale.refreshToken } };
    // The access token is expired or about to be; the refresh is authorised by the key.
    auto answer = co_await send("POST", "/auth/v1/token?grant_type=refresh_token", toJson(body), m_options.anonKey);
    if (!alive)
        co_return cancelled();
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded()) {
        BackendError error = answer->failure();
        // The stored session can never be used again: forget it, unless something newer
        // has replaced it meanwhile. An offline or overloaded service leaves it for later.
        const bool ownSession = !m_session || m_session->refreshToken == stale.refreshToken;
        if (forgetWhenRefused && refusedForGood(error) && ownSession && ticket > m_keptTicket
            && ticket > m_revokedTicket) {
            m_revokedTicket = ticket;
            m_session.reset();
            co_await m_storage.removeItem(m_options.storageKey);
        }
        co_return base::unexpected(std::move(error));
    }
    const json parsed = json::parse(answer->body, nullptr, false);
    auto renewed = parseSessionObject(parsed, now());
    if (!renewed)
        co_return base::unexpected(BackendError::invalidResponse(answer->status, "the session could not be read"));
    co_await keep(*renewed, ticket);
    co_return std::move(*renewed);
}

base::Task<base::Expected<BackendSession, BackendError>> SupabaseClient::takeOverTokens(
    std::string accessToken, std::string refreshToken)
{
    auto alive = m_lifetime.token();
    const std::uint64_t ticket = ++m_tickets;
    const auto expiry = jwtExpiry(accessToken);
    if (!expiry)
        co_return base::unexpected(BackendError::authenticationRequired("the access token could not be read"));

    // An expired access token is renewed with its refresh token; a refusal then concerns
    // the page's tokens, not the session held here, which stays.
    if (*expiry <= now()) {
        BackendSession page;
        page.refreshToken = std::move(refreshToken);
        auto renewed = co_await refresh(std::move(page), ticket, false);
        co_return renewed;
    }

    auto answer = co_await send("GET", "/auth/v1/user", std::nullopt, accessToken);
    if (!alive)
        co_return cancelled();
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    BackendSession taken;
    if (!readUserObject(json::parse(answer->body, nullptr, false), taken))
        co_return base::unexpected(BackendError::invalidResponse(answer->status, "the user could not be read"));
    const double current = now();
    taken.accessToken = std::move(accessToken);
    taken.refreshToken = std::move(refreshToken);
    taken.expiresAt = *expiry;
    taken.expiresIn = *expiry - current;
    co_await keep(taken, ticket);
    co_return taken;
}

base::Task<base::Expected<void, BackendError>> SupabaseClient::revokeSession()
{
    auto alive = m_lifetime.token();
    m_revokedTicket = ++m_tickets;
    std::optional<std::string> accessToken;
    if (m_session)
        accessToken = m_session->accessToken;
    m_session.reset();
    if (!accessToken) {
        auto stored = co_await m_storage.retrieveItem(m_options.storageKey);
        if (!alive)
            co_return cancelled();
        if (stored && stored.value()) {
            if (auto parsed = parseStoredSession(*stored.value()))
                accessToken = parsed->accessToken;
        }
    }
    // Forgotten here first, so that nothing of it remains whatever the backend answers.
    co_await m_storage.removeItem(m_options.storageKey);
    if (!alive)
        co_return cancelled();
    co_await m_storage.removeItem(verifierKey());
    if (!alive)
        co_return cancelled();
    if (!accessToken)
        co_return base::Expected<void, BackendError> {};

    auto answer = co_await send("POST", "/auth/v1/logout?scope=global", std::nullopt, *accessToken);
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    // An access token the service no longer knows belongs to a session that has ended.
    if (answer->succeeded() || answer->status == 401 || answer->status == 403 || answer->status == 404)
        co_return base::Expected<void, BackendError> {};
    co_return base::unexpected(answer->failure());
}

base::Task<base::Expected<std::vector<nlohmann::json>, BackendError>> SupabaseClient::readRows(RowQuery query)
{
    const std::string path = "/rest/v1/" + base::percentEncodeComponent(query.table) + "?" + rowQueryString(query);
    auto answer = co_await send("GET", path, std::nullopt, bearer());
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    json rows = json::parse(answer->body, nullptr, false);
    if (!rows.is_array())
        co_return base::unexpected(BackendError::invalidResponse(answer->status, "the rows are not a JSON array"));
    co_return std::vector<json>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

} // namespace session
