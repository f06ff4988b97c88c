/*
 * Checks the wire-level helpers of the session layer against fixed inputs. It covers how backend
 * error answers become BackendError descriptions, how issued and stored sessions are parsed and
 * bounded by their tokens' expiry, and when a refresh is due. It also covers how table queries are
 * percent-encoded and how internet dates and UUIDs are parsed and formatted. Each test is
 * table-driven where it can be, and SCOPED_TRACE names the failing case.
 */
#include "session/InternetDate.hpp"
#include "session/SupabaseWire.hpp"
#include "session/Uuid.hpp"
#include "support/core/SessionPrinters.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using session::BackendError;
using session::BackendSession;

// Each case pairs a status, a body and an error-code header with the one-line description
// expected. The message always follows "status code: " when a code is found, and "status: " when
// none is.
TEST(SessionWire, ReadsEveryErrorShape)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* header;
        const char* description;
    };
    // The numeric "code" in the default and legacy shapes is never taken as the error code; only
    // error_code, a string code, the OAuth "error" or the header supplies one. "error" alone with
    // no description becomes the message instead.
    const Case cases[] = {
        { "current shape for API version 2024-01-01", 429,
            R"({"code":"over_email_send_rate_limit","message":"For security purposes, you can only request this after 37 seconds."})",
            "over_email_send_rate_limit",
            "429 over_email_send_rate_limit: For security purposes, you can only request this after 37 seconds." },
        { "default shape with numeric code", 422,
            R"({"code":422,"error_code":"otp_disabled","msg":"Signups not allowed for otp"})", "otp_disabled",
            "422 otp_disabled: Signups not allowed for otp" },
        { "legacy shape without error code", 429,
            R"({"code":429,"msg":"For security purposes, you can only request this once every 60 seconds"})", "",
            "429: For security purposes, you can only request this once every 60 seconds" },
        { "OAuth shape", 400,
            R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Refresh Token Not Found"})", "",
            "400 invalid_grant: Invalid Refresh Token: Refresh Token Not Found" },
        { "table service error", 400,
            R"({"code":"42703","details":null,"hint":null,"message":"column profiles.x does not exist"})", "",
            "400 42703: column profiles.x does not exist" },
        { "gateway answer without a code", 401,
            R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})",
            "", "401: No API key found in request" },
        { "code only in the header", 403, R"({"msg":"Token has expired or is invalid"})", "otp_expired",
            "403 otp_expired: Token has expired or is invalid" },
        { "HTML body keeps the reason phrase", 502, "<html><body>Bad gateway</body></html>", "", "502: Bad Gateway" },
        { "empty body", 500, "", "", "500: Bad Gateway" },
        { "message in error alone", 400, R"({"error":"something broke"})", "", "400: something broke" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the reason phrase, used when the body yields no message, as in the
        // HTML and empty-body cases.
        const BackendError error = session::parseErrorAnswer(c.status, c.body, c.header, "Bad Gateway");
        EXPECT_EQ(error.kind, BackendError::Kind::Service);
        EXPECT_EQ(error.status, c.status);
        EXPECT_EQ(error.description(), c.description);
    }
    // With neither a body nor a reason phrase, the message falls back to "HTTP" plus the status.
    EXPECT_EQ(session::parseErrorAnswer(503, "", "", "").description(), "503: HTTP 503");
}

// Failures with no HTTP answer carry no status prefix. Only invalidResponse, which has a status,
// puts one before its code.
TEST(SessionWire, DescribesFailuresWithoutAnAnswer)
{
    EXPECT_EQ(BackendError::timeout().kind, BackendError::Kind::Network);
    EXPECT_EQ(BackendError::timeout().description(), "request_timeout: the backend did not answer in time");
    EXPECT_EQ(BackendError::network("the backend could not be reached").description(),
        "network_failure: the backend could not be reached");
    EXPECT_EQ(BackendError::authenticationRequired("no session").kind, BackendError::Kind::AuthenticationRequired);
    EXPECT_EQ(BackendError::invalidResponse(200, "not JSON").description(), "200 invalid_response: not JSON");
}

