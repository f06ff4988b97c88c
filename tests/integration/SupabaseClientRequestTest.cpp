// The backend client's exact requests and its handling of answers the development hub
// does not give on demand (malformed answers, a server that never answers).
#include "session/HttpSession.hpp"
#include "session/SupabaseClient.hpp"
#include "session/SupabaseWire.hpp"
#include "support/core/SessionPrinters.hpp"
#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/RecordingBackend.hpp"
#include "support/gtk/TestCertificates.hpp"
#include "support/gtk/WebTestKit.hpp"
#include "support/gtk/WebTestServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using session::BackendError;
using session::BackendSession;
using testsupport::awaitTask;
using testsupport::RecordingBackend;

namespace {

constexpr double kNow = 1800000000;
const char* kUserId = "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d";

// Produces unpadded base64url text, the form used in token segments and the code challenge. GLib
// gives standard base64, '+' and '/' are swapped for '-' and '_', and trailing '=' are dropped.
// For example, a 32-byte digest encodes to 44 characters ending in one '=', which leaves 43.
std::string base64Url(const std::string& bytes)
{
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = encoded;
    g_free(encoded);
    for (char& c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// Builds a three-segment dotted token whose payload carries the subject and the expiry; the third
// segment is fixed text, not a signature computed over the first two.
std::string jwt(double expiry, const std::string& subject = "s")
{
    return base64Url(R"({"alg":"HS256","typ":"JWT"})") + "."
        + base64Url(json { { "sub", subject }, { "exp", expiry } }.dump()) + ".c2lnbmF0dXJl";
}

// A user record in the auth service's shape, reused both as the nested "user" of session answers
// and as the body of the user endpoint.
json userObject()
{
    return { { "id", kUserId }, { "aud", "authenticated" }, { "role", "authenticated" },
        { "email", "office@veltan.test" }, { "created_at", "2024-01-01T00:00:00.5Z" } };
}

// The expiry is given twice: as a fixed lifetime of 3600 seconds and as the absolute expiresAt
// that the caller passes in.
std::string sessionAnswer(const std::string& access, const std::string& refresh, double expiresAt)
{
    return json {
        { "access_token", access }, { "token_type", "bearer" }, { "expires_in", 3600 }, { "expires_at", expiresAt },
        { "refresh_token", refresh }, { "user", userObject() }
    }.dump();
}

// Each test gets a recording backend that answers canned replies per path and logs every request,
// a shared HTTP session, and a clock the test controls through now.
class SupabaseClientRequestTest : public ::testing::Test {
protected:
    // The client is built lazily on the first call, so timeoutSeconds takes effect only then;
    // later calls return the same client whatever they pass. A test that needs a short timeout
    // must therefore make client(n) its first call.
    session::SupabaseClient& client(unsigned timeoutSeconds = 10)
    {
        if (!m_client) {
            session::SupabaseClientOptions options;
            options.baseURL = backend.baseURL() + "/";
            options.anonKey = "anon-key";
            options.timeoutSeconds = timeoutSeconds;
            // The clock reads now at each call rather than copying it, so a test that changes now
            // moves the client's time with it.
            options.clock = [this] { return now; };
            m_client = std::make_unique<session::SupabaseClient>(std::move(options), http.get());
        }
        return *m_client;
    }
    // Destroys the client while its requests may still be in flight, leaving the backend and HTTP
    // session alive.
    void dropClient() { m_client.reset(); }

    // Requires at least one recorded request, because back() on an empty list is undefined.
    const RecordingBackend::Request& last() const { return backend.requests.back(); }

    // http and backend are declared before m_client, so the client is destroyed before the session
    // and the backend it points at.
    base::GRef<SoupSession> http = session::makeHttpSession();
    RecordingBackend backend;
    double now = kNow;

private:
    std::unique_ptr<session::SupabaseClient> m_client;
};

// at() throws when a header is absent, so a missing header fails the test rather than comparing
// against an empty value. Content type is checked only for a POST that has a body.
void expectCommonHeaders(const RecordingBackend::Request& request, const std::string& bearer)
{
    EXPECT_EQ(request.headers.at("apikey"), "anon-key");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer " + bearer);
    EXPECT_EQ(request.headers.at("x-supabase-api-version"), "2024-01-01");
    if (request.method == "POST" && !request.body.empty()) {
        EXPECT_EQ(request.headers.at("content-type"), "application/json;charset=UTF-8");
    }
}

} // namespace

TEST_F(SupabaseClientRequestTest, RequestsACodeWithoutCreatingUsers)
{
    // A fixed 112-character verifier, so the expected challenge can be computed here independently
    // of the client.
    const std::string verifier(112, 'a');
    auto sent = awaitTask(client().requestCode("Olga+test@veltan.test", verifier));
    // The first test is that the task finished and the second that it succeeded.
    ASSERT_TRUE(sent && *sent);
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().path, "/auth/v1/otp");
    EXPECT_EQ(last().rawQuery, "");
    expectCommonHeaders(last(), "anon-key");
    const json body = json::parse(last().body);
    EXPECT_EQ(body["email"], "Olga+test@veltan.test");
    // Asking for a code must not create an account for an unknown address.
    EXPECT_EQ(body["create_user"], false);
    EXPECT_EQ(body["code_challenge_method"], "s256");

    // The challenge is the verifier's SHA-256; the verifier itself is never sent.
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
    // Hashes the verifier exactly as sent, byte for byte with no terminator, so the digest matches
    // the client's challenge.
    g_checksum_update(sha, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sha, digest, &length);
    g_checksum_free(sha);
    EXPECT_EQ(body["code_challenge"], base64Url(std::string(reinterpret_cast<char*>(digest), length)));
    // Neither the challenge field nor any other part of the body may contain the verifier.
    EXPECT_EQ(last().body.find(verifier), std::string::npos);

    // Without a verifier the request asks for the code alone.
    ASSERT_TRUE(awaitTask(client().requestCode("a@b.cz", "")).value());
    EXPECT_FALSE(json::parse(last().body).contains("code_challenge"));
}

TEST_F(SupabaseClientRequestTest, VerifiedSessionIsIssuedAndReadsCarryTheGivenToken)
{
    // The token expires one hour after the fixed clock, so it is still current for the reads
    // below.
    const std::string access = jwt(kNow + 3600);
    backend.reply("/auth/v1/verify", { 200, sessionAnswer(access, "rt-1", kNow + 3600) });
    auto verified = awaitTask(client().checkCode("office@veltan.test", "123456"));
    // Three layers are checked in turn: the task finished, the call succeeded, and a session was
    // actually issued.
    ASSERT_TRUE(verified && *verified && verified->value());
    EXPECT_EQ(verified->value()->accessToken, access);
    EXPECT_EQ(verified->value()->refreshToken, "rt-1");
    EXPECT_EQ(verified->value()->userId, kUserId);
    EXPECT_EQ(last().path, "/auth/v1/verify");
    expectCommonHeaders(last(), "anon-key");
    const json body = json::parse(last().body);
    EXPECT_EQ(body["email"], "office@veltan.test");
    EXPECT_EQ(body["token"], "123456");
    EXPECT_EQ(body["type"], "email");

    backend.reply("/rest/v1/profiles", { 200, R"([{"id":"x"},{"id":"y"}])" });
    // Table, selected columns, equality filters in order, and a row limit of 1.
    session::RowQuery query { "profiles", "id, full_name", { { "email", "a+b c&d@x.cz" }, { "is_active", "true" } },
        1 };
    auto rows = awaitTask(client().readRows(query, access));
    ASSERT_TRUE(rows && *rows);
    EXPECT_EQ(rows->value().size(), 2u);
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().path, "/rest/v1/profiles");
    // The selected columns come first, then each filter as column=eq.value, then the limit. Values
    // are percent-encoded: ',' becomes %2C, '+' %2B, space %20, '&' %26 and '@' %40, so a '+' in
    // an address is not read as a space.
    EXPECT_EQ(last().rawQuery, "select=id%2Cfull_name&email=eq.a%2Bb%20c%26d%40x.cz&is_active=eq.true&limit=1");
    expectCommonHeaders(last(), access);

