/*
 * Answers a Supabase-style auth API under /auth/v1 from a local database, using one-time email
 * codes, sessions, rotating refresh tokens and signed access tokens. handle picks a handler by
 * path and then method. Each handler reads the JSON body through readBody, checks it, and answers
 * once, through respondAuthError or respondJson. The handlers share the mails, users, sessions and
 * refresh_tokens tables, along with HubState settings such as the resend interval, the reuse
 * interval, the token lifetime, the anonymous key and the backend URL. A client first requests a
 * code, then verifies it to get a session and its first refresh token, and then refreshes; each
 * refresh revokes the token it was given and issues a child linked to it as parent.
 */
#include "AuthService.hpp"

#include "Random.hpp"
#include "SameBytes.hpp"
#include "TimeFormat.hpp"

#include <cstdio>
#include <glib.h>

namespace devhub {

namespace {
    // Stored times are in microseconds, so a code lives 600 seconds, which is 600,000,000 µs.
    constexpr std::int64_t kMicros = 1000000;
    constexpr std::int64_t kCodeLifetime = 600 * kMicros;
    // A refresh token replaced this recently may be presented once more (a client that lost
    // the answer to its refresh); it then gets the session's current token back.

    std::string normalisedEmail(std::string_view email)
    {
        // Only ASCII letters are lowercased, and other bytes pass through unchanged. Lookups use
        // this form, so a user row matches only if its email is stored in it.
        std::string lower(email);
        for (char& c : lower)
            c = g_ascii_tolower(c);
        return lower;
    }

    // Requires exactly one '@', neither first nor last, no byte at or below space, and at most 254
    // bytes. For example, "a@b" passes while "@b", "a@" and "a@@b" fail. The unsigned cast lets
    // UTF-8 bytes pass.
    bool looksLikeEmail(std::string_view email)
    {
        auto at = email.find('@');
        if (at == 0 || at == std::string_view::npos || at + 1 == email.size() || email.find('@', at + 1) != email.npos)
            return false;
        for (char c : email) {
            if (static_cast<unsigned char>(c) <= ' ')
                return false;
        }
        return email.size() <= 254;
    }