namespace {
// A complete session answer that every parse test below patches. expires_at equals issue time plus
// expires_in, so the two fields agree.
const char* kIssuedSession = R"({
  "access_token":"eyJ.a.b","token_type":"bearer","expires_in":3600,"expires_at":1797112121,
  "refresh_token":"rt-1","weak_password":null,
  "user":{"id":"0B6D8A52-3C1E-4F7A-9D2B-5E6F7A8B9C0D","aud":"authenticated","role":"authenticated",
          "email":"olga@veltan.test","phone":"","app_metadata":{"provider":"email"},"user_metadata":{},
          "identities":[],"created_at":"2025-03-14T09:26:53.410452Z","updated_at":"2025-03-14T09:26:53Z",
          "is_anonymous":false}})";
}

TEST(SessionWire, ReadsIssuedSessions)
{
    // 1797112121 - 3600 = 1797108521, the moment the answer was issued.
    const double issuedAt = 1797112121 - 3600;
    auto session = session::parseSessionObject(json::parse(kIssuedSession), issuedAt);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessToken, "eyJ.a.b");
    EXPECT_EQ(session->refreshToken, "rt-1");
    EXPECT_EQ(session->expiresIn, 3600);
    EXPECT_EQ(session->expiresAt, 1797112121);
    EXPECT_EQ(session->userId, "0B6D8A52-3C1E-4F7A-9D2B-5E6F7A8B9C0D");
    EXPECT_EQ(session->email, "olga@veltan.test");
    // The fractional seconds of created_at survive parsing, checked to a microsecond.
    EXPECT_NEAR(session->createdAt, 1741944413.410452, 1e-6);

    json withoutExpiry = json::parse(kIssuedSession);
    withoutExpiry.erase("expires_at");
    // With expires_at gone, expiry is derived from the issue time: 1000 + 3600 = 4600.
    EXPECT_EQ(session::parseSessionObject(withoutExpiry, 1000)->expiresAt, 4600);

    json withoutEmail = json::parse(kIssuedSession);
    withoutEmail["user"]["email"] = "";
    // An empty email is read as no email at all, not as an empty string.
    EXPECT_EQ(session::parseSessionObject(withoutEmail, 0)->email, std::nullopt);

    struct Broken {
        const char* name;
        json patch;
    };
    // JSON merge patch semantics apply: a null value deletes the key, and the nested user patch
    // replaces only id inside the existing user object.
    const Broken broken[] = {
        { "no access token", { { "access_token", nullptr } } },
        { "empty refresh token", { { "refresh_token", "" } } },
        { "lifetime as text", { { "expires_in", "3600" } } },
        { "no user", { { "user", nullptr } } },
        { "user id not a UUID", { { "user", { { "id", "42" } } } } },
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        json object = json::parse(kIssuedSession);
        object.merge_patch(b.patch);
        // Each single defect must reject the whole session rather than produce a partial one.
        EXPECT_FALSE(session::parseSessionObject(object, 0));
    }
    // A success answer that carries no session fields is not a session.
    EXPECT_FALSE(session::parseSessionObject(json::parse(R"({"msg":"Confirmation link accepted","code":"200"})"), 0));
}

