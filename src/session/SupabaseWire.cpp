/*
 * Reads and writes the service's wire formats: error answers, user and session objects, the
 * session as kept on disk, JWT claims, and the query string of a table read. Both session readers
 * share readSessionObject and then bound the result through clampExpiry. An answer is bounded by
 * the token's exp or else by now plus the longest lifetime; a stored session only by the token's
 * exp. The JWT helpers decode the payload without any signature check and supply clampExpiry's
 * ceiling. Member lookups give null or none for a missing key or a wrong type instead of throwing.
 */
#include "session/SupabaseWire.hpp"

#include "base/Base64Url.hpp"
#include "base/Url.hpp"
#include "session/InternetDate.hpp"
#include "session/Uuid.hpp"

#include <algorithm>
#include <cmath>

namespace session {
namespace {
    using nlohmann::json;

    // A pointer into the object, valid only while the object lives; null when the key is missing
    // or its value is not a string.
    const std::string* stringMember(const json& object, const char* key)
    {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string())
            return nullptr;
        return &it->get_ref<const std::string&>();
    }

    std::optional<double> numberMember(const json& object, const char* key)
    {
        auto it = object.find(key);
        if (it == object.end() || !it->is_number())
            return std::nullopt;
        const double value = it->get<double>();
        // Integers and floats both count; a NaN or infinite value reads as absent.
        if (!std::isfinite(value))
            return std::nullopt;
        return value;
    }

    // For example `id, "full name"` becomes `id,"full name"`; an unmatched quote keeps every blank
    // after it.
    std::string withoutBlanks(std::string_view columns)
    {
        // Blanks inside double quotes belong to a quoted name; all others are layout.
        std::string out;
        bool quoted = false;
        for (char c : columns) {
            if (c == '"')
                quoted = !quoted;
            if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
                continue;
            out += c;
        }
        return out;
    }
} // namespace

BackendError parseErrorAnswer(
    int status, std::string_view body, std::string_view errorCodeHeader, std::string_view reasonPhrase)
{
    BackendError error;
    error.kind = BackendError::Kind::Service;
    error.status = status;
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_object()) {
        // The first of these keys that holds a string becomes the message, in this order; later
        // ones are ignored.
        for (const char* key : { "msg", "message", "error_description", "error" }) {
            if (const std::string* text = stringMember(parsed, key)) {
                error.message = *text;
                break;
            }
        }
        // A text "error" counts as a code only beside error_description (the OAuth form); alone it
        // has served only as the message above.
        if (const std::string* code = stringMember(parsed, "error_code"))
            error.code = *code;
        else if (const std::string* textCode = stringMember(parsed, "code"))
            error.code = *textCode;
        else if (const std::string* oauth = stringMember(parsed, "error");
                 oauth && parsed.contains("error_description"))
            error.code = *oauth;
    }
    // The header fills in only when the body gave no code, and the reason phrase only when it gave
    // no message; with neither, status 503 reads "HTTP 503".
    if (error.code.empty())
        error.code = std::string(errorCodeHeader);
    if (error.message.empty())
        error.message = reasonPhrase.empty() ? "HTTP " + std::to_string(status) : std::string(reasonPhrase);
    return error;
}

bool readUserObject(const json& user, BackendSession& into)
{
    if (!user.is_object())
        return false;
    const std::string* id = stringMember(user, "id");
    // An id that is not a canonical UUID rejects the whole object.
    if (!id || !canonicalUuid(*id))
        return false;
    into.userId = *id;
    const std::string* email = stringMember(user, "email");
    // An empty e-mail text is kept as none, the same as a missing one.
    into.email = email && !email->empty() ? std::optional<std::string>(*email) : std::nullopt;
    // Reset first, so a missing or unreadable date leaves 0, not a value from an earlier read into
    // the same session.
    into.createdAt = 0;
    if (const std::string* created = stringMember(user, "created_at")) {
        if (auto seconds = parseInternetDate(*created))
            into.createdAt = *seconds;
    }
    return true;
}

namespace {
    // The latest expiry a session may claim: its access token's own `exp` when the token has
    // one, since the session is worth nothing once that token has expired; else
    // `withoutTokenExpiry`, when given.
    void clampExpiry(BackendSession& session, std::optional<double> withoutTokenExpiry)
    {
        // Only ever lowers the expiry: a ceiling later than expiresAt changes nothing.
        const auto ceiling = jwtExpiry(session.accessToken);
        if (ceiling)
            session.expiresAt = std::min(session.expiresAt, *ceiling);
        else if (withoutTokenExpiry)
            session.expiresAt = std::min(session.expiresAt, *withoutTokenExpiry);
    }

