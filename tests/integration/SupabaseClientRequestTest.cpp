// The backend client's exact requests and its handling of answers the development hub
// does not give on demand (answers out of order, a server that never answers).
#include "session/SupabaseClient.hpp"
#include "session/SupabaseWire.hpp"
#include "support/core/MemorySecretStorage.hpp"
#include "support/core/SessionPrinters.hpp"
#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/RecordingBackend.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using session::BackendError;
using session::BackendSession;
using testsupport::awaitTask;
using testsupport::RecordingBackend;

namespace {

constexpr double kNow = 1800000000;
const char* kKey = "sb-127-auth-token";
const char* kUserId = "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d";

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

std::string jwt(double expiry, const std::string& subject = "s")
{
    return base64Url(R"({"alg":"HS256","typ":"JWT"})") + "."
        + base64Url(json { { "sub", subject }, { "exp", expiry } }.dump()) + ".c2lnbmF0dXJl";
}

json userObject()
{
    return { { "id", kUserId }, { "aud", "authenticated" }, { "role", "authenticated" },
        { "email", "office@veltan.test" }, { "created_at", "2024-01-01T00:00:00.5Z" } };
}

std::string sessionAnswer(const std::string& access, const std::string& refresh, double expiresAt)
{
    return json {
        { "access_token", access }, { "token_type", "bearer" }, { "expires_in", 3600 }, { "expires_at", expiresAt },
        { "refresh_token", refresh }, { "user", userObject() }
    }.dump();
}

BackendSession storedSession(double expiresAt)
{
    BackendSession session;
    session.accessToken = jwt(expiresAt);
    session.refreshToken = "stored-refresh";
    session.expiresIn = 3600;
    session.expiresAt = expiresAt;
    session.userId = kUserId;
    session.email = "office@veltan.test";
    session.createdAt = 1704067200;
    return session;
}

class SupabaseClientRequestTest : public ::testing::Test {
protected:
    session::SupabaseClient& client(unsigned timeoutSeconds = 10)
    {
        if (!m_client) {
            session::SupabaseClientOptions options;
            options.baseURL = backend.baseURL() + "/";
            options.anonKey = "anon-key";
            options.storageKey = kKey;
            options.timeoutSeconds = timeoutSeconds;
            options.clock = [this] { return now; };
            m_client = std::make_unique<session::SupabaseClient>(std::move(options), storage);
        }
        return *m_client;
    }
    void dropClient() { m_client.reset(); }

    void store(const BackendSession& session) { storage.items[kKey] = session::serializeStoredSession(session); }
    std::optional<BackendSession> stored() const
    {
        auto it = storage.items.find(kKey);
        if (it == storage.items.end())
            return std::nullopt;
        return session::parseStoredSession(it->second);
    }
    const RecordingBackend::Request& last() const { return backend.requests.back(); }

    RecordingBackend backend;
    testsupport::MemorySecretStorage storage;
    double now = kNow;

private:
    std::unique_ptr<session::SupabaseClient> m_client;
};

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
    auto sent = awaitTask(client().requestCode("Olga+test@veltan.test"));
    ASSERT_TRUE(sent && *sent);
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().path, "/auth/v1/otp");
    EXPECT_EQ(last().rawQuery, "");
    expectCommonHeaders(last(), "anon-key");
    const json body = json::parse(last().body);
    EXPECT_EQ(body["email"], "Olga+test@veltan.test");
    EXPECT_EQ(body["create_user"], false);
    EXPECT_EQ(body["code_challenge_method"], "s256");

    // The challenge is the verifier's SHA-256, and only the verifier is kept.
    const std::string verifier = storage.items.at(std::string(kKey) + "-code-verifier");
    EXPECT_EQ(verifier.size(), 112u);
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sha, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sha, digest, &length);
    g_checksum_free(sha);
    EXPECT_EQ(body["code_challenge"], base64Url(std::string(reinterpret_cast<char*>(digest), length)));
    EXPECT_EQ(storage.items.count(kKey), 0u);
}

