/*
 * Builds each request to the backend on a shared libsoup session and turns the answer into a value
 * or a BackendError. Every public call goes through send. It sets the key and bearer headers,
 * bounds the request with a deadline that a proxy's password question extends, and sorts failures
 * into cancellation, proxy refusal, timeout, refused certificate or plain network failure. Each
 * public call then checks the status, hands a failed answer to parseErrorAnswer, and reads the
 * body with the wire parsers. The state kept is the options, the HTTP session and a cancel scope;
 * once the scope is cancelled, pending requests report cancellation.
 */
#include "session/SupabaseClient.hpp"

#include "base/Base64Url.hpp"
#include "base/DecisionLog.hpp"
#include "base/GUnique.hpp"
#include "base/SignalConnection.hpp"
#include "base/Url.hpp"
#include "session/OperationDeadline.hpp"
#include "session/SupabaseWire.hpp"
#include "session/TlsCertificateText.hpp"

namespace session {
namespace {
    using nlohmann::json;

    // A sane answer of this service is a few kilobytes.
    constexpr gsize kMaxAnswerBytes = 8 * 1024 * 1024;
    // How long a request waits once a proxy has asked for a password, which the user may be
    // typing in the meantime.
    constexpr unsigned kProxyAnswerMs = 120000;

    // The error a request reports once the client's cancel scope has fired, whatever libsoup
    // itself answered; it counts as a network failure.
    base::Unexpected<BackendError> cancelled()
    {
        return base::unexpected(BackendError::network("the request was cancelled"));
    }

    // Compact JSON with no indent; invalid UTF-8 in a string is replaced instead of making dump
    // throw.
    std::string toJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