    // Without a token a read goes out with the key.
    ASSERT_TRUE(awaitTask(client().readRows(query, "")).value());
    expectCommonHeaders(last(), "anon-key");
}

TEST_F(SupabaseClientRequestTest, CodeAcceptedWithoutSessionIssuesNone)
{
    // A 200 answer without tokens is a success that carries no session, which is distinct from an
    // error.
    backend.reply("/auth/v1/verify", { 200, R"({"msg":"Confirmation link accepted","code":"200"})" });
    auto verified = awaitTask(client().checkCode("office@veltan.test", "123456"));
    ASSERT_TRUE(verified && *verified);
    EXPECT_EQ(verified->value(), std::nullopt);

    // An answer that has some session fields but lacks others is malformed, not a session-less
    // success.
    backend.reply("/auth/v1/verify", { 200, R"({"access_token":"a"})" });
    auto broken = awaitTask(client().checkCode("office@veltan.test", "123456"));
    ASSERT_TRUE(broken && !*broken);
    EXPECT_EQ(broken->error().kind, BackendError::Kind::InvalidResponse);
}

TEST_F(SupabaseClientRequestTest, FailuresCarryStatusCodeAndMessage)
{
    // The error code is taken from the response header and the message from the body's msg field,
    // giving "status code: message".
    backend.reply("/auth/v1/otp",
        { 429, R"({"code":429,"msg":"For security purposes, you can only request this once every 60 seconds"})",
            { { "x-sb-error-code", "over_email_send_rate_limit" } } });
    auto limited = awaitTask(client().requestCode("a@b.cz", ""));
    ASSERT_TRUE(limited && !*limited);
    EXPECT_EQ(limited->error().description(),
        "429 over_email_send_rate_limit: For security purposes, you can only request this once every 60 seconds");

    // A body that is not JSON leaves no code or message, so the description falls back to the
    // status reason phrase.
    backend.reply("/auth/v1/otp", { 502, "<html>upstream</html>" });
    auto gateway = awaitTask(client().requestCode("a@b.cz", ""));
    ASSERT_TRUE(gateway && !*gateway);
    EXPECT_EQ(gateway->error().description(), "502: Bad Gateway");

    // An object where a list of rows is expected is an invalid response, not an empty result.
    backend.reply("/rest/v1/profiles", { 200, R"({"not":"rows"})" });
    auto rows = awaitTask(client().readRows({ "profiles", "id", {}, {} }, ""));
    ASSERT_TRUE(rows && !*rows);
    EXPECT_EQ(rows->error().kind, BackendError::Kind::InvalidResponse);
}

