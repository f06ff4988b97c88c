// The sign-in backend under /auth/v1, in the wire format of the real one: codes by e-mail
// (/otp, /verify), sessions with rotating refresh tokens (/token), /user and /logout.
#pragma once

#include "Database.hpp"
#include "Exchange.hpp"
#include "HubState.hpp"
#include "Jwt.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devhub {

// Answers an auth error in the shape the request asked for: {"code":"<code>","message"} with
// "X-Supabase-Api-Version: 2024-01-01", else {"code":<status>,"error_code","msg"}; both
// carry the code in "x-sb-error-code".
void respondAuthError(Exchange& exchange, int status, std::string_view code, std::string_view message);

class AuthService {
public:
    AuthService(Database& db, HubState& state, const Jwt& jwt);

    // Answers a request whose path starts with /auth/v1/.
    void handle(Exchange& exchange);

    struct Mail {
        std::string email;
        std::string code;
        std::int64_t sentAt = 0; // microseconds since the epoch
    };
    // Every code mailed so far, newest first.
    std::vector<Mail> mails();
    std::optional<std::string> lastCode(std::string_view email);
    // Sessions of the user that can still be refreshed.
    int activeSessions(std::string_view email);
    // Sessions of `email` that ended because a replaced refresh token was presented again.
    int reusedSessions(std::string_view email);

private:
    // Sessions of `email` counted by `countQuery`, a fixed statement whose ?1 is the user's id.
    int countSessions(std::string_view email, const char* countQuery);

    struct User {
        std::string id;
        std::string email;
        std::string identityId;
        std::int64_t createdAt = 0;
        std::int64_t updatedAt = 0;
        std::optional<std::int64_t> lastSignInAt;
    };
    struct Caller {
        User user;
        std::string sessionId;
    };

    void requestCode(Exchange& exchange);
    void verifyCode(Exchange& exchange);
    void refresh(Exchange& exchange);
    void currentUser(Exchange& exchange);
    void logout(Exchange& exchange);

    std::optional<User> findUserByEmail(std::string_view email);
    std::optional<User> findUserById(std::string_view id);
    // The caller named by the request's bearer token; answers the error itself when there is none.
    std::optional<Caller> authenticate(Exchange& exchange);
    std::optional<nlohmann::json> readBody(Exchange& exchange);

    std::string issueRefreshToken(const std::string& sessionId, const std::optional<std::string>& parent);
    void revokeSession(const std::string& sessionId);
    nlohmann::json sessionObject(const User& user, const std::string& sessionId, const std::string& refreshToken);
    nlohmann::json userObject(const User& user) const;

    Database& m_db;
    HubState& m_state;
    const Jwt& m_jwt;
};

} // namespace devhub
