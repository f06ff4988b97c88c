// The development hub as a real process on loopback: the sign-in backend's wire format, the
// PostgREST reads, the control endpoints and faults, and the hub pages host.
#include "base/GUnique.hpp"
#include "support/gtk/DevhubProcess.hpp"
#include "support/gtk/LoopbackHttp.hpp"

#include <algorithm>
#include <ctime>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <regex>
#include <string>
#include <vector>

using nlohmann::json;
using testsupport::DevhubOptions;
using testsupport::HttpReply;
using testsupport::HttpRequest;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Each test gets its own hub process through m_hub. The helpers below build requests to its
// backend or its pages host. The control endpoints are reached through m_hub.get and m_hub.post.
class Devhub : public testing::Test {
protected:
    // A failed ASSERT inside this void helper returns only from the helper, not from the calling
    // test. m_started then stays false, so TearDown does not try to stop a hub that never ran.
    void startHub(DevhubOptions options = {})
    {
        auto urls = m_hub.start(options);
        ASSERT_TRUE(urls) << urls.error();
        m_started = true;
    }

    void TearDown() override
    {
        // Every run must end cleanly on SIGTERM; under the sanitizers a crash or a leak in
        // the hub shows up as a non-zero status here.
        if (m_started) {
            // stop yields the process's exit status, or nullopt when there is no process. A test
            // that stops the hub itself clears m_started, so the hub is not stopped twice.
            EXPECT_EQ(m_hub.stop(), std::optional<int>(0));
        }
    }

    // pathAndQuery is appended straight to the backend base URL, so it must begin with "/". Every
    // request carries the anonymous key as apikey. A bearer token adds an Authorization header.
    // Extra headers come after both, and a body is sent as its serialised JSON text.
    HttpReply backend(const std::string& method, const std::string& pathAndQuery, const std::optional<json>& body = {},
        const std::optional<std::string>& bearer = {}, const Headers& extra = {})
    {
        HttpRequest request { method, m_hub.urls().backend + pathAndQuery };
        request.headers.emplace_back("apikey", m_hub.anonKey());
        if (bearer)
            request.headers.emplace_back("Authorization", "Bearer " + *bearer);
        request.headers.insert(request.headers.end(), extra.begin(), extra.end());
        if (body)
            request.body = body->dump();
        return testsupport::fetch(request);
    }

    // A non-empty base replaces the hub URL. This lets a test reach the same pages under another
    // host name, as the "foreign" check in ServesTheHubPages does.
    HttpReply hub(const std::string& pathAndQuery, const std::string& base = {})
    {
        return testsupport::fetch({ "GET", (base.empty() ? m_hub.urls().hub : base) + pathAndQuery });
    }

    // The body supabase-js sends for signInWithOtp with shouldCreateUser false.
    HttpReply requestCode(const std::string& email, const Headers& extra = {})
    {
        // create_user false makes the hub answer an unknown address with otp_disabled. A body
        // without that field is treated as a sign-up and gets signup_disabled, as the cases in
        // RefusesCodeRequestsAsTheRealBackendDoes show.
        json body { { "email", email }, { "data", json::object() }, { "create_user", false },
            { "gotrue_meta_security", json::object() }, { "code_challenge", nullptr },
            { "code_challenge_method", nullptr } };
        // No bearer token is sent. The extra headers let a test add the API version header and so
        // get the versioned error shape.
        return backend("POST", "/auth/v1/otp", body, std::nullopt, extra);
    }

    HttpReply verify(const std::string& email, const std::string& code)
    {
        // A wrong code and an unknown address both get the same 403 otp_expired reply. A reply
        // therefore never says which of the two was wrong.
        return backend("POST", "/auth/v1/verify",
            json { { "email", email }, { "token", code }, { "type", "email" },
                { "gotrue_meta_security", json::object() } });
    }

    HttpReply refresh(const std::string& refreshToken)
    {
        // The grant type goes in the query and the token goes in the body. No bearer token is
        // needed, because the refresh token itself identifies the session.
        return backend("POST", "/auth/v1/token?grant_type=refresh_token", json { { "refresh_token", refreshToken } });
    }

    // Signs in the way the client does: request a code, read it from the mailbox, verify it.
    json signIn(const std::string& email)
    {
        // EXPECT rather than ASSERT lets the caller go on after a failure. If no code was mailed,
        // an empty token is sent. Verification then fails, and the caller receives the error body
        // instead of a session.
        EXPECT_EQ(requestCode(email).status, 200);
        // After a second request for the same address, this returns the newer code (see
        // ANewCodeReplacesTheOldOne).
        auto code = m_hub.mailboxCode(email);
        EXPECT_TRUE(code) << "no code mailed to " << email;
        auto reply = verify(email, code.value_or(""));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }

    int activeSessions(const std::string& email)
    {
        auto reply = m_hub.get("sessions?email=" + email);
        // The -1 default means a reply without "active" fails any comparison with a real count,
        // including 0.
        return reply.json().value("active", -1);
    }

    // The hub most tests run against. AHubThatCannotStartIsReported creates further processes
    // locally to check failed starts.
    testsupport::DevhubProcess m_hub;
    // Set only after a successful start. It is cleared by AShiftedClockDatesTokensAndAnswers,
    // which stops and restarts the hub itself.
    bool m_started = false;
};

// An error in the current shape: {"code":<status>,"error_code","msg"} plus x-sb-error-code.
void expectAuthError(const HttpReply& reply, int status, const std::string& code, const std::string& message)
{
    EXPECT_EQ(reply.status, status) << reply.body;
    EXPECT_EQ(reply.header("x-sb-error-code"), code);
    // value() with a default means a missing field yields 0 or "". The comparison below then fails
    // with the body printed, rather than passing by accident.
    auto body = reply.json();
    EXPECT_EQ(body.value("code", 0), status) << reply.body;
    EXPECT_EQ(body.value("error_code", ""), code) << reply.body;
    EXPECT_EQ(body.value("msg", ""), message) << reply.body;
}