    // A missing or non-string field reads as empty text, and callers treat empty text as absent.
    std::string stringField(const nlohmann::json& body, const char* key)
    {
        auto found = body.find(key);
        return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
    }
}

// The error code header is always set. A version header of exactly 10 characters that sorts at or
// after "2024-01-01" gets the newer {code, message} shape and an echoed version. Anything else
// gets {code: status, error_code, msg}. For example, "2023-12-31" and "2024-5-1" both get the
// older shape.
void respondAuthError(Exchange& exchange, int status, std::string_view code, std::string_view message)
{
    exchange.setHeader("x-sb-error-code", code);
    auto version = exchange.header("X-Supabase-Api-Version");
    if (version && version->size() == 10 && *version >= "2024-01-01") {
        exchange.setHeader("X-Supabase-Api-Version", "2024-01-01");
        exchange.respondJson(status, { { "code", code }, { "message", message } });
    } else {
        exchange.respondJson(status, { { "code", status }, { "error_code", code }, { "msg", message } });
    }
}

AuthService::AuthService(Database& db, HubState& state, const Jwt& jwt)
    : m_db(db)
    , m_state(state)
    , m_jwt(jwt)
{
}

// Paths match exactly. A known path called with the wrong method gets 405, and an unknown path
// gets 404.
void AuthService::handle(Exchange& exchange)
{
    struct Route {
        const char* method;
        const char* path;
        void (AuthService::*answer)(Exchange&);
    };
    static constexpr Route routes[] = {
        { "POST", "/auth/v1/otp", &AuthService::requestCode },
        { "POST", "/auth/v1/verify", &AuthService::verifyCode },
        { "POST", "/auth/v1/token", &AuthService::refresh },
        { "GET", "/auth/v1/user", &AuthService::currentUser },
        { "POST", "/auth/v1/logout", &AuthService::logout },
    };
    bool pathKnown = false;
    for (const auto& route : routes) {
        if (exchange.path() != route.path)
            continue;
        pathKnown = true;
        if (exchange.method() == route.method) {
            (this->*route.answer)(exchange);
            return;
        }
    }
    if (pathKnown)
        respondAuthError(exchange, 405, "method_not_allowed", "Method Not Allowed");
    else
        respondAuthError(exchange, 404, "not_found", "Not Found");
}

// Parsing does not throw; unparseable text comes back discarded. Valid JSON that is not an object
// is also refused. On failure the error has already been sent, so callers only return.
std::optional<nlohmann::json> AuthService::readBody(Exchange& exchange)
{
    auto body = nlohmann::json::parse(exchange.body(), nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        respondAuthError(exchange, 400, "bad_json", "Could not parse request body as JSON");
        return std::nullopt;
    }
    return body;
}

void AuthService::requestCode(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    std::string email = stringField(*body, "email");
    auto createUser = body->find("create_user");
    // create_user counts as true unless it is explicitly false, and it only chooses which refusal
    // is sent.
    bool mayCreate = createUser == body->end() || !createUser->is_boolean() || createUser->get<bool>();
    // A malformed address is treated as an unknown user.
    auto user = looksLikeEmail(email) ? findUserByEmail(email) : std::nullopt;
    if (!user) {
        // This backend takes no sign-ups: with create_user it refuses as a project with
        // sign-ups switched off does.
        if (mayCreate)
            respondAuthError(exchange, 422, "signup_disabled", "Signups not allowed for this instance");
        else
            respondAuthError(exchange, 422, "otp_disabled", "Signups not allowed for otp");
        return;
    }

    std::int64_t now = nowMicros();
    auto last = m_db.prepare("SELECT sent_at FROM mails WHERE email = ?1 ORDER BY id DESC LIMIT 1");
    last.bind(1, user->email);
    if (last.step()) {
        // The wait is the resend interval minus the time since the newest mail, used or not, and
        // it is rounded up to whole seconds. With an interval of 60 and the last mail 45.2 s ago,
        // the wait is 14.8 s, reported as 15 seconds.
        std::int64_t wait = static_cast<std::int64_t>(m_state.resendInterval) * kMicros - (now - last.integer(0));
        if (wait > 0) {
            long seconds = static_cast<long>((wait + kMicros - 1) / kMicros);
            respondAuthError(exchange, 429, "over_email_send_rate_limit",
                "For security purposes, you can only request this after " + std::to_string(seconds) + " seconds.");
            return;
        }
    }

    std::string code = Random::digits(6);
    // Only the newest code of an address is valid, as with the real mailer.
    m_db.prepare("UPDATE mails SET used = 1 WHERE email = ?1").bind(1, user->email).run();
    // If the insert fails, nothing is printed and the client gets 500.
    if (!m_db.prepare("INSERT INTO mails (email, code, sent_at) VALUES (?1, ?2, ?3)")
             .bind(1, user->email)
             .bind(2, code)
             .bind(3, now)
             .run()) {
        respondAuthError(
            exchange, 500, "unexpected_failure", "Unexpected failure, please check server logs for more information");
        return;
    }
    // The stand-in for the mailer: the one place the hub shows a secret, on purpose.
    std::printf("mail to %s: %s\n", user->email.c_str(), code.c_str());
    std::fflush(stdout);
    exchange.respondJson(200, nlohmann::json::object());
}

void AuthService::verifyCode(Exchange& exchange)
{
    auto body = readBody(exchange);
    if (!body)
        return;
    std::string type = stringField(*body, "type");
    std::string token = stringField(*body, "token");
    // The type is checked before the token, and the email only after both, so each failure gets
    // its own message in that order.
    if (type.empty()) {
        respondAuthError(exchange, 400, "validation_failed", "Verify requires a verification type");
        return;
    }
    if (type != "email" && type != "magiclink" && type != "signup") {
        respondAuthError(exchange, 400, "validation_failed", "Unsupported verification type");
        return;
    }
    if (token.empty()) {
        respondAuthError(exchange, 400, "validation_failed", "Verify requires either a token or a token hash");
        return;
    }
    std::string email = stringField(*body, "email");
    auto user = looksLikeEmail(email) ? findUserByEmail(email) : std::nullopt;
    std::int64_t now = nowMicros();
    std::optional<std::int64_t> mailId;
    if (user) {
        auto mail = m_db.prepare("SELECT id, code, sent_at FROM mails WHERE email = ?1 AND used = 0 "
                                 "ORDER BY id DESC LIMIT 1");
        mail.bind(1, user->email);
        // Only the newest unused code is compared, and it must also be at most kCodeLifetime old.
        // A wrong guess does not consume it. An unknown user, a wrong code and an expired code all
        // get the same 403.
        if (mail.step() && sameBytes(mail.text(1).value_or(""), token) && now - mail.integer(2) <= kCodeLifetime)
            mailId = mail.integer(0);
    }
    if (!mailId) {
        respondAuthError(exchange, 403, "otp_expired", "Token has expired or is invalid");
        return;
    }
    // The code is consumed so that it verifies only once.
    m_db.prepare("UPDATE mails SET used = 1 WHERE id = ?1").bind(1, *mailId).run();
    m_db.prepare("UPDATE users SET last_sign_in_at = ?2, updated_at = ?2 WHERE id = ?1")
        .bind(1, user->id)
        .bind(2, now)
        .run();
    // The struct is updated to match, so the response shows the new sign-in time without reading
    // the row again.
    user->lastSignInAt = now;
    user->updatedAt = now;

    // Every successful verification opens a new session. Its first refresh token has no parent and
    // starts the token family.
    std::string sessionId = Random::uuid();
    m_db.prepare("INSERT INTO sessions (id, user_id, created_at) VALUES (?1, ?2, ?3)")
        .bind(1, sessionId)
        .bind(2, user->id)
        .bind(3, now)
        .run();
    exchange.respondJson(200, sessionObject(*user, sessionId, issueRefreshToken(sessionId, std::nullopt)));
}

void AuthService::refresh(Exchange& exchange)
{
    // The grant type comes from the query string and is checked before the body is read.
    if (exchange.queryValue("grant_type") != "refresh_token") {
        respondAuthError(exchange, 400, "validation_failed", "unsupported_grant_type");
        return;
    }
    auto body = readBody(exchange);
    if (!body)
        return;
    std::string presented = stringField(*body, "refresh_token");
    if (presented.empty()) {
        respondAuthError(exchange, 400, "validation_failed", "Refresh token is not valid");
        return;
    }

    // The join brings in the session's user and revoked state along with the token's own.
    auto token = m_db.prepare("SELECT t.session_id, t.revoked, t.revoked_at, s.user_id, s.revoked "
                              "FROM refresh_tokens t JOIN sessions s ON s.id = t.session_id WHERE t.token = ?1");
    token.bind(1, presented);
    if (!token.step()) {
        respondAuthError(exchange, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        return;
    }
    std::string sessionId = token.text(0).value_or("");
    bool tokenRevoked = token.integer(1) != 0;
    std::int64_t revokedAt = token.integer(2);
    auto user = findUserById(token.text(3).value_or(""));
    // A revoked session or a vanished user ends the refresh whatever state the token is in.
    if (token.integer(4) != 0 || !user) {
        respondAuthError(exchange, 400, "session_not_found", "Invalid Refresh Token: No Valid Session Found");
        return;
    }

    // A revoked token that still has a live child is answered with that child while it was revoked
    // no more than reuseInterval seconds ago. With an interval of 10, a token revoked 4 s ago gets
    // its child, while one revoked 12 s ago ends the session. A reuseInterval of 0 disables this
    // grace.
    if (tokenRevoked) {
        auto child = m_db.prepare("SELECT token FROM refresh_tokens WHERE parent = ?1 AND revoked = 0");
        child.bind(1, presented);
        if (child.step() && m_state.reuseInterval > 0
            && nowMicros() - revokedAt <= std::int64_t(m_state.reuseInterval) * kMicros) {
            exchange.respondJson(200, sessionObject(*user, sessionId, child.text(0).value_or("")));
            return;
        }
        // Reuse of a replaced token means it leaked: the whole family (the session) ends.
        revokeSession(sessionId);
        m_db.prepare("UPDATE sessions SET reused = 1 WHERE id = ?1").bind(1, sessionId).run();
        respondAuthError(exchange, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        return;
    }

    // The presented token is revoked before its child is issued with it as parent, so any later
    // use of it takes the revoked branch.
    m_db.prepare("UPDATE refresh_tokens SET revoked = 1, revoked_at = ?2 WHERE token = ?1")
        .bind(1, presented)
        .bind(2, nowMicros())
        .run();
    exchange.respondJson(200, sessionObject(*user, sessionId, issueRefreshToken(sessionId, presented)));
}

void AuthService::currentUser(Exchange& exchange)
{
    // authenticate has already answered on failure.
    if (auto caller = authenticate(exchange))
        exchange.respondJson(200, userObject(caller->user));
}

void AuthService::logout(Exchange& exchange)
{
    auto caller = authenticate(exchange);
    if (!caller)
        return;
    // The scope defaults to global. local ends only the caller's session, others ends every other
    // session of the user, and global ends them all.
    std::string scope = exchange.queryValue("scope").value_or("global");
    if (scope != "global" && scope != "local" && scope != "others") {
        respondAuthError(exchange, 400, "validation_failed", "Unsupported logout scope \"" + scope + "\"");
        return;
    }
    if (scope == "local") {
        revokeSession(caller->sessionId);
    } else {
        auto sessions = m_db.prepare("SELECT id FROM sessions WHERE user_id = ?1 AND revoked = 0");
        sessions.bind(1, caller->user.id);
        // Session ids are collected first, and sessions are revoked only after the select has
        // finished stepping.
        std::vector<std::string> ids;
        while (sessions.step())
            ids.push_back(sessions.text(0).value_or(""));
        for (const auto& id : ids) {
            if (scope == "global" || id != caller->sessionId)
                revokeSession(id);
        }
    }
    exchange.respondEmpty(204);
}

std::optional<AuthService::Caller> AuthService::authenticate(Exchange& exchange)
{
    auto header = exchange.header("Authorization").value_or("");
    // The "Bearer " prefix is matched case-insensitively and must be followed by at least one
    // character.
    if (header.size() <= 7 || g_ascii_strncasecmp(header.c_str(), "Bearer ", 7) != 0) {
        respondAuthError(exchange, 401, "no_authorization", "This endpoint requires a valid Bearer token");
        return std::nullopt;
    }
    std::string_view token = std::string_view(header).substr(7);
    if (token == m_state.anonKey) {
        // The real anonymous key is a token without a user; it is refused for the same reason.
        respondAuthError(exchange, 403, "bad_jwt", "invalid claim: missing sub claim");
        return std::nullopt;
    }
    auto claims = m_jwt.verify(token, nowSeconds());
    if (!claims) {
        const char* reason = "token is malformed";
        if (claims.error() == JwtError::BadSignature)
            reason = "token signature is invalid: signature is invalid";
        else if (claims.error() == JwtError::Expired)
            reason = "token has invalid claims: token is expired";
        respondAuthError(
            exchange, 403, "bad_jwt", std::string("invalid JWT: unable to parse or verify signature, ") + reason);
        return std::nullopt;
    }
    auto sub = claims->find("sub");
    if (sub == claims->end() || !sub->is_string()) {
        respondAuthError(exchange, 403, "bad_jwt", "invalid claim: missing sub claim");
        return std::nullopt;
    }
    auto user = findUserById(sub->get<std::string>());
    if (!user) {
        respondAuthError(exchange, 403, "user_not_found", "User from sub claim in JWT does not exist");
        return std::nullopt;
    }
    // A missing session_id claim becomes empty text, which matches no session. Because the session
    // must still be live, logout cuts off access tokens before they expire.
    std::string sessionId = claims->value("session_id", "");
    auto session = m_db.prepare("SELECT 1 FROM sessions WHERE id = ?1 AND user_id = ?2 AND revoked = 0");
    session.bind(1, sessionId).bind(2, user->id);
    if (!session.step()) {
        respondAuthError(exchange, 403, "session_not_found", "Session from session_id claim in JWT does not exist");
        return std::nullopt;
    }
    return Caller { std::move(*user), sessionId };
}

// lastSignInAt stays empty when the column is NULL.
std::optional<AuthService::User> AuthService::findUserByEmail(std::string_view email)
{
    auto query = m_db.prepare(
        "SELECT id, email, identity_id, created_at, updated_at, last_sign_in_at FROM users WHERE email = ?1");
    query.bind(1, normalisedEmail(email));
    if (!query.step())
        return std::nullopt;
    User user { query.text(0).value_or(""), query.text(1).value_or(""), query.text(2).value_or(""), query.integer(3),
        query.integer(4), std::nullopt };
    if (!query.isNull(5))
        user.lastSignInAt = query.integer(5);
    return user;
}

// The user is found by email so that row reading stays in one place, at the cost of a second
// query.
std::optional<AuthService::User> AuthService::findUserById(std::string_view id)
{
    auto query = m_db.prepare("SELECT email FROM users WHERE id = ?1");
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    return findUserByEmail(query.text(0).value_or(""));
}

// The parent links a rotated token to the one it replaced, and refresh uses that link to find the
// live child.
std::string AuthService::issueRefreshToken(const std::string& sessionId, const std::optional<std::string>& parent)
{
    std::string token = Random::token(24);
    m_db.prepare("INSERT INTO refresh_tokens (token, session_id, parent) VALUES (?1, ?2, ?3)")
        .bind(1, token)
        .bind(2, sessionId)
        .bind(3, parent)
        .run();
    return token;
}

void AuthService::revokeSession(const std::string& sessionId)
{
    m_db.prepare("UPDATE sessions SET revoked = 1 WHERE id = ?1").bind(1, sessionId).run();
    // COALESCE keeps the earlier revocation time of tokens already rotated, so the reuse window
    // still counts from the rotation.
    m_db.prepare("UPDATE refresh_tokens SET revoked = 1, revoked_at = COALESCE(revoked_at, ?2) WHERE session_id = ?1")
        .bind(1, sessionId)
        .bind(2, nowMicros())
        .run();
}

// Every call signs a new access token. now is in seconds, so a lifetime of 3600 at now = 1000
// gives exp and expires_at of 4600.
nlohmann::json AuthService::sessionObject(
    const User& user, const std::string& sessionId, const std::string& refreshToken)
{
    std::int64_t now = nowSeconds();
    std::int64_t lifetime = m_state.tokenLifetime;
    // The sign-in time is converted from microseconds to seconds, and is taken as now when the
    // user has never signed in.
    std::int64_t signedIn = user.lastSignInAt.value_or(now * kMicros) / kMicros;
    nlohmann::json claims {
        { "aud", "authenticated" },
        { "exp", now + lifetime },
        { "iat", now },
        { "iss", m_state.backendUrl + "/auth/v1" },
        { "sub", user.id },
        { "email", user.email },
        { "phone", "" },
        { "app_metadata", { { "provider", "email" }, { "providers", nlohmann::json::array({ "email" }) } } },
        { "user_metadata", { { "email_verified", true } } },
        { "role", "authenticated" },
        { "aal", "aal1" },
        { "amr", nlohmann::json::array({ { { "method", "otp" }, { "timestamp", signedIn } } }) },
        { "session_id", sessionId },
        { "is_anonymous", false },
    };
    return {
        { "access_token", m_jwt.sign(claims) },
        { "token_type", "bearer" },
        { "expires_in", lifetime },
        { "expires_at", now + lifetime },
        { "refresh_token", refreshToken },
        { "user", userObject(user) },
    };
}

// The creation time also serves as the confirmation times and the identity's created and updated
// times.
nlohmann::json AuthService::userObject(const User& user) const
{
    std::string created = rfc3339(user.createdAt);
    nlohmann::json identity {
        { "identity_id", user.identityId },
        { "id", user.id },
        { "user_id", user.id },
        { "identity_data",
            { { "email", user.email }, { "email_verified", true }, { "phone_verified", false }, { "sub", user.id } } },
        { "provider", "email" },
        { "created_at", created },
        { "updated_at", created },
        { "email", user.email },
    };
    nlohmann::json object {
        { "id", user.id },
        { "aud", "authenticated" },
        { "role", "authenticated" },
        { "email", user.email },
        { "email_confirmed_at", created },
        { "phone", "" },
        { "confirmed_at", created },
        { "app_metadata", { { "provider", "email" }, { "providers", nlohmann::json::array({ "email" }) } } },
        { "user_metadata", { { "email_verified", true } } },
        { "identities", nlohmann::json::array({ identity }) },
        { "created_at", created },
        { "updated_at", rfc3339(user.updatedAt) },
        { "is_anonymous", false },
    };
    // last_sign_in_at is added to both the user and its only identity, and only when it is known.
    if (user.lastSignInAt) {
        object["last_sign_in_at"] = rfc3339(*user.lastSignInAt);
        object["identities"][0]["last_sign_in_at"] = rfc3339(*user.lastSignInAt);
    }
    return object;
}

std::vector<AuthService::Mail> AuthService::mails()
{
    std::vector<Mail> list;
    // Mails are listed newest first, whether used or not.
    auto query = m_db.prepare("SELECT email, code, sent_at FROM mails ORDER BY id DESC");
    while (query.step())
        list.push_back({ query.text(0).value_or(""), query.text(1).value_or(""), query.integer(2) });
    return list;
}

std::optional<std::string> AuthService::lastCode(std::string_view email)
{
    // The newest code is returned even if it has been used; with no mail the result is empty.
    auto query = m_db.prepare("SELECT code FROM mails WHERE email = ?1 ORDER BY id DESC LIMIT 1");
    query.bind(1, normalisedEmail(email));
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

// countQuery must take the user id as ?1 and yield a single count. An unknown email gives 0.
int AuthService::countSessions(std::string_view email, const char* countQuery)
{
    auto user = findUserByEmail(email);
    if (!user)
        return 0;
    auto query = m_db.prepare(countQuery);
    query.bind(1, user->id);
    return query.step() ? static_cast<int>(query.integer(0)) : 0;
}

int AuthService::activeSessions(std::string_view email)
{
    return countSessions(email, "SELECT COUNT(*) FROM sessions WHERE user_id = ?1 AND revoked = 0");
}

int AuthService::reusedSessions(std::string_view email)
{
    return countSessions(email, "SELECT COUNT(*) FROM sessions WHERE user_id = ?1 AND reused = 1");
}

} // namespace devhub