    // base64url without padding of the SHA-256 of the verifier.
    std::string challengeFor(const std::string& verifier)
    {
        GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
        g_checksum_update(sha, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
        guint8 digest[32];
        gsize length = sizeof digest;
        // A SHA-256 digest is 32 bytes, so `length` stays 32 and the encoding without padding is
        // 43 characters long.
        g_checksum_get_digest(sha, digest, &length);
        g_checksum_free(sha);
        return base::encodeBase64Url(std::string_view(reinterpret_cast<const char*>(digest), length));
    }
} // namespace

SupabaseClient::SupabaseClient(SupabaseClientOptions options, SoupSession* http)
    : m_options(std::move(options))
    , m_http(base::GRef<SoupSession>::retain(http))
{
    while (!m_options.baseURL.empty() && m_options.baseURL.back() == '/')
        m_options.baseURL.pop_back();
}

SupabaseClient::~SupabaseClient() = default;

double SupabaseClient::now() const
{
    // An injected clock wins, so a session that gives only a lifetime can be counted from a fixed
    // time; otherwise wall-clock microseconds become fractional seconds.
    if (m_options.clock)
        return m_options.clock();
    return static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
}

base::Task<base::Expected<SupabaseClient::Answer, BackendError>> SupabaseClient::send(
    std::string method, std::string pathAndQuery, std::optional<std::string> body, std::string bearer)
{
    // The scope's cancellable, held for the coroutine's whole run; its state after the await
    // decides whether the answer is reported as cancelled.
    auto owner = m_cancel.ref();
    // A reference of its own to the HTTP session, used on both sides of the await.
    auto soup = m_http;
    const std::string url = m_options.baseURL + pathAndQuery;
    auto message = base::GRef<SoupMessage>::adopt(soup_message_new(method.c_str(), url.c_str()));
    // soup_message_new gives null for a URL it cannot parse, for example a base URL without a
    // scheme.
    if (!message)
        co_return base::unexpected(BackendError::network("the backend address is not a valid URL"));

    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    soup_message_headers_replace(headers, "apikey", m_options.anonKey.c_str());
    // Calls without a user token (code request, code check, refresh) are authorised by the public
    // key in both headers.
    if (bearer.empty())
        bearer = m_options.anonKey;
    soup_message_headers_replace(headers, "Authorization", ("Bearer " + bearer).c_str());
    soup_message_headers_replace(headers, "X-Supabase-Api-Version", "2024-01-01");
    soup_message_headers_replace(headers, "Accept", "application/json");
    // Calls without a body (the GETs and the logout) set no content type.
    if (body) {
        base::GUnique<GBytes> bytes(g_bytes_new(body->data(), body->size()));
        soup_message_set_request_body_from_bytes(message.get(), "application/json;charset=UTF-8", bytes.get());
    }

    // With the default of 20 seconds this is 20000 ms; the same value is put back once a proxy's
    // question has been answered.
    const unsigned timeoutMs = m_options.timeoutSeconds * 1000;
    // Built over the owner's cancellable. Its own cancellable is what the send waits on, and
    // expired() later tells a timeout from other failures.
    OperationDeadline deadline(owner.get(), timeoutMs);
    // While a proxy's question waits for the user the request has time for it; once answered,
    // it has its own time again. This runs before the handler that answers the proxy
    // (connected once the request is queued), and leaves the answer to it.
    std::vector<base::SignalConnection> proxyAnswers;
    auto proxyAsks = base::connectSignal<gboolean(SoupAuth*, gboolean)>(
        message.get(), "authenticate", [&deadline, &proxyAnswers, timeoutMs](SoupAuth* auth, gboolean) {
            // Returning FALSE lets the signal go on to the handler that answers it; a server's
            // question, as opposed to a proxy's, leaves the deadline alone.
            if (!soup_auth_is_for_proxy(auth))
                return FALSE;
            // The user gets 120000 ms to type a password, replacing whatever time the request had
            // left.
            deadline.restart(kProxyAnswerMs);
            // Kept in proxyAnswers so that the connection lasts as long as the request; each proxy
            // question adds one.
            proxyAnswers.push_back(base::connectSignal<GParamSpec*>(auth, "notify::is-authenticated",
                [&deadline, timeoutMs](GParamSpec*) { deadline.restart(timeoutMs); }));
            return FALSE;
        });
    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        soup_session_send_and_read_async(
            soup.get(), message.get(), G_PRIORITY_DEFAULT, deadline.cancellable(), callback, data);
    });
    base::GErrorOut error;
    base::GUnique<GBytes> bytes(soup_session_send_and_read_finish(soup.get(), done.result.get(), error.out()));
    // Checked first, so a cancelled client reports cancellation even when bytes arrived or another
    // error was set.
    if (g_cancellable_is_cancelled(owner.get()))
        co_return cancelled();
    // The proxy's refusal, whether of the request itself or of the tunnel opened for it, is
    // never the backend's answer.
    if (soup_message_get_status(message.get()) == SOUP_STATUS_PROXY_AUTHENTICATION_REQUIRED) {
        base::logDecision("network", "the proxy refused the request: it wants credentials");
        co_return base::unexpected(BackendError::proxyRefused());
    }
    // No bytes means the exchange failed. The order below picks the kind: a timeout first, then a
    // refused certificate, else a generic network failure.
    if (!bytes) {
        // A fired deadline shows in expired() whatever error the stopped send gave; a timeout
        // inside libsoup shows as G_IO_ERROR_TIMED_OUT.
        if (deadline.expired() || g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            co_return base::unexpected(BackendError::timeout());
        // The system's certificate store (glib-networking) did not vouch for the backend.
        const GTlsCertificateFlags refusedFor = soup_message_get_tls_peer_certificate_errors(message.get());
        // Either nonzero peer flags or any error in the TLS domain counts as a refused
        // certificate, even when libsoup reported no flags.
        if (refusedFor != 0 || (error.get() && error.get()->domain == G_TLS_ERROR)) {
            const auto failure = describeRefusedCertificate(
                url.c_str(), soup_message_get_tls_peer_certificate(message.get()), refusedFor);
            std::string reasons;
            // With two flags set, the reasons read "first; second"; with none, the text after the
            // colon stays empty.
            for (const auto& word : certificateFlagWords(failure.flags))
                reasons += (reasons.empty() ? "" : "; ") + word;
            base::logDecision("network", "the certificate of ", failure.host, " was refused (flags ", failure.flags,
                "; issuer ", failure.issuer.empty() ? "unknown" : failure.issuer, ")");
            co_return base::unexpected(
                BackendError::certificateRefused("the certificate of " + failure.host + " was refused: " + reasons));
        }
        co_return base::unexpected(BackendError::network("the backend could not be reached"));
    }

    Answer answer;
    answer.status = static_cast<int>(soup_message_get_status(message.get()));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // The body has already been read in full at this point; the check only keeps an oversized
    // answer from being copied and parsed.
    if (size > kMaxAnswerBytes)
        co_return base::unexpected(BackendError::invalidResponse(answer.status, "the answer is too large"));
    // A null data pointer, as for an empty body, leaves the body empty instead of building a
    // string from null.
    answer.body.assign(data ? data : "", data ? size : 0);
    SoupMessageHeaders* responseHeaders = soup_message_get_response_headers(message.get());
    // The service's error code header, which parseErrorAnswer uses only when the body carries no
    // code.
    if (const char* code = soup_message_headers_get_one(responseHeaders, "x-sb-error-code"))
        answer.errorCode = code;
    if (const char* reason = soup_message_get_reason_phrase(message.get()))
        answer.reasonPhrase = reason;
    co_return answer;
}

// The header code and reason phrase go along, so that a body that is not JSON still yields a code
// and a message.
BackendError SupabaseClient::Answer::failure() const { return parseErrorAnswer(status, body, errorCode, reasonPhrase); }

base::Expected<BackendSession, BackendError> SupabaseClient::sessionIn(const Answer& answer) const
{
    // Parsing with exceptions off gives a discarded value on bad JSON, which parseSessionObject
    // rejects as not an object.
    auto issued = parseSessionObject(json::parse(answer.body, nullptr, false), now());
    if (!issued)
        return base::unexpected(BackendError::invalidResponse(answer.status, "the session could not be read"));
    return std::move(*issued);
}

base::Task<base::Expected<void, BackendError>> SupabaseClient::requestCode(std::string email, std::string codeVerifier)
{
    // create_user is false, so the service is asked not to make an account for an unknown address.
    json body = {
        { "email", email },
        { "data", json::object() },
        { "create_user", false },
        { "gotrue_meta_security", json::object() },
    };
    // Without a verifier the request carries no challenge; with one, only its S256 digest is sent
    // and the verifier itself is not part of this call.
    if (!codeVerifier.empty()) {
        body["code_challenge"] = challengeFor(codeVerifier);
        body["code_challenge_method"] = "s256";
    }
    // An empty bearer: the key authorises the request.
    auto answer = co_await send("POST", "/auth/v1/otp", toJson(body), {});
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    co_return base::Expected<void, BackendError> {};
}

base::Task<base::Expected<std::optional<BackendSession>, BackendError>> SupabaseClient::checkCode(
    std::string email, std::string code)
{
    const json body = {
        { "email", email },
        { "token", code },
        { "type", "email" },
        { "gotrue_meta_security", json::object() },
    };
    auto answer = co_await send("POST", "/auth/v1/verify", toJson(body), {});
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    // A non-object body is an error. An object without access_token is a success with no session,
    // reported as an empty optional.
    const json parsed = json::parse(answer->body, nullptr, false);
    if (!parsed.is_object())
        co_return base::unexpected(BackendError::invalidResponse(answer->status, "the answer is not a JSON object"));
    if (!parsed.contains("access_token"))
        co_return std::optional<BackendSession>();
    // sessionIn parses the raw body again, so its own checks on the session and user apply.
    auto issued = sessionIn(*answer);
    if (!issued)
        co_return base::unexpected(std::move(issued).error());
    co_return std::optional<BackendSession>(std::move(*issued));
}

base::Task<base::Expected<BackendSession, BackendError>> SupabaseClient::refresh(std::string refreshToken)
{
    const json body = { { "refresh_token", refreshToken } };
    // The access token is expired or about to be; the refresh is authorised by the key.
    auto answer = co_await send("POST", "/auth/v1/token?grant_type=refresh_token", toJson(body), {});
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    co_return sessionIn(*answer);
}

base::Task<base::Expected<BackendUser, BackendError>> SupabaseClient::user(std::string accessToken)
{
    auto answer = co_await send("GET", "/auth/v1/user", std::nullopt, std::move(accessToken));
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    // readUserObject fills only the user fields of a scratch session; those are moved into the
    // BackendUser.
    BackendSession read;
    if (!readUserObject(json::parse(answer->body, nullptr, false), read))
        co_return base::unexpected(BackendError::invalidResponse(answer->status, "the user could not be read"));
    co_return BackendUser { std::move(read.userId), std::move(read.email), read.createdAt };
}

base::Task<base::Expected<void, BackendError>> SupabaseClient::revoke(std::string accessToken, RevokeScope scope)
{
    // Any scope other than global is sent as local.
    const std::string path
        = std::string("/auth/v1/logout?scope=") + (scope == RevokeScope::global ? "global" : "local");
    auto answer = co_await send("POST", path, std::nullopt, std::move(accessToken));
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (answer->succeeded())
        co_return base::Expected<void, BackendError> {};
    // A session (or a user) the service no longer knows has ended already. A lapsed access
    // token ("bad_jwt") has not: its session lives on until it is renewed and ended.
    BackendError failure = answer->failure();
    // A 404 counts as already ended whatever its code; any other failure, bad_jwt included, is
    // reported.
    if (failure.code == "session_not_found" || failure.code == "user_not_found" || answer->status == 404)
        co_return base::Expected<void, BackendError> {};
    co_return base::unexpected(std::move(failure));
}

base::Task<base::Expected<std::vector<nlohmann::json>, BackendError>> SupabaseClient::readRows(
    RowQuery query, std::string accessToken)
{
    // The table name is percent-encoded as one path segment; the columns, filters and limit come
    // from rowQueryString.
    const std::string path = "/rest/v1/" + base::percentEncodeComponent(query.table) + "?" + rowQueryString(query);
    auto answer = co_await send("GET", path, std::nullopt, std::move(accessToken));
    if (!answer)
        co_return base::unexpected(std::move(answer).error());
    if (!answer->succeeded())
        co_return base::unexpected(answer->failure());
    // A body that is not a JSON array, bad JSON included, is an invalid response; an empty array
    // gives no rows.
    json rows = json::parse(answer->body, nullptr, false);
    if (!rows.is_array())
        co_return base::unexpected(BackendError::invalidResponse(answer->status, "the rows are not a JSON array"));
    // The elements are moved out of the parsed array into the vector one by one.
    co_return std::vector<json>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

} // namespace session