TEST_F(SupabaseClientRequestTest, VerifiedSessionIsKeptAndAuthorisesReads)
{
    const std::string access = jwt(kNow + 3600);
    backend.reply("/auth/v1/verify", { 200, sessionAnswer(access, "rt-1", kNow + 3600) });
    auto verified = awaitTask(client().checkCode("office@veltan.test", "123456"));
    ASSERT_TRUE(verified && *verified && verified->value());
    EXPECT_EQ(verified->value()->accessToken, access);
    EXPECT_EQ(last().path, "/auth/v1/verify");
    expectCommonHeaders(last(), "anon-key");
    const json body = json::parse(last().body);
    EXPECT_EQ(body["email"], "office@veltan.test");
    EXPECT_EQ(body["token"], "123456");
    EXPECT_EQ(body["type"], "email");
    EXPECT_EQ(stored(), *verified->value());

    backend.reply("/rest/v1/profiles", { 200, R"([{"id":"x"},{"id":"y"}])" });
    session::RowQuery query { "profiles", "id, full_name", { { "email", "a+b c&d@x.cz" }, { "is_active", "true" } },
        1 };
    auto rows = awaitTask(client().readRows(query));
    ASSERT_TRUE(rows && *rows);
    EXPECT_EQ(rows->value().size(), 2u);
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().path, "/rest/v1/profiles");
    EXPECT_EQ(last().rawQuery, "select=id%2Cfull_name&email=eq.a%2Bb%20c%26d%40x.cz&is_active=eq.true&limit=1");
    expectCommonHeaders(last(), access);
}

TEST_F(SupabaseClientRequestTest, CodeAcceptedWithoutSessionKeepsNothing)
{
    backend.reply("/auth/v1/verify", { 200, R"({"msg":"Confirmation link accepted","code":"200"})" });
    auto verified = awaitTask(client().checkCode("office@veltan.test", "123456"));
    ASSERT_TRUE(verified && *verified);
    EXPECT_EQ(verified->value(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);

    backend.reply("/auth/v1/verify", { 200, R"({"access_token":"a"})" });
    auto broken = awaitTask(client().checkCode("office@veltan.test", "123456"));
    ASSERT_TRUE(broken && !*broken);
    EXPECT_EQ(broken->error().kind, BackendError::Kind::InvalidResponse);
}

TEST_F(SupabaseClientRequestTest, FailuresCarryStatusCodeAndMessage)
{
    backend.reply("/auth/v1/otp",
        { 429, R"({"code":429,"msg":"For security purposes, you can only request this once every 60 seconds"})",
            { { "x-sb-error-code", "over_email_send_rate_limit" } } });
    auto limited = awaitTask(client().requestCode("a@b.cz"));
    ASSERT_TRUE(limited && !*limited);
    EXPECT_EQ(limited->error().description(),
        "429 over_email_send_rate_limit: For security purposes, you can only request this once every 60 seconds");

    backend.reply("/auth/v1/otp", { 502, "<html>upstream</html>" });
    auto gateway = awaitTask(client().requestCode("a@b.cz"));
    ASSERT_TRUE(gateway && !*gateway);
    EXPECT_EQ(gateway->error().description(), "502: Bad Gateway");

    backend.reply("/rest/v1/profiles", { 200, R"({"not":"rows"})" });
    auto rows = awaitTask(client().readRows({ "profiles", "id", {}, {} }));
    ASSERT_TRUE(rows && !*rows);
    EXPECT_EQ(rows->error().kind, BackendError::Kind::InvalidResponse);
}

TEST_F(SupabaseClientRequestTest, UnansweredRequestIsANetworkFailure)
{
    RecordingBackend::Reply hang;
    hang.hang = true;
    backend.reply("/auth/v1/otp", hang);
    auto sent = awaitTask(client(1).requestCode("a@b.cz"));
    ASSERT_TRUE(sent && !*sent);
    EXPECT_EQ(sent->error().kind, BackendError::Kind::Network);
    EXPECT_EQ(sent->error().code, "request_timeout");
    const std::string description = sent->error().description();
    for (const char* phrase : { "rate", "429", "security purposes", "signup", "not allowed", "not found" })
        EXPECT_EQ(description.find(phrase), std::string::npos) << phrase;
}

TEST_F(SupabaseClientRequestTest, UnreachableBackendIsANetworkFailure)
{
    session::SupabaseClientOptions options;
    options.baseURL = "http://127.0.0.1:1";
    options.anonKey = "anon-key";
    options.storageKey = kKey;
    session::SupabaseClient offline(std::move(options), storage);
    auto sent = awaitTask(offline.requestCode("a@b.cz"));
    ASSERT_TRUE(sent && !*sent);
    EXPECT_EQ(sent->error().kind, BackendError::Kind::Network);
    EXPECT_EQ(sent->error().description(), "network_failure: the backend could not be reached");
}

TEST_F(SupabaseClientRequestTest, StoredSessionIsRefreshedWithinTheMargin)
{
    // Valid for 100 more seconds: used as it is.
    store(storedSession(kNow + 100));
    auto fresh = awaitTask(client().currentSession());
    ASSERT_TRUE(fresh && *fresh);
    EXPECT_EQ(fresh->value(), storedSession(kNow + 100));
    EXPECT_TRUE(backend.requests.empty());

    // Valid for 80 more seconds in a new run: refreshed first.
    dropClient();
    now = kNow + 20;
    const std::string renewed = jwt(now + 3600);
    backend.reply("/auth/v1/token", { 200, sessionAnswer(renewed, "rt-2", now + 3600) });
    auto refreshed = awaitTask(client().currentSession());
    ASSERT_TRUE(refreshed && *refreshed);
    EXPECT_EQ(refreshed->value().accessToken, renewed);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().path, "/auth/v1/token");
    EXPECT_EQ(last().rawQuery, "grant_type=refresh_token");
    EXPECT_EQ(json::parse(last().body), (json { { "refresh_token", "stored-refresh" } }));
    expectCommonHeaders(last(), "anon-key");
    EXPECT_EQ(stored()->refreshToken, "rt-2");
}