// Splits on every dot and keeps empty pieces. For "x.y": the dot at 1 gives "x" and start becomes
// 2. The next find returns npos, so substr(2, npos - 2) takes the rest, "y", and the loop returns.
// A string with no dots gives one part.
std::vector<std::string> jwtParts(const std::string& token)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = token.find('.', start);
        parts.push_back(token.substr(start, dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

// Reads only the payload, the middle part, without checking the signature. The signature checks
// happen in the hub tests, such as the "signed by someone else" case. A token that does not have
// exactly three parts gives a null json value, so is_object() checks fail.
json jwtClaims(const std::string& token)
{
    auto parts = jwtParts(token);
    if (parts.size() != 3)
        return nullptr;
    std::string text = parts[1];
    // The payload uses the URL-safe base64 alphabet. Mapping '-' to '+' and '_' to '/' turns it
    // into the standard alphabet that g_base64_decode expects.
    for (char& c : text)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    // JWT parts carry no padding. Padding is added until the length is a multiple of four; for
    // example, a length of 22 gets two '=' characters to reach 24.
    while (text.size() % 4)
        text.push_back('=');
    gsize length = 0;
    // The decoded buffer is newly allocated. It is copied into a std::string and then released
    // with g_free.
    guchar* decoded = g_base64_decode(text.c_str(), &length);
    // allow_exceptions false makes bad JSON yield a discarded value instead of throwing, so
    // callers see a non-object.
    json claims = json::parse(std::string(reinterpret_cast<char*>(decoded), length), nullptr, false);
    g_free(decoded);
    return claims;
}

} // namespace

TEST_F(Devhub, SignsInWithTheMailedCode)
{
    startHub();
    const std::string email = "worker@veltan.test";
    auto sent = requestCode(email);
    EXPECT_EQ(sent.status, 200);
    // A successful code request answers with exactly an empty object, not a body with fields.
    EXPECT_EQ(sent.json(), json::object());
    auto code = m_hub.mailboxCode(email);
    ASSERT_TRUE(code);
    // A code is exactly six decimal digits.
    EXPECT_TRUE(std::regex_match(*code, std::regex("[0-9]{6}"))) << *code;
    // The mailer stand-in prints the same code on the terminal.
    EXPECT_TRUE(m_hub.waitForOutput("mail to " + email + ": " + *code));

    // Picks a code that cannot equal the mailed one: 111111 when the mailed code happens to be
    // 000000, and 000000 otherwise.
    std::string wrong = *code == "000000" ? "111111" : "000000";
    expectAuthError(verify(email, wrong), 403, "otp_expired", "Token has expired or is invalid");
    // The right code under another address is refused the same way, so a code is bound to the
    // address it was mailed to.
    expectAuthError(verify("nobody@veltan.test", *code), 403, "otp_expired", "Token has expired or is invalid");

    auto reply = verify(email, *code);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto session = reply.json();
    EXPECT_EQ(session["token_type"], "bearer");
    EXPECT_EQ(session["expires_in"], 3600);
    // The 60-second tolerance leaves room for the time between the request and this check.
    EXPECT_NEAR(session["expires_at"].get<double>(), std::time(nullptr) + 3600.0, 60.0);
    EXPECT_FALSE(session["refresh_token"].get<std::string>().empty());
    auto claims = jwtClaims(session["access_token"]);
    ASSERT_TRUE(claims.is_object());
    EXPECT_EQ(claims["email"], email);
    // The token's subject is the user id returned in the same session.
    EXPECT_EQ(claims["sub"], session["user"]["id"]);
    EXPECT_EQ(claims["aud"], "authenticated");
    EXPECT_EQ(claims["role"], "authenticated");
    // The token's exp claim and the session's expires_at are the same number.
    EXPECT_EQ(claims["exp"], session["expires_at"]);
    EXPECT_TRUE(claims["session_id"].is_string());
    const auto& user = session["user"];
    EXPECT_EQ(user["email"], email);
    EXPECT_EQ(user["aud"], "authenticated");
    EXPECT_EQ(user["phone"], "");
    EXPECT_EQ(user["app_metadata"]["provider"], "email");
    EXPECT_EQ(user["identities"].size(), 1u);
    EXPECT_EQ(user["is_anonymous"], false);
    // created_at must be an ISO timestamp with fractional seconds and a Z suffix, for example
    // 2000-01-01T00:00:00.123Z.
    EXPECT_TRUE(
        std::regex_match(user["created_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z)")))
        << user["created_at"];

    // A code works once.
    expectAuthError(verify(email, *code), 403, "otp_expired", "Token has expired or is invalid");

    // The fresh access token, sent as a bearer token, resolves to the same user at /auth/v1/user.
    auto current = backend("GET", "/auth/v1/user", std::nullopt, session["access_token"].get<std::string>());
    EXPECT_EQ(current.status, 200);
    EXPECT_EQ(current.json()["id"], user["id"]);
    // One sign-in makes exactly one active session on the hub.
    EXPECT_EQ(activeSessions(email), 1);
}

TEST_F(Devhub, InactiveAndRolelessAccountsGetCodesToo)
{
    startHub();
    // Inactive and roleless accounts are refused later by the client, not at code time. The
    // mixed-case address must succeed as well, with its code read from the mailbox under that same
    // spelling.
    for (const char* email : { "inactive@veltan.test", "norole@veltan.test", "SuperAdmin@Veltan.test" }) {
        SCOPED_TRACE(email);
        auto session = signIn(email);
        EXPECT_TRUE(session.contains("access_token"));
    }
}

TEST_F(Devhub, RefusesCodeRequestsAsTheRealBackendDoes)
{
    startHub();
    struct Case {
        const char* name;
        json body;
        int status;
        const char* code;
        const char* message;
    };
    // Each case gives a body, the expected status and the error code and message. An unknown or
    // malformed address with create_user false gets otp_disabled. A body without create_user gets
    // signup_disabled. A JSON array instead of an object gets 400 bad_json.
    const Case cases[] = {
        { "unknown e-mail", { { "email", "nobody@veltan.test" }, { "create_user", false } }, 422, "otp_disabled",
            "Signups not allowed for otp" },
        { "malformed e-mail", { { "email", "not an e-mail" }, { "create_user", false } }, 422, "otp_disabled",
            "Signups not allowed for otp" },
        { "sign-up asked for", { { "email", "nobody@veltan.test" } }, 422, "signup_disabled",
            "Signups not allowed for this instance" },
        { "body not an object", json::array(), 400, "bad_json", "Could not parse request body as JSON" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        expectAuthError(backend("POST", "/auth/v1/otp", test.body), test.status, test.code, test.message);
    }

    // With the API version header the body is {"code":"<error code>","message"} and the
    // version is echoed.
    auto versioned = requestCode("nobody@veltan.test", { { "X-Supabase-Api-Version", "2024-01-01" } });
    EXPECT_EQ(versioned.status, 422);
    // The versioned shape puts the error code string in "code" and uses "message" instead of
    // "msg". The x-sb-error-code header is still sent.
    EXPECT_EQ(versioned.json(), (json { { "code", "otp_disabled" }, { "message", "Signups not allowed for otp" } }));
    EXPECT_EQ(versioned.header("x-supabase-api-version"), "2024-01-01");
    EXPECT_EQ(versioned.header("x-sb-error-code"), "otp_disabled");
}

TEST_F(Devhub, ASecondCodeWithinTheIntervalIsRateLimited)
{
    startHub();
    ASSERT_EQ(requestCode("sales@veltan.test").status, 200);
    auto first = m_hub.mailboxCode("sales@veltan.test");
    // The second request for the same address comes straight after the first, inside the default
    // resend interval.
    auto again = requestCode("sales@veltan.test");
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.json().value("error_code", ""), "over_email_send_rate_limit");
    std::smatch match;
    std::string message = again.json().value("msg", "");
    ASSERT_TRUE(std::regex_match(
        message, match, std::regex(R"(For security purposes, you can only request this after (\d+) seconds\.)")))
        << message;
    // The bounds allow for the time already passed since the first request, without fixing the
    // exact wait.
    int seconds = std::stoi(match[1]);
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 60);
    // The refused request mailed nothing; the first code still works.
    EXPECT_EQ(m_hub.mailboxCode("sales@veltan.test"), first);
    EXPECT_EQ(verify("sales@veltan.test", first.value_or("")).status, 200);
    // Other addresses have their own interval.
    EXPECT_EQ(requestCode("office@veltan.test").status, 200);
}