    std::optional<BackendSession> readSessionObject(const json& object, double now)
    {
        if (!object.is_object())
            return std::nullopt;
        const std::string* access = stringMember(object, "access_token");
        const std::string* refresh = stringMember(object, "refresh_token");
        const auto expiresIn = numberMember(object, "expires_in");
        // Both tokens must be non-empty strings and expires_in a finite number, or nothing is
        // read.
        if (!access || access->empty() || !refresh || refresh->empty() || !expiresIn)
            return std::nullopt;
        BackendSession session;
        session.accessToken = *access;
        session.refreshToken = *refresh;
        session.expiresIn = std::min(*expiresIn, kMaxSessionLifetimeSeconds);
        // Without expires_at the expiry is counted from now: now 1000 and expires_in 3600 give
        // 4600.
        session.expiresAt = numberMember(object, "expires_at").value_or(now + session.expiresIn);
        auto user = object.find("user");
        // A session without a readable user is not read at all.
        if (user == object.end() || !readUserObject(*user, session))
            return std::nullopt;
        return session;
    }
} // namespace

std::optional<BackendSession> parseSessionObject(const json& object, double now)
{
    auto session = readSessionObject(object, now);
    if (!session)
        return std::nullopt;
    // When the token has no exp, a far-off expires_at in the answer is cut to now plus the longest
    // lifetime.
    clampExpiry(*session, now + kMaxSessionLifetimeSeconds);
    return session;
}

std::string serializeStoredSession(const BackendSession& session)
{
    json user = { { "id", session.userId }, { "created_at", session.createdAt } };
    // A missing e-mail is written as null, which readUserObject reads back as none.
    user["email"] = session.email ? json(*session.email) : json(nullptr);
    const json stored = {
        { "access_token", session.accessToken },
        { "refresh_token", session.refreshToken },
        { "token_type", "bearer" },
        { "expires_in", session.expiresIn },
        { "expires_at", session.expiresAt },
        { "clock_offset", session.clockOffset },
        { "user", user },
    };
    // Tokens are ASCII and the e-mail came from a JSON text, so this never meets invalid UTF-8;
    // should it, the bytes are replaced rather than thrown about.
    return stored.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<BackendSession> parseStoredSession(std::string_view bytes)
{
    const json stored = json::parse(bytes, nullptr, false);
    if (!stored.is_object())
        return std::nullopt;
    // now is 0 here, but expires_at is required next, so the now-based fallback never stands for a
    // stored session.
    auto session = readSessionObject(stored, 0);
    if (!session || !stored.contains("expires_at"))
        return std::nullopt;
    // The reading time is not known here; the token's own expiry still bounds a stored one.
    clampExpiry(*session, std::nullopt);
    // The stored creation time is a number of our own, not the service's date text.
    const json& user = stored["user"];
    // A number here is not a string, so readUserObject has left createdAt at 0; this puts the
    // stored number back.
    if (auto created = numberMember(user, "created_at"))
        session->createdAt = *created;
    // A missing or non-numeric offset leaves the session's default.
    if (auto offset = numberMember(stored, "clock_offset"))
        session->clockOffset = *offset;
    return session;
}

namespace {
    // The claims of a JWT, read without checking the signature; discarded when there are none.
    json jwtClaims(std::string_view token)
    {
        // Exactly three dot-separated parts are required: "a.b.c" yields payload "b", while "a.b"
        // or "a.b.c.d" give discarded.
        const size_t first = token.find('.');
        if (first == std::string_view::npos)
            return json(json::value_t::discarded);
        const size_t second = token.find('.', first + 1);
        if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
            return json(json::value_t::discarded);
        auto payload = base::decodeBase64Url(token.substr(first + 1, second - first - 1));
        if (!payload)
            return json(json::value_t::discarded);
        // Bad JSON in the payload also comes back discarded.
        return json::parse(*payload, nullptr, false);
    }

    std::optional<double> jwtNumericClaim(std::string_view token, const char* claim)
    {
        const json claims = jwtClaims(token);
        // Anything but an object, discarded included, yields no claim.
        if (!claims.is_object())
            return std::nullopt;
        return numberMember(claims, claim);
    }
} // namespace

std::optional<double> jwtExpiry(std::string_view token) { return jwtNumericClaim(token, "exp"); }

std::optional<double> jwtIssuedAt(std::string_view token) { return jwtNumericClaim(token, "iat"); }

std::optional<std::string> jwtSubject(std::string_view token)
{
    const json claims = jwtClaims(token);
    if (!claims.is_object() || !claims.contains("sub") || !claims["sub"].is_string())
        return std::nullopt;
    return claims["sub"].get<std::string>();
}

bool sessionNeedsRefresh(const BackendSession& session, double now)
{
    // Written as a negation so that a NaN difference also asks for a refresh: a remainder of
    // exactly the margin does not, anything less does.
    return !(session.expiresAt - now >= kRefreshMarginSeconds);
}

std::string rowQueryString(const RowQuery& query)
{
    std::string text = "select=" + base::percentEncodeComponent(withoutBlanks(query.columns));
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict inside libstdc++ for
    // "&" + std::string&&, which prepends into the temporary.
    for (const auto& [column, value] : query.filters) {
        // Each filter is an equality test: column "key" with value "sections" gives
        // "&key=eq.sections".
        text += '&';
        text += base::percentEncodeComponent(column);
        text += "=eq.";
        text += base::percentEncodeComponent(value);
    }
    // Only a missing limit is left out; a present one, zero included, is sent.
    if (query.limit)
        text += "&limit=" + std::to_string(*query.limit);
    return text;
}

} // namespace session