// A lifetime or expiry read from the answer may never outlast the access token's own exp claim,
// or, without a readable JWT, the maximum session lifetime after issue.
TEST(SessionWire, ExpiryStaysWithinTheTokensOwnLifetime)
{
    // {"alg":"HS256","typ":"JWT"} . {"sub":"x","exp":1797112121}
    const std::string jwt = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ4IiwiZXhwIjoxNzk3MTEyMTIxfQ.sig";
    const double now = 1797112121 - 3600;
    // The constant used as the cap on both expires_in and the distance from now to expiresAt.
    const double week = session::kMaxSessionLifetimeSeconds;
    struct Row {
        const char* name;
        json patch;
        double expiresIn;
        double expiresAt;
    };
    // A huge expires_in is clamped to a week, then expiresAt is now + week capped at the JWT's exp
    // (3600 s away), giving the exp itself. Without a JWT it stays at now + week.
    const Row rows[] = {
        { "an honest answer", { { "access_token", jwt } }, 3600, 1797112121 },
        { "a huge lifetime ends with the token",
            { { "access_token", jwt }, { "expires_in", 1e308 }, { "expires_at", nullptr } }, week, 1797112121 },
        { "a huge expiry ends with the token", { { "access_token", jwt }, { "expires_at", 1e308 } }, 3600, 1797112121 },
        { "an earlier expiry stays", { { "access_token", jwt }, { "expires_at", now + 60 } }, 3600, now + 60 },
        { "without a JWT, a huge lifetime ends within a week", { { "expires_in", 1e308 }, { "expires_at", nullptr } },
            week, now + week },
        { "without a JWT, a huge expiry ends within a week", { { "expires_at", 1e308 } }, 3600, now + week },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json object = json::parse(kIssuedSession);
        object.merge_patch(row.patch);
        auto session = session::parseSessionObject(object, now);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->expiresIn, row.expiresIn);
        EXPECT_EQ(session->expiresAt, row.expiresAt);

        // A stored session is bounded by its token as well, whenever it was written.
        BackendSession stored = *session;
        // Forces an absurd stored expiry to show that reading back applies the token bound again,
        // not just at first parse.
        stored.expiresAt = 1e308;
        auto restored = session::parseStoredSession(session::serializeStoredSession(stored));
        ASSERT_TRUE(restored);
        // When the token has no readable exp, value_or(1e308) expects the stored value to come
        // back unchanged.
        EXPECT_EQ(restored->expiresAt, session::jwtExpiry(stored.accessToken).value_or(1e308));
    }
}

// Fractional seconds, a lowercase UUID and a non-ASCII email must all come back equal under
// BackendSession's operator==.
TEST(SessionWire, StoredSessionsRoundTrip)
{
    BackendSession original;
    original.accessToken = "a.b.c";
    original.refreshToken = "r";
    original.expiresIn = 3599.5;
    original.expiresAt = 1797112121.25;
    original.userId = "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d";
    original.createdAt = 1741944413.410452;
    // Runs once with an email and once without, so an absent email is not written as an empty one.
    for (auto email : { std::optional<std::string>("ž@veltan.test"), std::optional<std::string>() }) {
        original.email = email;
        auto restored = session::parseStoredSession(session::serializeStoredSession(original));
        ASSERT_TRUE(restored);
        EXPECT_EQ(*restored, original);
    }
    // Empty text, JSON null, an empty object, non-JSON and an object with only an access token are
    // all rejected.
    for (const char* junk : { "", "null", "{}", "not json", R"({"access_token":"a"})" })
        EXPECT_FALSE(session::parseStoredSession(junk)) << junk;
}

TEST(SessionWire, ReadsTheExpiryOfTokens)
{
    // {"alg":"HS256","typ":"JWT"} . {"sub":"x","exp":1797112121}
    EXPECT_EQ(session::jwtExpiry("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ4IiwiZXhwIjoxNzk3MTEyMTIxfQ.sig"),
        1797112121);
    // The same payload with padding.
    EXPECT_EQ(session::jwtExpiry("x.eyJzdWIiOiJ4IiwiZXhwIjoxNzk3MTEyMTIxfQ==.sig"), 1797112121);
    // Rejected: wrong segment counts, characters outside base64url, a payload that is not JSON,
    // and a JSON payload with no exp.
    for (const char* bad : { "", "opaque", "a.b", "a.b.c.d", "x.!!!.y", "x.bm90IGpzb24.y" /* "not json" */,
             "x.eyJzdWIiOiJ4In0.y" /* no exp */ })
        EXPECT_FALSE(session::jwtExpiry(bad)) << bad;
}

// The margin is 90 seconds and exclusive: at 9910 no refresh is due, at 9910.5 one is.
TEST(SessionWire, RefreshesWithinTheMargin)
{
    BackendSession session;
    session.expiresAt = 10000;
    EXPECT_FALSE(session::sessionNeedsRefresh(session, 10000 - 91));
    EXPECT_FALSE(session::sessionNeedsRefresh(session, 10000 - 90));
    EXPECT_TRUE(session::sessionNeedsRefresh(session, 10000 - 89.5));
    EXPECT_TRUE(session::sessionNeedsRefresh(session, 10001));
    // A NaN expiry compares false against everything, and the check still asks for a refresh.
    session.expiresAt = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(session::sessionNeedsRefresh(session, 0));
}

