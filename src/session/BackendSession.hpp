// A session the backend issued: the tokens, their lifetime and the user they belong to.
#pragma once

#include <optional>
#include <string>

namespace session {

// The user an access token belongs to, as the backend describes it.
struct BackendUser {
    // The user's UUID as the backend wrote it.
    std::string id;
    // None when the user has no e-mail address.
    std::optional<std::string> email;
    // When the user was created, in Unix seconds.
    double createdAt = 0;

    bool operator==(const BackendUser&) const = default;
};

struct BackendSession {
    std::string accessToken;
    std::string refreshToken;
    // The lifetime in seconds the backend gave when it issued the access token.
    double expiresIn = 0;
    // When the access token expires, in Unix seconds.
    double expiresAt = 0;
    // The user's UUID as the backend wrote it.
    std::string userId;
    // None when the user has no e-mail address.
    std::optional<std::string> email;
    // When the user was created, in Unix seconds (with the fraction the backend gave).
    double createdAt = 0;
    // How far the backend's clock was ahead of the machine's (seconds, negative when behind)
    // when the session was held, so that a later launch judges its expiry in the backend's
    // clock before any answer tells it again.
    double clockOffset = 0;

    bool operator==(const BackendSession&) const = default;
};

} // namespace session
