// One table of cases for "a newer session of the same user": the client's rule
// (session::newerSessionInDocument) and the page script's copy of it must answer every row
// alike, so a unit test holds the one and a test in a real web view the other to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport::newer_session {

// Access tokens of the user below (signatures made up): the held one issued at 1899996400 and
// expiring at 1900000000, one issued later that expires sooner (the backend's lifetime was
// shortened meanwhile), one issued earlier that expires later.
inline const std::string kHeldToken = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
                                      "eyJzdWIiOiIwYjllNWYwZS00YTlkLTRhMWItOWY0My0xZjJhM2I0YzVkNmUiLCJpYXQiOjE4OTk5OTY0"
                                      "MDAsImV4cCI6MTkwMDAwMDAwMH0.c2ln";
inline const std::string kLaterShorterToken = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
                                              "eyJzdWIiOiIwYjllNWYwZS00YTlkLTRhMWItOWY0My0xZjJhM2I0YzVkNmUiLCJpYXQiOjE4"
                                              "OTk5OTcwMDAsImV4cCI6MTg5OTk5OTAwMH0.c2ln";
inline const std::string kEarlierLongerToken = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
                                               "eyJzdWIiOiIwYjllNWYwZS00YTlkLTRhMWItOWY0My0xZjJhM2I0YzVkNmUiLCJpYXQiOjE"
                                               "4OTk5OTAwMDAsImV4cCI6MTkwMDAwMDUwMH0.c2ln";

// The client's document: user 0b9e…, expiring at 1900000000.
inline const std::string kHeldDocument = R"({"access_token":")" + kHeldToken
    + R"(","refresh_token":"rt","token_type":"bearer","expires_in":3600,)"
      R"("expires_at":1900000000,"user":{"id":"0b9e5f0e-4a9d-4a1b-9f43-1f2a3b4c5d6e",)"
      R"("email":"office@veltan.test","aud":"authenticated","role":"authenticated",)"
      R"("app_metadata":{},"user_metadata":{},"created_at":"2024-01-02T03:04:05Z"}})";

// The client's clock while the rows are judged: an hour before the held document expires.
inline constexpr double kNow = 1900000000 - 3600;

struct Case {
    const char* name;
    // What the pages' storage holds; none when it holds nothing.
    std::optional<std::string> stored;
    // Whether it is newer than kHeldDocument.
    bool newer;
    // The tokens it holds, when it is newer.
    const char* accessToken = "";
    const char* refreshToken = "";
};

inline std::string storedDocument(const std::string& id, const std::string& members)
{
    return R"({"token_type":"bearer","expires_in":3600,)" + members + R"(,"user":{"id":")" + id
        + R"(","email":"office@veltan.test","created_at":"2024-01-02T03:04:05Z"}})";
}

inline const std::string kSameUser = "0b9e5f0e-4a9d-4a1b-9f43-1f2a3b4c5d6e";

inline std::vector<Case> cases()
{
    return {
        { "nothing stored", std::nullopt, false },
        { "not JSON", std::string("page-own"), false },
        { "JSON null", std::string("null"), false },
        { "another user's, newer",
            storedDocument("7c9e6679-7425-40de-944b-e07fc1f90ae7",
                R"("access_token":"x","refresh_token":"y","expires_at":1900000500)"),
            false },
        { "same user, older",
            storedDocument(kSameUser, R"("access_token":"old","refresh_token":"r0","expires_at":1899999000)"), false },
        { "same user, same expiry",
            storedDocument(kSameUser, R"("access_token":"same","refresh_token":"r1","expires_at":1900000000)"), false },
        { "same user, newer",
            storedDocument(kSameUser, R"("access_token":"new","refresh_token":"r2","expires_at":1900000500)"), true,
            "new", "r2" },
        { "same user in capitals, newer",
            storedDocument("0B9E5F0E-4A9D-4A1B-9F43-1F2A3B4C5D6E",
                R"("access_token":"caps","refresh_token":"r3","expires_at":1900000500)"),
            true, "caps", "r3" },
        { "newer, without a refresh token",
            storedDocument(kSameUser, R"("access_token":"new","refresh_token":"","expires_at":1900000500)"), false },
        { "newer, the expiry as text",
            storedDocument(kSameUser, R"("access_token":"new","refresh_token":"r2","expires_at":"1900000500")"),
            false },
        { "newer, without an expiry",
            storedDocument(kSameUser, R"("access_token":"new","refresh_token":"r2","expires_in_at":1900000500)"),
            false },
        // Issue time first, then expiry.
        { "same user, issued later, expiring sooner",
            storedDocument(kSameUser,
                R"("access_token":")" + kLaterShorterToken + R"(","refresh_token":"r4","expires_at":1899999000)"),
            true, kLaterShorterToken.c_str(), "r4" },
        { "same user, issued earlier, expiring later",
            storedDocument(kSameUser,
                R"("access_token":")" + kEarlierLongerToken + R"(","refresh_token":"r5","expires_at":1900000500)"),
            false },
        { "newer, without a user",
            std::string(R"({"access_token":"new","refresh_token":"r2","expires_in":3600,"expires_at":1900000500})"),
            false },
    };
}

} // namespace testsupport::newer_session
