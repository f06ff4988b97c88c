// The backend client over libsoup: the authentication service under /auth/v1 and the table
// service under /rest/v1. It keeps nothing between calls; the session store holds the session.
#pragma once

#include "base/GRef.hpp"
#include "base/GioAwait.hpp"
#include "session/BackendClient.hpp"

#include <functional>
#include <libsoup/soup.h>
#include <optional>
#include <string>

namespace session {

struct SupabaseClientOptions {
    // The backend's base URL, for example "https://abc.supabase.co".
    std::string baseURL;
    // The public client key, sent as "apikey" with every request.
    std::string anonKey;
    // The most a request may take; a request that runs out of time counts as a network failure.
    unsigned timeoutSeconds = 20;
    // The current time in Unix seconds, for sessions whose answer gives only a lifetime;
    // empty means the system clock.
    std::function<double()> clock;
};

class SupabaseClient final : public BackendClient {
public:
    // Sends its requests through `http`, which it shares with the application's other
    // requests.
    SupabaseClient(SupabaseClientOptions options, SoupSession* http);
    ~SupabaseClient() override;
    SupabaseClient(const SupabaseClient&) = delete;
    SupabaseClient& operator=(const SupabaseClient&) = delete;

    base::Task<base::Expected<void, BackendError>> requestCode(std::string email, std::string codeVerifier) override;
    base::Task<base::Expected<std::optional<BackendSession>, BackendError>> checkCode(
        std::string email, std::string code) override;
    base::Task<base::Expected<BackendSession, BackendError>> refresh(std::string refreshToken) override;
    base::Task<base::Expected<BackendUser, BackendError>> user(std::string accessToken) override;
    base::Task<base::Expected<void, BackendError>> revoke(std::string accessToken, RevokeScope scope) override;
    base::Task<base::Expected<std::vector<nlohmann::json>, BackendError>> readRows(
        RowQuery query, std::string accessToken) override;

private:
    struct Answer {
        int status = 0;
        std::string body;
        std::string errorCode;
        std::string reasonPhrase;
        bool succeeded() const { return status >= 200 && status < 300; }
        // What a failed answer says, as the service's error.
        BackendError failure() const;
    };

    // One request: `pathAndQuery` below the base URL, a JSON body for POST, and the bearer
    // token for the Authorization header (empty: the key).
    base::Task<base::Expected<Answer, BackendError>> send(
        std::string method, std::string pathAndQuery, std::optional<std::string> body, std::string bearer);
    // A session object in a successful answer.
    base::Expected<BackendSession, BackendError> sessionIn(const Answer& answer) const;

    double now() const;

    SupabaseClientOptions m_options;
    base::GRef<SoupSession> m_http;
    base::CancelScope m_cancel;
};

} // namespace session