TEST_F(SupabaseClientRequestTest, UnansweredRequestIsANetworkFailure)
{
    // The backend accepts the request and never answers; client(1) is this test's first call, so
    // its 1-second timeout is what applies.
    RecordingBackend::Reply hang;
    hang.hang = true;
    backend.reply("/auth/v1/otp", hang);
    auto sent = awaitTask(client(1).requestCode("a@b.cz", ""));
    ASSERT_TRUE(sent && !*sent);
    EXPECT_EQ(sent->error().kind, BackendError::Kind::Network);
    EXPECT_EQ(sent->error().code, "request_timeout");
    const std::string description = sent->error().description();
    // The timeout's description must not echo rate-limit or rejected-address wording, so a lost
    // connection cannot be mistaken for such a refusal.
    for (const char* phrase : { "rate", "429", "security purposes", "signup", "not allowed", "not found" })
        EXPECT_EQ(description.find(phrase), std::string::npos) << phrase;
}

TEST_F(SupabaseClientRequestTest, UnreachableBackendIsANetworkFailure)
{
    session::SupabaseClientOptions options;
    // A loopback port that is not expected to have a listener, so the connection itself fails
    // before any HTTP exchange.
    options.baseURL = "http://127.0.0.1:1";
    options.anonKey = "anon-key";
    session::SupabaseClient offline(std::move(options), http.get());
    auto sent = awaitTask(offline.requestCode("a@b.cz", ""));
    ASSERT_TRUE(sent && !*sent);
    EXPECT_EQ(sent->error().kind, BackendError::Kind::Network);
    EXPECT_EQ(sent->error().description(), "network_failure: the backend could not be reached");
}

