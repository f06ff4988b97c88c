// The operations the application asks of the backend: e-mail codes, sessions and table reads.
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

class BackendClient {
public:
    virtual ~BackendClient() = default;

    // Has the backend mail a one-time code to `email`; never creates a user.
    virtual base::Task<base::Expected<void, BackendError>> requestCode(std::string email) = 0;

    // Checks an e-mail code. The answer is the session the backend issued, now the held and
    // stored one, or none when the backend accepted the code without issuing a session.
    virtual base::Task<base::Expected<std::optional<BackendSession>, BackendError>> checkCode(
        std::string email, std::string code)
        = 0;

    // The held or stored session, refreshed first when it has expired or expires soon.
    virtual base::Task<base::Expected<BackendSession, BackendError>> currentSession() = 0;

    // A session for tokens obtained elsewhere (refreshed when already expired), now the held
    // and stored one.
    virtual base::Task<base::Expected<BackendSession, BackendError>> takeOverTokens(
        std::string accessToken, std::string refreshToken)
        = 0;

    // Ends all of the user's sessions at the backend. The held and stored session is dropped
    // whatever the backend answers.
    virtual base::Task<base::Expected<void, BackendError>> revokeSession() = 0;

    // The rows the query selects, each a JSON object.
    virtual base::Task<base::Expected<std::vector<nlohmann::json>, BackendError>> readRows(RowQuery query) = 0;
};

} // namespace session
