// Who is signed in: the backend session, the user's profile, the switched-off sections and
// the session phase the windows show, with the sign-in, takeover and sign-out flows.
#pragma once

#include "base/Expected.hpp"
#include "base/Lifetime.hpp"
#include "base/Observable.hpp"
#include "base/Task.hpp"
#include "sections/AppSection.hpp"
#include "session/BackendClient.hpp"
#include "session/BackendError.hpp"
#include "session/BackendSession.hpp"
#include "session/Profile.hpp"
#include "session/SecretStorage.hpp"
#include "session/WebPool.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace session {

// Shown on the sign-in screen when a session exists but the profile could not be read.
inline constexpr const char* kConnectionNotice = "Nepodařilo se spojit s hubem. Zkontrolujte internet.";
// Shown on the sign-in screen when the account has no active profile.
inline constexpr const char* kInactiveNotice = "Váš účet v hubu není aktivní. Obraťte se na administrátora.";

class SessionStore final {
public:
    enum class Phase { loading, signedOut, signedIn };

    // Takes over the secret storage and the backend client that keeps its session there
    // (the storage may be null when the client needs none), works with the web view pool the
    // application owns, and starts restoring the stored session as a task of its own. The
    // application connects the pages' requests to this store.
    SessionStore(std::unique_ptr<SecretStorage> storage, std::unique_ptr<BackendClient> client, WebPool& webViews);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    base::Observable<Phase> phase { Phase::loading };
    // Notifies on every write, also of an equal profile.
    base::Observable<std::optional<Profile>> profile { std::nullopt, base::Notify::Always };
    base::Observable<std::set<std::string>> disabledSections;
    base::Observable<std::optional<BackendSession>> session;
    // A message for the sign-in screen, which also clears it.
    base::Observable<std::optional<std::string>> notice;

    BackendClient& client() { return *m_client; }
    WebPool& webViews() { return m_webViews; }

    // Has the backend mail a code to `email` (passed on unchanged). A failure is the
    // backend's, unchanged; the store's state does not change either way.
    base::Task<base::Expected<void, BackendError>> sendCode(std::string email);
    // Checks the code and, when the backend issues a session, signs in with it. Succeeds
    // also when the account is then refused: the phase stays signedOut and `notice` says why.
    base::Task<base::Expected<void, BackendError>> verifyCode(std::string email, std::string code);
    // Ends the session at the backend (failures ignored) and here: clears the session, the
    // profile and the switched-off sections, waits for the pool's reset, then signedOut.
    // `notice` is left as it is.
    base::Task<void> signOut();
    // Follows tokens a page refreshed: takes them over with the backend and hands the pages
    // the new document. Nothing happens when the access token is the held one's, and a
    // failed takeover keeps the old session.
    base::Task<void> adoptSession(std::string accessToken, std::string refreshToken);

    // The catalogue entries the current user may see, computed on every call from `profile`
    // and `disabledSections`.
    std::vector<sections::AppSection> visibleSections() const;

    // What the pages ask for: a page asked to sign out; a page refreshed its session and
    // handed over the tokens. Both start the matching flow as a task of the store's own.
    void pageRequestedSignOut();
    void pageRefreshedSession(std::string accessToken, std::string refreshToken);

private:
    base::Task<void> restoreSession();
    base::Task<void> applySession(BackendSession newSession);

    std::unique_ptr<SecretStorage> m_storage;
    std::unique_ptr<BackendClient> m_client;
    WebPool& m_webViews;
    // Counts sign-outs, so that work started before one does not sign the user in again
    // when its answer arrives afterwards.
    std::uint64_t m_signOuts = 0;
    // Takeovers started and the newest one applied: an older takeover that finishes after
    // a newer one does not bring back its older tokens.
    std::uint64_t m_takeoversStarted = 0;
    std::uint64_t m_takeoverApplied = 0;
    base::Lifetime m_lifetime;
};

} // namespace session