TEST_F(SupabaseClientRequestTest, ABackendWithAnUntrustedCertificateIsRefusedAsSuch)
{
    testsupport::TempDir folder;
    // Certificates generated into a temporary folder are served by the test server, and the
    // client's HTTP session does not accept them.
    auto certificates = testsupport::makeTestCertificates(folder.path() / "tls");
    ASSERT_TRUE(certificates) << certificates.error();
    testsupport::WebTestServer server(certificates->server.get());
    session::SupabaseClientOptions options;
    options.baseURL = server.hubURL("/");
    options.anonKey = "anon-key";
    session::SupabaseClient refused(std::move(options), http.get());
    auto sent = awaitTask(refused.requestCode("a@b.cz", ""));
    ASSERT_TRUE(sent && !*sent);
    EXPECT_EQ(sent->error().kind, BackendError::Kind::Network);
    EXPECT_EQ(sent->error().code, "certificate_refused");
    // The message names the host the connection was for, so a user can tell which server was
    // refused.
    EXPECT_NE(sent->error().message.find("localhost"), std::string::npos) << sent->error().description();
    // The refusal happens during the handshake, so the request never reaches the server's handler.
    EXPECT_EQ(server.requestCount("/auth/v1/otp"), 0);
}

TEST_F(SupabaseClientRequestTest, RefreshesWithTheRefreshToken)
{
    const std::string renewed = jwt(now + 3600);
    backend.reply("/auth/v1/token", { 200, sessionAnswer(renewed, "rt-2", now + 3600) });
    auto refreshed = awaitTask(client().refresh("stored-refresh"));
    ASSERT_TRUE(refreshed && *refreshed);
    EXPECT_EQ(refreshed->value().accessToken, renewed);
    EXPECT_EQ(refreshed->value().refreshToken, "rt-2");
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().path, "/auth/v1/token");
    // The grant type travels in the query and the refresh token in the JSON body.
    EXPECT_EQ(last().rawQuery, "grant_type=refresh_token");
    EXPECT_EQ(json::parse(last().body), (json { { "refresh_token", "stored-refresh" } }));
    // The access token is expired or about to be: the refresh is authorised by the key.
    expectCommonHeaders(last(), "anon-key");

    backend.reply("/auth/v1/token",
        { 400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})" });
    auto refused = awaitTask(client().refresh("stored-refresh"));
    ASSERT_TRUE(refused && !*refused);
    // Here the code and text come from the body's code and message fields rather than from a
    // header.
    EXPECT_EQ(refused->error().description(), "400 refresh_token_already_used: Invalid Refresh Token: Already Used");

    // A refresh answer missing fields is rejected rather than yielding a partial session.
    backend.reply("/auth/v1/token", { 200, R"({"access_token":"a"})" });
    auto broken = awaitTask(client().refresh("stored-refresh"));
    ASSERT_TRUE(broken && !*broken);
    EXPECT_EQ(broken->error().kind, BackendError::Kind::InvalidResponse);
}