TEST_F(Devhub, ANewCodeReplacesTheOldOne)
{
    // resendInterval 0 allows a second code to be requested at once, without a 429.
    startHub({ .resendInterval = 0 });
    ASSERT_EQ(requestCode("guest@veltan.test").status, 200);
    auto first = m_hub.mailboxCode("guest@veltan.test");
    ASSERT_EQ(requestCode("guest@veltan.test").status, 200);
    auto second = m_hub.mailboxCode("guest@veltan.test");
    ASSERT_TRUE(first && second);
    // Two random codes can coincide. The old code's refusal is checked only when they differ,
    // because an equal code would verify as the new one.
    if (*first != *second) {
        EXPECT_EQ(verify("guest@veltan.test", *first).status, 403);
    }
    EXPECT_EQ(verify("guest@veltan.test", *second).status, 200);
}

TEST_F(Devhub, RefreshRotatesAndReuseRevokesTheFamily)
{
    // resendInterval 0 lets signIn run twice for the same address in a row.
    startHub({ .resendInterval = 0 });
    const std::string email = "office@veltan.test";
    auto session = signIn(email);
    auto other = signIn(email); // a second session of the same user, e.g. another device
    std::string token0 = session["refresh_token"];

    auto first = refresh(token0);
    ASSERT_EQ(first.status, 200) << first.body;
    std::string token1 = first.json()["refresh_token"];
    EXPECT_NE(token1, token0);
    // Rotation keeps the session: the new access token carries the same session_id as the first.
    EXPECT_EQ(jwtClaims(first.json()["access_token"])["session_id"], jwtClaims(session["access_token"])["session_id"]);

    // The direct parent, presented again right away (a lost answer), gets the current token.
    auto retry = refresh(token0);
    ASSERT_EQ(retry.status, 200) << retry.body;
    // The retry returns token1, the token already issued, instead of minting another. This keeps
    // the family a single chain.
    EXPECT_EQ(retry.json()["refresh_token"], token1);

    // A normal rotation from token1. token2 and access2 are the newest credentials of the family.
    auto second = refresh(token1);
    ASSERT_EQ(second.status, 200);
    std::string token2 = second.json()["refresh_token"];
    std::string access2 = second.json()["access_token"];

    // token0 is now two rotations old: reuse means a leak, and the whole session ends.
    expectAuthError(refresh(token0), 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    // Reuse detection ends the session, so even token2, the newest token, is refused.
    expectAuthError(refresh(token2), 400, "session_not_found", "Invalid Refresh Token: No Valid Session Found");
    // The session's access token is refused at /user with 403, though it has not expired.
    expectAuthError(backend("GET", "/auth/v1/user", std::nullopt, access2), 403, "session_not_found",
        "Session from session_id claim in JWT does not exist");
    // A value never issued gets its own code, refresh_token_not_found, distinct from a reused
    // token.
    expectAuthError(refresh("unknown-token-value"), 400, "refresh_token_not_found",
        "Invalid Refresh Token: Refresh Token Not Found");

    // The user's other session is another family and lives on.
    EXPECT_EQ(activeSessions(email), 1);
    EXPECT_EQ(refresh(other["refresh_token"]).status, 200);
}

TEST_F(Devhub, StrictReuseDetectionForgivesNoReplacedToken)
{
    // reuseInterval 0 removes the grace period that let the direct parent be presented again in
    // the previous test.
    startHub({ .resendInterval = 0, .reuseInterval = 0 });
    const std::string email = "office@veltan.test";
    auto session = signIn(email);
    std::string token0 = session["refresh_token"];
    auto first = refresh(token0);
    ASSERT_EQ(first.status, 200) << first.body;

    // Even the direct parent, presented again at once, is a reuse: the session ends.
    expectAuthError(refresh(token0), 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    expectAuthError(refresh(first.json()["refresh_token"]), 400, "session_not_found",
        "Invalid Refresh Token: No Valid Session Found");
    EXPECT_EQ(activeSessions(email), 0);
    // Besides the active count, the sessions endpoint reports "reused", the number of reuse
    // detections for the address.
    EXPECT_EQ(m_hub.get("sessions?email=" + email).json().value("reused", -1), 1);

    // The interval can be changed while the hub runs, and a reset brings back the start value.
    ASSERT_EQ(m_hub.post("reuse-interval", { { "seconds", 10 } }).status, 204);
    auto next = signIn(email);
    std::string again = next["refresh_token"];
    ASSERT_EQ(refresh(again).status, 200);
    EXPECT_EQ(refresh(again).status, 200);
    // reset restores the interval the hub started with, 0 here. The second refresh of the same
    // token is then refused with 400.
    ASSERT_EQ(m_hub.post("reset", json::object()).status, 204);
    auto last = signIn(email);
    std::string token = last["refresh_token"];
    ASSERT_EQ(refresh(token).status, 200);
    EXPECT_EQ(refresh(token).status, 400);
}

TEST_F(Devhub, GlobalLogoutEndsEverySessionOfTheUser)
{
    // resendInterval 0 lets the same address sign in twice, making two sessions.
    startHub({ .resendInterval = 0 });
    auto laptop = signIn("admin@veltan.test");
    auto desktop = signIn("admin@veltan.test");
    auto someoneElse = signIn("sales@veltan.test");
    // Two sign-ins of the same user make two sessions; the other user's single session is counted
    // separately below.
    EXPECT_EQ(activeSessions("admin@veltan.test"), 2);

    // Without a bearer token the logout is refused with 401 before anything ends.
    expectAuthError(backend("POST", "/auth/v1/logout?scope=global"), 401, "no_authorization",
        "This endpoint requires a valid Bearer token");
    // The laptop's token with scope=global ends the desktop's session too. The reply is 204 with
    // an empty body.
    auto logout
        = backend("POST", "/auth/v1/logout?scope=global", std::nullopt, laptop["access_token"].get<std::string>());
    EXPECT_EQ(logout.status, 204);
    EXPECT_TRUE(logout.body.empty());

    EXPECT_EQ(activeSessions("admin@veltan.test"), 0);
    // The global scope covers only the token's own user; the other user's session stays active.
    EXPECT_EQ(activeSessions("sales@veltan.test"), 1);
    // Pointers avoid copying the two json sessions. Both refresh and /user must refuse each of
    // them.
    for (const auto* session : { &laptop, &desktop }) {
        expectAuthError(refresh((*session)["refresh_token"]), 400, "session_not_found",
            "Invalid Refresh Token: No Valid Session Found");
        expectAuthError(backend("GET", "/auth/v1/user", std::nullopt, (*session)["access_token"].get<std::string>()),
            403, "session_not_found", "Session from session_id claim in JWT does not exist");
    }
    // As with the real services, an access token stays valid for the data API until it expires.
    EXPECT_EQ(
        backend("GET", "/rest/v1/profiles?select=id&limit=1", std::nullopt, desktop["access_token"].get<std::string>())
            .status,
        200);
}

TEST_F(Devhub, ReadsProfilesLikePostgrest)
{
    startHub();
    // The superadmin's token is used because the anonymous key sees no profiles (see the end of
    // this test).
    std::string token = signIn("superadmin@veltan.test")["access_token"];
    // A name holding the characters a query must encode: "+" (a space when raw) and "&".
    ASSERT_EQ(m_hub.post("profile", { { "email", "guest@veltan.test" }, { "full_name", "R+D & Co" } }).status, 204);

    struct Case {
        const char* query;
        int status;
        json expected; // the body, or for errors its "code"
    };
    // For status 200, expected is the whole body; otherwise it is only the "code" field. %40
    // stands for "@", %2B for "+", %20 for a space and %26 for "&". So the second case matches the
    // stored "R+D & Co", while a raw "+" decodes to "R D" and matches nothing. The error cases
    // cover: an unknown column in select or in a filter, an id that is not of the column's type, a
    // filter without an operator and a non-numeric limit.
    const Case cases[] = {
        { "select=full_name,role&email=eq.admin%40veltan.test", 200,
            json::parse(R"([{"full_name":"Adam Šťastný","role":"admin"}])") },
        { "select=email&full_name=eq.R%2BD%20%26%20Co", 200, json::parse(R"([{"email":"guest@veltan.test"}])") },
        { "select=email&full_name=eq.R+D", 200, json::array() }, // "+" decodes to a space
        { "select=email&full_name=eq.Olga%20Kancel%C3%A1%C5%99ov%C3%A1", 200,
            json::parse(R"([{"email":"office@veltan.test"}])") },
        { "select=email&is_active=eq.false", 200, json::parse(R"([{"email":"inactive@veltan.test"}])") },
        { "select=email,role&role=is.null", 200, json::parse(R"([{"email":"norole@veltan.test","role":null}])") },
        { "select=is_active,disabled_sections,color&email=eq.superadmin@veltan.test", 200,
            json::parse(R"([{"is_active":true,"disabled_sections":null,"color":"#3B82F6"}])") },
        { "select=email&email=eq.nobody%40veltan.test", 200, json::array() },
        { "select=full_name,banana", 400, "42703" },
        { "select=email&banana=eq.1", 400, "42703" },
        { "select=email&id=eq.abc", 400, "22P02" },
        { "select=email&email=admin", 400, "PGRST100" },
        { "select=email&limit=x", 400, "PGRST100" },
        // Syntax the client does not send is refused rather than ignored.
        { "select=email&email=neq.admin%40veltan.test", 400, "PGRST100" },
        { "select=email&order=email.desc", 400, "PGRST100" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.query);
        auto reply = backend("GET", std::string("/rest/v1/profiles?") + test.query, std::nullopt, token);
        EXPECT_EQ(reply.status, test.status) << reply.body;
        // Successful reads compare the whole body, so extra or reordered fields fail too.
        if (test.status == 200) {
            EXPECT_EQ(reply.json(), test.expected);
        } else {
            EXPECT_EQ(reply.json().value("code", ""), test.expected) << reply.body;
        }
    }

    auto unknown = backend("GET", "/rest/v1/profiles?select=full_name,banana", std::nullopt, token);
    // An error body has exactly four keys: code, details, hint and a message naming the table and
    // the column.
    EXPECT_EQ(unknown.json(), json::parse(R"({"code":"42703","details":null,"hint":null,
        "message":"column profiles.banana does not exist"})"));

    // Columns come back in the order selected; limit and Content-Range as PostgREST has them.
    auto limited = backend("GET", "/rest/v1/profiles?select=role,email&limit=2", std::nullopt, token);
    EXPECT_EQ(limited.json().size(), 2u);
    // rfind with position 0 is a starts-with test. The first object must begin with "role", the
    // first column selected, not "email".
    EXPECT_EQ(limited.body.rfind(R"([{"role":)", 0), 0u) << limited.body;
    EXPECT_EQ(limited.header("content-range"), "0-1/*");
    // Without a limit, all eight seeded profiles come back.
    EXPECT_EQ(backend("GET", "/rest/v1/profiles?select=id", std::nullopt, token).json().size(), 8u);

    // The anonymous key sees no profiles; an unknown table is PGRST205.
    EXPECT_EQ(backend("GET", "/rest/v1/profiles?select=id", std::nullopt, m_hub.anonKey()).json(), json::array());
    EXPECT_EQ(backend("GET", "/rest/v1/profilez?select=id", std::nullopt, token).json().value("code", ""), "PGRST205");
}

TEST_F(Devhub, ControlEndpointsChangeSettingsProfilesAndRows)
{
    startHub();
    std::string token = signIn("admin@veltan.test")["access_token"];
    // sections reads the app_settings row with key "sections". profile reads the worker's editable
    // fields through the data API.
    auto sections = [&] {
        return backend("GET", "/rest/v1/app_settings?select=value&key=eq.sections", std::nullopt, token).json();
    };
    auto profile = [&] {
        return backend("GET",
            "/rest/v1/profiles?select=full_name,role,is_active,disabled_sections&email=eq.worker%40veltan.test",
            std::nullopt, token)
            .json();
    };
    EXPECT_EQ(sections(), json::parse(R"([{"value":{"disabled":[]}}])"));

    // The settings endpoint replaces the disabled list.
    EXPECT_EQ(m_hub.post("settings", { { "disabled", { "finance" } } }).status, 204);
    EXPECT_EQ(sections(), json::parse(R"([{"value":{"disabled":["finance"]}}])"));

    // One profile call can change several fields at once. Fields it does not name, such as
    // full_name, keep their values.
    EXPECT_EQ(m_hub
                  .post("profile",
                      { { "email", "worker@veltan.test" }, { "role", "sales" }, { "is_active", false },
                          { "disabled_sections", { "crm" } } })
                  .status,
        204);
    EXPECT_EQ(profile(), json::parse(R"([{"full_name":"Václav Montér","role":"sales","is_active":false,
        "disabled_sections":["crm"]}])"));
    // A null role clears the role instead of being ignored.
    EXPECT_EQ(m_hub.post("profile", { { "email", "worker@veltan.test" }, { "role", nullptr } }).status, 204);
    EXPECT_EQ(profile()[0]["role"], nullptr);
    // A field of the wrong type is refused with 400. An address with no profile is refused too, so
    // no profile is created.
    EXPECT_EQ(m_hub.post("profile", { { "email", "worker@veltan.test" }, { "is_active", "yes" } }).status, 400);
    EXPECT_EQ(m_hub.post("profile", { { "email", "nobody@veltan.test" }, { "role", "admin" } }).status, 400);

    // Rows that do not decode: a required field comes back null, for the given number of reads.
    EXPECT_EQ(
        m_hub.post("fault", { { "path", "/rest/v1/profiles" }, { "undecodable", true }, { "times", 1 } }).status, 204);
    EXPECT_EQ(profile()[0]["full_name"], nullptr);
    EXPECT_EQ(profile()[0]["full_name"], "Václav Montér");

    // reset brings back the seeded settings and profile. That includes role "worker", active
    // status and disabled_sections null, undoing every change above.
    EXPECT_EQ(m_hub.post("reset", json::object()).status, 204);
    EXPECT_EQ(sections(), json::parse(R"([{"value":{"disabled":[]}}])"));
    EXPECT_EQ(profile(), json::parse(R"([{"full_name":"Václav Montér","role":"worker","is_active":true,
        "disabled_sections":null}])"));

    // A fault path must begin with "/", so "no-slash" is refused with 400.
    EXPECT_EQ(m_hub.post("fault", { { "path", "no-slash" } }).status, 400);
    EXPECT_EQ(m_hub.get("/__control/nothing").status, 404);
    // An address that was never mailed has no mailbox entry and gives 404, not an empty answer.
    EXPECT_EQ(m_hub.get("mailbox?email=nobody%40veltan.test").status, 404);
}

TEST_F(Devhub, RequiresTheApiKey)
{
    startHub();
    for (const char* path : { "/auth/v1/otp", "/rest/v1/profiles?select=id" }) {
        SCOPED_TRACE(path);
        // Only the code endpoint is called with POST and a body; the profiles read is a GET
        // without one.
        bool post = std::string(path) == "/auth/v1/otp";
        // No apikey header at all gives 401 "No API key found in request". A wrong key gives 401
        // "Invalid API key".
        auto missing = testsupport::fetch({ post ? "POST" : "GET", m_hub.urls().backend + path, {},
            post ? std::optional<std::string>(R"({"email":"admin@veltan.test"})") : std::nullopt });
        EXPECT_EQ(missing.status, 401);
        EXPECT_EQ(missing.json().value("message", ""), "No API key found in request");
        auto wrong = testsupport::fetch({ post ? "POST" : "GET", m_hub.urls().backend + path, { { "apikey", "wrong" } },
            post ? std::optional<std::string>(R"({"email":"admin@veltan.test"})") : std::nullopt });
        EXPECT_EQ(wrong.status, 401);
        EXPECT_EQ(wrong.json().value("message", ""), "Invalid API key");
    }
    // Browsers ask before sending the key across origins; that question needs no key.
    auto preflight = testsupport::fetch({ "OPTIONS", m_hub.urls().backend + "/auth/v1/otp",
        { { "Origin", m_hub.urls().hub }, { "Access-Control-Request-Method", "POST" },
            { "Access-Control-Request-Headers", "apikey, content-type" } } });
    // The preflight is answered 204 with any origin allowed and apikey among the allowed headers.
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.header("access-control-allow-origin"), "*");
    EXPECT_NE(preflight.header("access-control-allow-headers").find("apikey"), std::string::npos);
    // Nothing was mailed.
    EXPECT_FALSE(m_hub.mailboxCode("admin@veltan.test"));
}

TEST_F(Devhub, ExpiredAccessTokensAreRefused)
{
    startHub();
    // A lifetime of 0 makes every newly issued access token expire at once; expires_in reports 0.
    ASSERT_EQ(m_hub.post("token-lifetime", { { "seconds", 0 } }).status, 204);
    auto session = signIn("admin@veltan.test");
    std::string expired = session["access_token"];
    EXPECT_EQ(session["expires_in"], 0);

    auto rows = backend("GET", "/rest/v1/profiles?select=id", std::nullopt, expired);
    EXPECT_EQ(rows.status, 401);
    EXPECT_EQ(rows.json(), json::parse(R"({"code":"PGRST303","details":null,"hint":null,"message":"JWT expired"})"));
    // The 401 also carries a WWW-Authenticate header naming invalid_token.
    EXPECT_NE(rows.header("www-authenticate").find("invalid_token"), std::string::npos);

    // The refresh token still works and, after a reset, brings a token of the normal lifetime.
    ASSERT_EQ(m_hub.post("reset", json::object()).status, 204);
    auto renewed = refresh(session["refresh_token"]);
    ASSERT_EQ(renewed.status, 200);
    // After the reset, the refreshed token has the normal 3600-second lifetime and is accepted by
    // the data API.
    EXPECT_EQ(renewed.json()["expires_in"], 3600);
    EXPECT_EQ(backend("GET", "/rest/v1/profiles?select=id&limit=1", std::nullopt,
                  renewed.json()["access_token"].get<std::string>())
                  .status,
        200);

    // Tokens that are not a signed-in user's: the data API and /user each refuse them in
    // their own way.
    auto parts = jwtParts(renewed.json()["access_token"]);
    struct Case {
        const char* name;
        std::string token;
        int restStatus;
        const char* restCode;
        int userStatus;
        const char* userMessage;
    };
    // The data API refuses bad tokens with 401 and a PGRST code, but accepts the anonymous key.
    // /auth/v1/user refuses all four with 403 bad_jwt; for the anonymous key the reason is that it
    // has no sub claim.
    const Case cases[] = {
        { "expired", expired, 401, "PGRST303", 403,
            "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired" },
        { "signed by someone else", parts[0] + "." + parts[1] + ".AAAA", 401, "PGRST301", 403,
            "invalid JWT: unable to parse or verify signature, token signature is invalid: signature is invalid" },
        { "not a token", "garbage", 401, "PGRST301", 403,
            "invalid JWT: unable to parse or verify signature, token is malformed" },
        { "the anonymous key", m_hub.anonKey(), 200, "", 403, "invalid claim: missing sub claim" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto rest = backend("GET", "/rest/v1/app_settings?select=key", std::nullopt, test.token);
        EXPECT_EQ(rest.status, test.restStatus) << rest.body;
        // The error code is checked only when the data API refused the token.
        if (test.restStatus != 200) {
            EXPECT_EQ(rest.json().value("code", ""), test.restCode);
        }
        expectAuthError(
            backend("GET", "/auth/v1/user", std::nullopt, test.token), test.userStatus, "bad_jwt", test.userMessage);
    }
}

TEST_F(Devhub, AHubThatCannotStartIsReported)
{
    testsupport::DevhubProcess noPages;
    // A pages directory that does not exist makes the start fail, and no process is left running.
    auto missing = noPages.start({ .pagesDir = "/nonexistent/devhub-pages" });
    EXPECT_FALSE(missing);
    EXPECT_EQ(noPages.stop(), std::nullopt); // already gone

    startHub();
    std::string backendUrl = m_hub.urls().backend;
    int port = std::stoi(backendUrl.substr(backendUrl.rfind(':') + 1));
    testsupport::DevhubProcess second;
    // A second hub asked to use the port the first one holds fails to start.
    EXPECT_FALSE(second.start({ .backendPort = port }));
    // The first one is unaffected.
    EXPECT_EQ(m_hub.get("requests").status, 200);
}

TEST_F(Devhub, FaultsOnDemand)
{
    startHub();
    // The fault replaces the status, error code and message of the next code request only, giving
    // the current error shape.
    ASSERT_EQ(m_hub
                  .post("fault",
                      { { "path", "/auth/v1/otp" }, { "status", 429 }, { "error_code", "over_request_rate_limit" },
                          { "message", "Request rate limit reached" }, { "times", 1 } })
                  .status,
        204);
    expectAuthError(requestCode("admin@veltan.test"), 429, "over_request_rate_limit", "Request rate limit reached");
    // The second request succeeds. This shows the faulted request did not start the resend
    // interval for that address.
    EXPECT_EQ(requestCode("admin@veltan.test").status, 200);

    ASSERT_EQ(
        m_hub.post("fault", { { "path", "/rest/v1/*" }, { "status", 502 }, { "body", "<html>Bad gateway</html>" } })
            .status,
        204);
    // Two requests in a row both fail, showing the fault is not used up by the first.
    for (int i = 0; i < 2; ++i) {
        auto gateway = backend("GET", "/rest/v1/app_settings?select=value");
        EXPECT_EQ(gateway.status, 502);
        EXPECT_EQ(gateway.body, "<html>Bad gateway</html>");
    }
    // reset removes the fault, so the same read succeeds again.
    ASSERT_EQ(m_hub.post("reset", json::object()).status, 204);
    EXPECT_EQ(backend("GET", "/rest/v1/app_settings?select=value").status, 200);

    // A slow answer still arrives whole.
    ASSERT_EQ(
        m_hub.post("fault", { { "path", "/rest/v1/app_settings" }, { "delay_ms", 200 }, { "times", 1 } }).status, 204);
    auto slow = backend("GET", "/rest/v1/app_settings?select=value");
    EXPECT_EQ(slow.status, 200);
    EXPECT_EQ(slow.json(), json::parse(R"([{"value":{"disabled":[]}}])"));

    // A client that gives up on a slow answer leaves nothing behind. The second delayed
    // request's timer fires after the first one's, so when it is answered the abandoned one
    // has been dealt with.
    ASSERT_EQ(
        m_hub.post("fault", { { "path", "/rest/v1/app_settings" }, { "delay_ms", 300 }, { "times", 1 } }).status, 204);
    // The small wait limit passed to fetch makes the client give up before the 300 ms delay ends.
    // The error text is therefore non-empty.
    auto abandoned = testsupport::fetch(
        { "GET", m_hub.urls().backend + "/rest/v1/app_settings", { { "apikey", m_hub.anonKey() } } }, 50);
    EXPECT_FALSE(abandoned.error.empty());
    ASSERT_EQ(
        m_hub.post("fault", { { "path", "/rest/v1/app_settings" }, { "delay_ms", 400 }, { "times", 1 } }).status, 204);
    // The hub still answers normally after the abandoned request was dealt with.
    EXPECT_EQ(backend("GET", "/rest/v1/app_settings?select=key").status, 200);
}

// A pages directory of a test's own, removed with the files the test put there.
class PagesDir {
public:
    // g_dir_make_tmp creates a new, uniquely named directory in the system temporary directory.
    // GUnique frees the returned path once it has been copied into m_path.
    PagesDir()
        : m_path(base::GUnique<gchar>(g_dir_make_tmp("devhub-pages-XXXXXX", nullptr)).get())
    {
    }
    // Only the files recorded by write are removed before the directory. rmdir does not remove a
    // directory that still holds other files.
    ~PagesDir()
    {
        for (const auto& name : m_files)
            g_remove((m_path + "/" + name).c_str());
        g_rmdir(m_path.c_str());
    }
    // The name is recorded before writing, so a file that was only partly written is still
    // removed. A length of -1 writes contents up to its terminating NUL.
    bool write(const std::string& name, const std::string& contents)
    {
        m_files.push_back(name);
        return g_file_set_contents((m_path + "/" + name).c_str(), contents.c_str(), -1, nullptr);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    // The names passed to write, in order; a name written twice is listed twice.
    std::vector<std::string> m_files;
};

TEST_F(Devhub, ServesTheHubPages)
{
    PagesDir pages;
    const std::string index = "<!DOCTYPE html><title>hub</title>";
    ASSERT_TRUE(pages.write("index.html", index));
    ASSERT_TRUE(pages.write("app.js", "console.log(1);"));
    // The hub serves the pages from this directory instead of its default one.
    startHub({ .pagesDir = pages.path() });

    struct Case {
        const char* path;
        const char* contentType;
        const char* body;
    };
    // Paths that name no file, with or without a query, get index.html, so client routes load the
    // page. app.js is served with a JavaScript type. An encoded path climbing out of the
    // directory, and a missing .js file, get index.html rather than another file.
    const Case cases[] = {
        { "/", "text/html; charset=utf-8", index.c_str() },
        { "/ukoly/projekty/42", "text/html; charset=utf-8", index.c_str() },
        { "/napoveda?x=1", "text/html; charset=utf-8", index.c_str() },
        { "/app.js", "text/javascript; charset=utf-8", "console.log(1);" },
        { "/%2e%2e/%2e%2e/etc/hostname", "text/html; charset=utf-8", index.c_str() },
        { "/missing.js", "text/html; charset=utf-8", index.c_str() },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        auto reply = hub(test.path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("content-type"), test.contentType);
        EXPECT_EQ(reply.body, test.body);
    }

    // /files/ paths are answered by the hub even though the pages directory holds no such file.
    // The Content-Disposition header carries both a plain quoted name and a percent-encoded UTF-8
    // filename*.
    auto pdf = hub("/files/priloha.pdf");
    EXPECT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.header("content-type"), "application/pdf");
    EXPECT_EQ(pdf.header("content-disposition"),
        "attachment; filename=\"Nabídka 1.pdf\"; filename*=UTF-8''Nab%C3%ADdka%201.pdf");
    // The body starts with the PDF signature "%PDF-".
    EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u);

    auto unknown = hub("/files/data.veltan");
    EXPECT_EQ(unknown.status, 200);
    // An unknown extension gets the hub's own placeholder type instead of a generic one.
    EXPECT_EQ(unknown.header("content-type"), "application/x-veltan-unknown");

    auto broken = hub("/files/broken");
    // /files/broken announces 100000 bytes and then stops sending, so the client reports an error.
    EXPECT_EQ(broken.header("content-length"), "100000");
    EXPECT_FALSE(broken.error.empty()) << "the download should break off";

    // A body cut short announces its whole length, breaks off halfway, and only once.
    ASSERT_EQ(
        m_hub.post("fault", { { "path", "/files/priloha.pdf" }, { "cut_body", true }, { "times", 1 } }).status, 204);
    auto cut = hub("/files/priloha.pdf");
    // The cut answer announces the full size of the PDF fetched earlier. With times 1, only that
    // one fetch is cut and the next one arrives whole.
    EXPECT_EQ(cut.header("content-length"), std::to_string(pdf.body.size()));
    EXPECT_FALSE(cut.error.empty()) << "the body should break off";
    EXPECT_EQ(hub("/files/priloha.pdf").body, pdf.body);

    auto config = hub("/config.js");
    const std::string prefix = "window.DEVHUB = ";
    ASSERT_EQ(config.body.rfind(prefix, 0), 0u) << config.body;
    // The JSON is the text between the prefix and the last ';'. Unparsable text gives a discarded
    // value, so the checks below fail.
    auto settings
        = json::parse(config.body.substr(prefix.size(), config.body.rfind(';') - prefix.size()), nullptr, false);
    EXPECT_EQ(settings["supabaseUrl"], m_hub.urls().backend);
    EXPECT_EQ(settings["anonKey"], m_hub.anonKey());
    std::string port = m_hub.urls().hub.substr(m_hub.urls().hub.rfind(':'));
    EXPECT_EQ(settings["foreign"], "http://127.0.0.1" + port);
    // The "foreign" name reaches the same pages.
    EXPECT_EQ(hub("/ukoly", settings["foreign"]).body, index);

    // A report posted to the pages host is stored as sent and returned by the reports control
    // endpoint.
    auto report = testsupport::fetch({ "POST", m_hub.urls().hub + "/__report", {}, R"({"projects":2,"unread":1})" });
    EXPECT_EQ(report.status, 204);
    EXPECT_EQ(m_hub.get("reports").json(), json::parse(R"([{"projects":2,"unread":1}])"));

    // The request log names hosts and paths, and keeps secrets out of queries.
    backend("GET", "/rest/v1/app_settings?select=value&apikey=" + m_hub.anonKey());
    auto log = m_hub.get("requests");
    auto entries = log.json();
    ASSERT_TRUE(entries.is_array());
    // The earlier client-route request is logged with host "hub" and an empty query.
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                  json { { "host", "hub" }, { "method", "GET" }, { "path", "/ukoly/projekty/42" }, { "query", "" } }),
        entries.end());
    // The newest entry is the backend read; the control request that reads the log does not come
    // after it. Its key is replaced by [redacted].
    EXPECT_EQ(entries.back(),
        (json { { "host", "backend" }, { "method", "GET" }, { "path", "/rest/v1/app_settings" },
            { "query", "select=value&apikey=[redacted]" } }));
    // The key must not appear anywhere in the raw log text, not only in the last entry.
    EXPECT_EQ(log.body.find(m_hub.anonKey()), std::string::npos);
}