TEST_F(SupabaseClientRequestTest, RefusedRefreshForgetsTheSessionButAnOutageKeepsIt)
{
    store(storedSession(kNow - 10));
    backend.replyOnce("/auth/v1/token", { 503, "Service Unavailable" });
    auto outage = awaitTask(client().currentSession());
    ASSERT_TRUE(outage && !*outage);
    EXPECT_TRUE(stored());

    // Not yet expired, only inside the margin: kept while the service cannot refresh it.
    dropClient();
    store(storedSession(kNow + 30));
    backend.replyOnce("/auth/v1/token", { 503, "Service Unavailable" });
    auto early = awaitTask(client().currentSession());
    ASSERT_TRUE(early && *early);
    EXPECT_EQ(early->value(), storedSession(kNow + 30));

    dropClient();
    backend.replyOnce("/auth/v1/token",
        { 400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})" });
    auto refused = awaitTask(client().currentSession());
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error().description(), "400 refresh_token_already_used: Invalid Refresh Token: Already Used");
    EXPECT_FALSE(stored());

    auto nothing = awaitTask(client().currentSession());
    ASSERT_TRUE(nothing && !*nothing);
    EXPECT_EQ(nothing->error().kind, BackendError::Kind::AuthenticationRequired);

    storage.items[kKey] = "not a session";
    auto junk = awaitTask(client().currentSession());
    ASSERT_TRUE(junk && !*junk);
    EXPECT_EQ(junk->error().kind, BackendError::Kind::AuthenticationRequired);
    EXPECT_EQ(storage.items.count(kKey), 0u);

    storage.failure = "The collection is locked";
    auto locked = awaitTask(client().currentSession());
    ASSERT_TRUE(locked && !*locked);
    EXPECT_EQ(locked->error().description(), "secret_storage: The collection is locked");
}