TEST_F(SupabaseClientRequestTest, ReadsTheUserOfAnAccessToken)
{
    const std::string access = jwt(kNow + 600);
    backend.reply("/auth/v1/user", { 200, userObject().dump() });
    auto user = awaitTask(client().user(access));
    ASSERT_TRUE(user && *user);
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().path, "/auth/v1/user");
    expectCommonHeaders(last(), access);
    EXPECT_EQ(user->value().id, kUserId);
    EXPECT_EQ(user->value().email, "office@veltan.test");
    // The creation time is parsed into seconds with its fractional half second kept.
    EXPECT_EQ(user->value().createdAt, 1704067200.5);

    // An id that is not a UUID makes the whole user unreadable.
    backend.reply("/auth/v1/user", { 200, R"({"id":"not a uuid"})" });
    auto unreadable = awaitTask(client().user(access));
    ASSERT_TRUE(unreadable && !*unreadable);
    EXPECT_EQ(unreadable->error().kind, BackendError::Kind::InvalidResponse);

    backend.reply("/auth/v1/user", { 403, R"({"code":"bad_jwt","message":"invalid JWT"})" });
    auto refused = awaitTask(client().user(access));
    ASSERT_TRUE(refused && !*refused);
    // The HTTP status is preserved on the error.
    EXPECT_EQ(refused->error().status, 403);
}

TEST_F(SupabaseClientRequestTest, RevokesWithTheGivenScope)
{
    const std::string access = jwt(kNow + 3600);
    // A 204 with an empty body is a success; no JSON is expected from this endpoint.
    backend.reply("/auth/v1/logout", { 204, "" });
    auto revoked = awaitTask(client().revoke(access, session::RevokeScope::global));
    ASSERT_TRUE(revoked && *revoked);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().path, "/auth/v1/logout");
    EXPECT_EQ(last().rawQuery, "scope=global");
    expectCommonHeaders(last(), access);

    ASSERT_TRUE(awaitTask(client().revoke(access, session::RevokeScope::local)).value());
    EXPECT_EQ(last().rawQuery, "scope=local");

    // An ended session counts as success.
    backend.reply("/auth/v1/logout",
        { 403, R"({"code":"session_not_found","message":"Session from session_id claim in JWT does not exist"})" });
    auto ended = awaitTask(client().revoke(access, session::RevokeScope::global));
    ASSERT_TRUE(ended && *ended);

    // A server error is a failure, unlike the ended-session 403 above.
    backend.reply("/auth/v1/logout", { 500, "{}" });
    auto failed = awaitTask(client().revoke(access, session::RevokeScope::global));
    ASSERT_TRUE(failed && !*failed);

    // A lapsed access token ends nothing: the session lives on at the service.
    backend.reply("/auth/v1/logout",
        { 403,
            R"({"code":403,"error_code":"bad_jwt","msg":"invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"})" });
    auto lapsed = awaitTask(client().revoke(access, session::RevokeScope::global));
    ASSERT_TRUE(lapsed && !*lapsed);
    // The body's numeric code field is not used as the error code; the code comes from error_code
    // instead.
    EXPECT_EQ(lapsed->error().code, "bad_jwt");

    // The options carry only an unreachable base URL, so the call fails at the network before any
    // key matters.
    session::SupabaseClientOptions options;
    options.baseURL = "http://127.0.0.1:1";
    session::SupabaseClient offline(std::move(options), http.get());
    auto unreachable = awaitTask(offline.revoke(access, session::RevokeScope::global));
    ASSERT_TRUE(unreachable && !*unreachable);
    EXPECT_EQ(unreachable->error().kind, BackendError::Kind::Network);
}

TEST_F(SupabaseClientRequestTest, ClientDestroyedMidRequestEndsTheRequest)
{
    RecordingBackend::Reply hang;
    hang.hang = true;
    backend.reply("/rest/v1/profiles", hang);
    // The result slot is shared with the spawned task so it outlives the coroutine and can be
    // watched here.
    auto out = std::make_shared<std::optional<base::Expected<std::vector<json>, BackendError>>>();
    base::spawn(testsupport::detail::keepResult(client().readRows({ "profiles", "id", {}, {} }, ""), out));
    // Waits until the backend has logged the request, so the client is destroyed while that
    // request is still pending.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return backend.requests.size() == 1; }));
    dropClient();
    // Destroying the client must complete the task instead of leaving it waiting forever on the
    // hung reply.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return out->has_value(); }));
    // The completed task carries an error, not rows.
    EXPECT_FALSE(**out);
}
