// The backend client over libsoup: the authentication service under /auth/v1 and the table
// service under /rest/v1, keeping its session in a secret storage.
#pragma once

#include "base/GRef.hpp"
#include "base/GioAwait.hpp"
#include "base/Lifetime.hpp"
#include "session/BackendClient.hpp"
#include "session/SecretStorage.hpp"

#include <cstdint>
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
    // The secret-storage key of the session (formed like the pages' storage key).
    std::string storageKey;
    // The most a request may take; a request that runs out of time counts as a network failure.
    unsigned timeoutSeconds = 20;
    // The current time in Unix seconds; empty means the system clock.
    std::function<double()> clock;
};

class SupabaseClient final : public BackendClient {
public:
    // `storage` must outlive the client.
    SupabaseClient(SupabaseClientOptions options, SecretStorage& storage);
    ~SupabaseClient() override;
    SupabaseClient(const SupabaseClient&) = delete;
    SupabaseClient& operator=(const SupabaseClient&) = delete;

    base::Task<base::Expected<void, BackendError>> requestCode(std::string email) override;
    base::Task<base::Expected<std::optional<BackendSession>, BackendError>> checkCode(
        std::string email, std::string code) override;
    // Refreshes a session that expires within 90 seconds; when the service cannot be asked
    // (offline, overloaded) a session that has not yet expired is returned as it is.
    base::Task<base::Expected<BackendSession, BackendError>> currentSession() override;
    base::Task<base::Expected<BackendSession, BackendError>> takeOverTokens(
        std::string accessToken, std::string refreshToken) override;
    base::Task<base::Expected<void, BackendError>> revokeSession() override;
    base::Task<base::Expected<std::vector<nlohmann::json>, BackendError>> readRows(RowQuery query) override;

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
    // token for the Authorization header.
    base::Task<base::Expected<Answer, BackendError>> send(
        std::string method, std::string pathAndQuery, std::optional<std::string> body, std::string bearer);
    // Exchanges `stale`'s refresh token for a new session. `forgetWhenRefused`: a refusal
    // for good drops the held and stored session (it is the one being refreshed).
    base::Task<base::Expected<BackendSession, BackendError>> refresh(
        BackendSession stale, std::uint64_t ticket, bool forgetWhenRefused);
    // Holds and stores `session` unless a newer session or a revocation came first.
    base::Task<void> keep(BackendSession session, std::uint64_t ticket);

    double now() const;
    std::string bearer() const;
    std::string verifierKey() const;

    SupabaseClientOptions m_options;
    SecretStorage& m_storage;
    base::GRef<SoupSession> m_soup;
    // The session held in memory, the one requests are authorised with.
    std::optional<BackendSession> m_session;
    // Each operation that may yield a session takes a ticket when it starts. Its session is
    // kept only when no later ticket's session was kept and no revocation started after it,
    // so that answers arriving out of order never bring back an older or revoked session.
    std::uint64_t m_tickets = 0;
    std::uint64_t m_keptTicket = 0;
    std::uint64_t m_revokedTicket = 0;
    base::CancelScope m_cancel;
    base::Lifetime m_lifetime;
};

} // namespace session