// The select list loses its space and tab, and its commas become %2C. Each filter becomes
// column=eq.value with the value fully percent-encoded. limit appears only when set, and the table
// name never appears in the string.
TEST(SessionWire, BuildsTableQueries)
{
    session::RowQuery query { "profiles", "id, full_name,\temail",
        { { "auth_user_id", "a+b c&d=e#f%" }, { "is_active", "true" } }, 1 };
    EXPECT_EQ(session::rowQueryString(query),
        "select=id%2Cfull_name%2Cemail&auth_user_id=eq.a%2Bb%20c%26d%3De%23f%25&is_active=eq.true&limit=1");
    session::RowQuery settings { "app_settings", "value", { { "key", "sections" } }, {} };
    EXPECT_EQ(session::rowQueryString(settings), "select=value&key=eq.sections");
    // Inside double quotes the space is kept and encoded as %20, along with the quotes themselves
    // as %22.
    session::RowQuery quoted { "t", R"(a, "b c")", {}, {} };
    EXPECT_EQ(session::rowQueryString(quoted), "select=a%2C%22b%20c%22");
    // Non-ASCII values are encoded byte by byte from their UTF-8 form.
    session::RowQuery unicode { "t", "a", { { "name", "Šťastný" } }, {} };
    EXPECT_EQ(session::rowQueryString(unicode), "select=a&name=eq.%C5%A0%C5%A5astn%C3%BD");
}

TEST(SessionWire, ReadsInternetDates)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Accepted variants include lowercase t and z, a space separator, offsets with or without a
    // colon or with hours only, and a missing offset read as UTC. For example 10:26:53+01:00 and
    // 08:56:53-0030 both land on 09:26:53 UTC, 1741944413.
    const Case cases[] = {
        { "2024-01-01T00:00:00Z", 1704067200 },
        { "2025-03-14T09:26:53.410452Z", 1741944413.410452 },
        { "2025-03-14t09:26:53z", 1741944413 },
        { "2025-03-14 10:26:53+01:00", 1741944413 },
        { "2025-03-14T08:56:53-0030", 1741944413 },
        { "2025-03-14T11:26:53+02", 1741944413 },
        { "2025-03-14T09:26:53", 1741944413 },
        { "2024-02-29T12:00:00Z", 1709208000 },
        { "2023-02-29T12:00:00Z", std::nullopt },
        { "2025-13-01T00:00:00Z", std::nullopt },
        { "2025-03-14T24:00:00Z", std::nullopt },
        { "2025-03-14T09:26:53.Z", std::nullopt },
        { "2025-03-14T09:26:53Zjunk", std::nullopt },
        { "2025-03-14", std::nullopt },
        { "", std::nullopt },
    };
    // Presence must match first; the value is then compared to a microsecond.
    for (const auto& c : cases) {
        auto seconds = session::parseInternetDate(c.text);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.text;
        if (seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-6) << c.text;
        }
    }
    // Formatting drops the fraction instead of rounding, so .999 stays on the same second.
    EXPECT_EQ(session::formatInternetDate(946684800.999), "2000-01-01T00:00:00Z");
    EXPECT_EQ(session::formatInternetDate(253402300799.5), "9999-12-31T23:59:59Z");
    // One second past the last second of year 9999 cannot be written in four digits and yields no
    // text.
    EXPECT_EQ(session::formatInternetDate(253402300800.0), std::nullopt);
}

TEST(SessionWire, CanonicalisesUuids)
{
    // Valid input comes back lowercased. Missing hyphens, braces, a non-hex digit or a wrong
    // separator are rejected.
    EXPECT_EQ(session::canonicalUuid("0B6D8A52-3C1E-4F7A-9D2B-5E6F7A8B9C0D"), "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d");
    for (const char* bad : { "", "0b6d8a523c1e4f7a9d2b5e6f7a8b9c0d", "{0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d}",
             "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0g", "0b6d8a52_3c1e-4f7a-9d2b-5e6f7a8b9c0d" })
        EXPECT_FALSE(session::canonicalUuid(bad)) << bad;
}