TEST_F(SupabaseClientRequestTest, TakesOverTokensOfThePages)
{
    // An unexpired token: the user is read with it, no refresh.
    const std::string access = jwt(kNow + 600);
    backend.reply("/auth/v1/user", { 200, userObject().dump() });
    auto taken = awaitTask(client().takeOverTokens(access, "page-refresh"));
    ASSERT_TRUE(taken && *taken);
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().path, "/auth/v1/user");
    expectCommonHeaders(last(), access);
    EXPECT_EQ(taken->value().accessToken, access);
    EXPECT_EQ(taken->value().refreshToken, "page-refresh");
    EXPECT_EQ(taken->value().expiresAt, kNow + 600);
    EXPECT_EQ(taken->value().expiresIn, 600);
    EXPECT_EQ(taken->value().userId, kUserId);
    EXPECT_EQ(stored(), taken->value());

    // An expired one is refreshed with the page's refresh token.
    const std::string renewed = jwt(kNow + 3600);
    backend.reply("/auth/v1/token", { 200, sessionAnswer(renewed, "rt-3", kNow + 3600) });
    auto refreshed = awaitTask(client().takeOverTokens(jwt(kNow), "page-refresh-2"));
    ASSERT_TRUE(refreshed && *refreshed);
    EXPECT_EQ(json::parse(last().body)["refresh_token"], "page-refresh-2");
    EXPECT_EQ(stored()->accessToken, renewed);

    // A refused takeover leaves the held session alone.
    backend.reply("/auth/v1/token",
        { 400, R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})" });
    auto refused = awaitTask(client().takeOverTokens(jwt(kNow - 1), "unknown"));
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(stored()->accessToken, renewed);

    // Not a token at all: no request.
    const size_t before = backend.requests.size();
    auto garbage = awaitTask(client().takeOverTokens("garbage", "x"));
    ASSERT_TRUE(garbage && !*garbage);
    EXPECT_EQ(backend.requests.size(), before);
}

TEST_F(SupabaseClientRequestTest, RevokingForgetsTheSessionWhateverTheAnswer)
{
    store(storedSession(kNow + 3600));
    ASSERT_TRUE(awaitTask(client().currentSession()).value());
    backend.reply("/auth/v1/logout", { 204, "" });
    auto revoked = awaitTask(client().revokeSession());
    ASSERT_TRUE(revoked && *revoked);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().path, "/auth/v1/logout");
    EXPECT_EQ(last().rawQuery, "scope=global");
    expectCommonHeaders(last(), storedSession(kNow + 3600).accessToken);
    EXPECT_FALSE(stored());

    // Nothing held: the stored session's token is used; an ended session counts as success.
    dropClient();
    store(storedSession(kNow + 3600));
    backend.reply("/auth/v1/logout",
        { 403, R"({"code":"session_not_found","message":"Session from session_id claim in JWT does not exist"})" });
    auto ended = awaitTask(client().revokeSession());
    ASSERT_TRUE(ended && *ended);
    EXPECT_FALSE(stored());

    // Offline: fails, but nothing remains here either.
    store(storedSession(kNow + 3600));
    session::SupabaseClientOptions options;
    options.baseURL = "http://127.0.0.1:1";
    options.storageKey = kKey;
    session::SupabaseClient offline(std::move(options), storage);
    auto failed = awaitTask(offline.revokeSession());
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().kind, BackendError::Kind::Network);
    EXPECT_FALSE(stored());
}

TEST_F(SupabaseClientRequestTest, SessionArrivingAfterARevocationIsNotKept)
{
    RecordingBackend::Reply hang;
    hang.hang = true;
    backend.reply("/auth/v1/verify", hang);
    auto out = std::make_shared<std::optional<base::Expected<std::optional<BackendSession>, BackendError>>>();
    base::spawn(testsupport::detail::keepResult(client().checkCode("office@veltan.test", "123456"), out));
    ASSERT_TRUE(testsupport::pumpUntil([&] { return backend.requests.size() == 1; }));
    ASSERT_TRUE(awaitTask(client().revokeSession()));

    backend.release({ 200, sessionAnswer(jwt(kNow + 3600), "late", kNow + 3600) });
    ASSERT_TRUE(testsupport::pumpUntil([&] { return out->has_value(); }));
    EXPECT_FALSE(stored());
    // Nor is it held: reads go out with the key.
    backend.reply("/rest/v1/profiles", { 200, "[]" });
    ASSERT_TRUE(awaitTask(client().readRows({ "profiles", "id", {}, {} })));
    expectCommonHeaders(last(), "anon-key");
}

TEST_F(SupabaseClientRequestTest, ClientDestroyedMidRequestEndsTheRequest)
{
    RecordingBackend::Reply hang;
    hang.hang = true;
    backend.reply("/rest/v1/profiles", hang);
    auto out = std::make_shared<std::optional<base::Expected<std::vector<json>, BackendError>>>();
    base::spawn(testsupport::detail::keepResult(client().readRows({ "profiles", "id", {}, {} }), out));
    ASSERT_TRUE(testsupport::pumpUntil([&] { return backend.requests.size() == 1; }));
    dropClient();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return out->has_value(); }));
    EXPECT_FALSE(**out);
}
