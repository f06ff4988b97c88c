// The backend's wire formats: error answers, session and user objects, the tokens' expiry,
// table-read query strings, and the client's own serialisation of the session it keeps.
#pragma once

#include "session/BackendError.hpp"
#include "session/BackendSession.hpp"
#include "session/RowQuery.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace session {

// A session is refreshed before use when it expires within this many seconds (the margin the
// hub's own web client uses, so both sides agree on when a session counts as expired).
inline constexpr double kRefreshMarginSeconds = 90;

// Turns an error answer into a failure. Every body shape the service has used is read: the
// message is `msg`, `message`, `error_description` or `error` (the first present), the code
// `error_code`, a textual `code`, or `error` beside an `error_description`, else the
// `x-sb-error-code` header. A body that is not JSON leaves the reason phrase as the message.
BackendError parseErrorAnswer(
    int status, std::string_view body, std::string_view errorCodeHeader, std::string_view reasonPhrase);

// Reads the user fields of a session from a user object: a UUID `id`, `email` (absent, null
// or empty means none) and `created_at` (an internet date-time; unreadable gives 0).
bool readUserObject(const nlohmann::json& user, BackendSession& into);

// The longest lifetime a session is believed to have: the service issues access tokens for
// at most a week.
inline constexpr double kMaxSessionLifetimeSeconds = 7 * 24 * 3600;

// Reads a session object as the service issues it. `expires_in` is at most
// kMaxSessionLifetimeSeconds; `expires_at`, when absent, is `now` plus that lifetime. The
// expiry is at most the access token's own JWT `exp`, or `now` plus the longest lifetime
// for a token without one. None when the tokens, the lifetime or the user are missing or
// malformed.
std::optional<BackendSession> parseSessionObject(const nlohmann::json& object, double now);

// The client's own serialisation of the session it keeps in the secret storage.
std::string serializeStoredSession(const BackendSession& session);
// None when `bytes` is not a session this client stored. The expiry is at most the access
// token's own JWT `exp`.
std::optional<BackendSession> parseStoredSession(std::string_view bytes);

// The `exp` claim of a JWT in Unix seconds, read without checking the signature; none when
// the token is not a JWT with a numeric expiry.
std::optional<double> jwtExpiry(std::string_view token);
// The `iat` claim (when the token was issued) the same way.
std::optional<double> jwtIssuedAt(std::string_view token);
// The `sub` claim (whose token it is) the same way.
std::optional<std::string> jwtSubject(std::string_view token);

// Whether `session` has expired or expires within the refresh margin at `now`.
bool sessionNeedsRefresh(const BackendSession& session, double now);

// The query string of a table read: `select` with the columns without blanks, one
// `column=eq.value` per filter and `limit`, every name and value percent-encoded.
std::string rowQueryString(const RowQuery& query);

} // namespace session