namespace {
// An HTTP Date header's time in Unix seconds; 0 when it is not one.
double httpDate(const std::string& text)
{
    // libsoup returns a new GDateTime, or null for text that is not an HTTP date. The 0 returned
    // then lies far outside every tolerance checked below.
    GDateTime* parsed = soup_date_time_new_from_http_string(text.c_str());
    if (!parsed)
        return 0;
    const auto seconds = static_cast<double>(g_date_time_to_unix(parsed));
    g_date_time_unref(parsed);
    return seconds;
}
} // namespace

// The backend's clock set apart from the machine's moves everything it dates: the token's claims,
// the session's expiry and the answers' Date header; the tokens stay usable at the backend.
TEST_F(Devhub, AShiftedClockDatesTokensAndAnswers)
{
    // One offset before the machine's clock and one after. Each iteration starts and stops its own
    // hub.
    for (const int offset : { -7200, 3600 }) {
        SCOPED_TRACE(offset);
        startHub({ .resendInterval = 0, .clockOffset = offset });
        // g_get_real_time gives microseconds; dividing by G_USEC_PER_SEC turns them into Unix
        // seconds.
        const double machineNow = static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
        auto session = signIn("worker@veltan.test");
        auto claims = jwtClaims(session["access_token"]);
        // The 30-second tolerance covers the hub's start-up and the sign-in round trips.
        EXPECT_NEAR(claims["iat"].get<double>(), machineNow + offset, 30);
        EXPECT_NEAR(session["expires_at"].get<double>(), machineNow + offset + 3600, 30);

        // Though dated away from the machine's clock, the token is accepted because the backend
        // checks it against its own shifted time.
        auto reply = backend(
            "GET", "/rest/v1/profiles?select=id&limit=1", std::nullopt, session["access_token"].get<std::string>());
        EXPECT_EQ(reply.status, 200);
        EXPECT_NEAR(httpDate(reply.header("date")), machineNow + offset, 30) << reply.header("date");

        // The control endpoint sets the clock; a reset brings back the one the hub started with.
        const auto dated = [&] {
            return httpDate(
                backend("GET", "/rest/v1/app_settings?select=key", std::nullopt, std::nullopt).header("date"));
        };
        // An offset of 0 puts the backend back on the machine's clock.
        ASSERT_EQ(m_hub.post("clock-offset", { { "seconds", 0 } }).status, 204);
        EXPECT_NEAR(dated(), machineNow, 30);
        // reset returns to the offset given at start, not to zero.
        ASSERT_EQ(m_hub.post("reset", json::object()).status, 204);
        EXPECT_NEAR(dated(), machineNow + offset, 30);
        // The hub is stopped inside the loop and m_started is cleared. This way the next startHub
        // begins a fresh process, and TearDown does not stop this one again.
        EXPECT_EQ(m_hub.stop(), std::optional<int>(0));
        m_started = false;
    }
}
