// The operations the application asks of the backend: e-mail codes, token exchanges and table
// reads. Each call stands alone: the client keeps no session, the session store does.
#pragma once

#include "base/Expected.hpp"
#include "base/Task.hpp"
#include "session/BackendError.hpp"
#include "session/BackendSession.hpp"
#include "session/RowQuery.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace session {

// Which sessions a revocation ends: every session of the user, or only the one the access
// token belongs to.
enum class RevokeScope { global, local };

class BackendClient {
public:
    virtual ~BackendClient() = default;

    // Has the backend mail a one-time code to `email`; never creates a user. A non-empty
    // `codeVerifier` binds the mailed link to it (the typed code does not need it).
    virtual base::Task<base::Expected<void, BackendError>> requestCode(std::string email, std::string codeVerifier) = 0;

    // Checks an e-mail code. The answer is the session the backend issued, or none when the
    // backend accepted the code without issuing a session.
    virtual base::Task<base::Expected<std::optional<BackendSession>, BackendError>> checkCode(
        std::string email, std::string code)
        = 0;

    // Exchanges a refresh token for a new session.
    virtual base::Task<base::Expected<BackendSession, BackendError>> refresh(std::string refreshToken) = 0;

    // The user an access token belongs to.
    virtual base::Task<base::Expected<BackendUser, BackendError>> user(std::string accessToken) = 0;

    // Ends the session of `accessToken` (or all of its user's) at the backend. An access token
    // the backend no longer knows counts as ended.
    virtual base::Task<base::Expected<void, BackendError>> revoke(std::string accessToken, RevokeScope scope) = 0;

    // The rows the query selects, each a JSON object, read on behalf of `accessToken` (empty:
    // as nobody in particular).
    virtual base::Task<base::Expected<std::vector<nlohmann::json>, BackendError>> readRows(
        RowQuery query, std::string accessToken)
        = 0;
};

} // namespace session
