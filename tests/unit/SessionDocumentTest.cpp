/*
 * Checks the JSON text built from a backend session, and the rule for spotting a newer stored
 * session. Each table case starts from one sample session and changes one field. The parsed output
 * is compared with the expected document after the case's overrides are merged in. Cases whose
 * session cannot be written expect the literal text "null". The last test reads stored documents
 * from shared cases and checks the newer-session rule in both directions.
 */
#include "session/SessionDocument.hpp"
#include "session/SupabaseWire.hpp"
#include "support/core/NewerSessionCases.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using nlohmann::json;
using session::BackendSession;
using session::makeSessionDocument;

namespace {

BackendSession sampleSession()
{
    BackendSession session;
    session.accessToken = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjE3OTcxMTIxMjF9.c2ln";
    session.refreshToken = "v1rt-8dk2";
    session.expiresIn = 3600;
    session.expiresAt = 1797112121;
    session.userId = "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d";
    session.email = "olga@veltan.test";
    session.createdAt = 1704067200; // 2024-01-01T00:00:00Z
    return session;
}

// merge_patch merges nested objects, so an override naming only user.email keeps the user's other
// fields.
json expectedDocument(const json& overrides)
{
    json document = {
        { "access_token", "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjE3OTcxMTIxMjF9.c2ln" },
        { "refresh_token", "v1rt-8dk2" },
        { "token_type", "bearer" },
        { "expires_in", 3600 },
        { "expires_at", 1797112121 },
        { "user",
            {
                { "id", "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d" },
                { "email", "olga@veltan.test" },
                { "aud", "authenticated" },
                { "role", "authenticated" },
                { "app_metadata", json::object() },
                { "user_metadata", json::object() },
                { "created_at", "2024-01-01T00:00:00Z" },
            } },
    };
    document.merge_patch(overrides);
    return document;
}

struct DocumentCase {
    const char* name;
    void (*change)(BackendSession&);
    json overrides; // merged into the expected document; null means the text "null"
};

} // namespace

// expires_in and expires_at are truncated toward zero, so 3599.9 gives 3599 and -0.5 gives 0.
// created_at is floored to its second before formatting, so -0.25 becomes -1, one second before
// the epoch. A NaN or infinite number, an expiry too large for 64 bits, or a token that is not
// valid UTF-8 turns the whole document into "null".
TEST(SessionDocument, FollowsTheSessionAsTheTableSays)
{
    const DocumentCase cases[] = {
        { "complete session", [](BackendSession&) {}, json::object() },
        { "no e-mail gives an empty text", [](BackendSession& s) { s.email.reset(); },
            { { "user", { { "email", "" } } } } },
        { "lifetime and expiry lose their fraction",
            [](BackendSession& s) {
                s.expiresIn = 3599.9;
                s.expiresAt = 1797112121.99;
            },
            { { "expires_in", 3599 }, { "expires_at", 1797112121 } } },
        { "creation time loses its fraction", [](BackendSession& s) { s.createdAt = 1741944413.410452; },
            { { "user", { { "created_at", "2025-03-14T09:26:53Z" } } } } },
        { "leap day", [](BackendSession& s) { s.createdAt = 1709208000; },
            { { "user", { { "created_at", "2024-02-29T12:00:00Z" } } } } },
        { "a fraction before 1970 rounds down to its second", [](BackendSession& s) { s.createdAt = -0.25; },
            { { "user", { { "created_at", "1969-12-31T23:59:59Z" } } } } },
        { "uppercase id is lowercased", [](BackendSession& s) { s.userId = "0B6D8A52-3C1E-4F7A-9D2B-5E6F7A8B9C0D"; },
            json::object() },
        { "negative lifetime truncates toward zero", [](BackendSession& s) { s.expiresIn = -0.5; },
            { { "expires_in", 0 } } },
        { "text is escaped", [](BackendSession& s) { s.email = "o\"l\\ga@veltan.test"; },
            { { "user", { { "email", "o\"l\\ga@veltan.test" } } } } },
        { "lifetime not a number", [](BackendSession& s) { s.expiresIn = std::numeric_limits<double>::quiet_NaN(); },
            nullptr },
        { "expiry beyond 64 bits", [](BackendSession& s) { s.expiresAt = 1e30; }, nullptr },
        { "infinite creation time", [](BackendSession& s) { s.createdAt = std::numeric_limits<double>::infinity(); },
            nullptr },
        { "token that is not UTF-8", [](BackendSession& s) { s.accessToken = "\xff\xfe"; }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackendSession session = sampleSession();
        c.change(session);
        const std::string text = makeSessionDocument(session);
        if (c.overrides.is_null()) {
            EXPECT_EQ(text, "null");
            continue;
        }
        // Parsing with exceptions off yields a discarded value on bad text, and that value is not
        // an object, so the assertion reports the raw text instead of throwing.
        const json parsed = json::parse(text, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << text;
        EXPECT_EQ(parsed, expectedDocument(c.overrides));
        // These checks catch output such as 3599.0, which the json comparison above would treat as
        // equal to 3599.
        EXPECT_TRUE(parsed["expires_in"].is_number_integer());
        EXPECT_TRUE(parsed["expires_at"].is_number_integer());
        // Compact: no blank or line break outside the strings (none of the sample texts has one).
        EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << text;
    }
}

// Two builds from equal sessions must parse to equal JSON.
TEST(SessionDocument, SameSessionGivesEqualDocuments)
{
    const json first = json::parse(makeSessionDocument(sampleSession()));
    const json second = json::parse(makeSessionDocument(sampleSession()));
    EXPECT_EQ(first, second);
}

TEST(SessionDocument, ANewerSessionIsTheSameUsersThatExpiresLater)
{
    // The same table holds the page script's copy of the rule (WebBootstrap tests).
    namespace newer = testsupport::newer_session;
    // The held session is parsed at the cases' fixed time newer::kNow, and an absent stored
    // document is passed as an empty string.
    const auto held = session::parseSessionObject(json::parse(newer::kHeldDocument), newer::kNow);
    ASSERT_TRUE(held);
    for (const auto& c : newer::cases()) {
        SCOPED_TRACE(c.name);
        const auto found = session::newerSessionInDocument(c.stored.value_or(""), *held, newer::kNow);
        EXPECT_EQ(found.has_value(), c.newer);
        if (found) {
            EXPECT_EQ(found->accessToken, c.accessToken);
            EXPECT_EQ(found->refreshToken, c.refreshToken);
            // The rule itself, in both directions: the found session is newer, never the held one.
            EXPECT_TRUE(session::isNewerSession(*found, *held));
            EXPECT_FALSE(session::isNewerSession(*held, *found));
        }
    }
}
