// Who is signed in: the backend session, the user's profile, the switched-off sections and
// the session phase the windows show, with the sign-in, takeover and sign-out flows.
#pragma once

#include "base/Expected.hpp"
#include "base/Lifetime.hpp"
#include "base/Observable.hpp"
#include "base/Task.hpp"
#include "sections/AppSection.hpp"
#include "session/BackendClient.hpp"
#include "session/BackendClock.hpp"
#include "session/BackendError.hpp"
#include "session/BackendSession.hpp"
#include "session/KeyringWriter.hpp"
#include "session/Notice.hpp"
#include "session/Profile.hpp"
#include "session/RemovalMark.hpp"
#include "session/ScopeExit.hpp"
#include "session/SecretStorage.hpp"
#include "session/WebPool.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace session {

struct SessionStoreOptions {
    // The secret-storage key of the session (formed like the pages' storage key); the code
    // flow's verifier is kept beside it.
    std::string storageKey;
    // The current time in Unix seconds; empty means the system clock.
    std::function<double()> clock;
};

class SessionStore final {
public:
    enum class Phase { loading, signedOut, signedIn };

    // Takes over the secret storage that keeps the session between launches, the mark of a
    // removal still owed to it and the backend client, works with the web view pool the
    // application owns, and starts restoring the stored session as a task of its own. The
    // application connects the pages' requests to this store.
    SessionStore(SessionStoreOptions options, std::unique_ptr<SecretStorage> storage,
        std::unique_ptr<RemovalMark> removalMark, std::unique_ptr<BackendClient> client, WebPool& webViews);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    base::Observable<Phase> phase { Phase::loading };
    // Notifies on every write, also of an equal profile.
    base::Observable<std::optional<Profile>> profile { std::nullopt, base::Notify::Always };
    base::Observable<std::set<std::string>> disabledSections;
    // The session the store works with: requests are made with it, and it is what the
    // secret storage is brought to hold.
    base::Observable<std::optional<BackendSession>> session;
    // What the sign-in screen is to say, which also clears it.
    base::Observable<std::optional<Notice>> notice;
    // True while the secret storage lags behind: a write failed and waits for a retry.
    base::Observable<bool> storagePending { false };
    // True while a session is held that the secret storage could not take: the next launch
    // will not find it.
    base::Observable<bool> signInUnsaved { false };
    // True while a kept session waits for the hub: its profile could not be read at launch
    // (Notice::connection is shown), and retryConnection may still sign in with it.
    base::Observable<bool> waitingForHub { false };
    // True while the secret storage could not be read at launch (locked, not answering, or
    // not running): Notice::keyringLocked or keyringMissing is shown, and retryKeyring signs
    // in with the kept session once the storage gives it.
    base::Observable<bool> waitingForKeyring { false };
    // True while the machine's clock is noticeably off the backend's (tokens are judged in
    // the backend's clock all the same; other sites will fail).
    base::Observable<bool> clockOff { false };

    BackendClient& client() { return *m_client; }
    WebPool& webViews() { return m_webViews; }

    // Has the backend mail a code to `email` (passed on unchanged), keeping the code flow's
    // verifier in the secret storage. A failure is the backend's, unchanged; the store's
    // state does not change either way.
    base::Task<base::Expected<void, BackendError>> sendCode(std::string email);
    // Checks the code and, when the backend issues a session, signs in with it. Succeeds
    // also when the account is then refused: the phase stays signedOut and `notice` says why.
    base::Task<base::Expected<void, BackendError>> verifyCode(std::string email, std::string code);
    // Removes the stored session (a removal the storage refuses is owed until it succeeds,
    // and no launch restores it meanwhile), ends the session at the backend (failures
    // ignored) and here: clears the session, the profile and the switched-off sections,
    // waits for the pool's reset, then signedOut. `notice` is left as it is. No session is
    // taken on from its start until it completes.
    base::Task<void> signOut();
    // Follows tokens a page refreshed: checks them with the backend (an expired access
    // token is refreshed first), holds and stores them and hands the pages the new document.
    // Nothing happens when the access token is the held one's or while a sign-out runs, and
    // a failed takeover keeps the old session.
    base::Task<void> adoptSession(std::string accessToken, std::string refreshToken);

    // The catalogue entries the current user may see, computed on every call from `profile`
    // and `disabledSections`.
    std::vector<sections::AppSection> visibleSections() const;

    // At quit: ends at the backend the held session when the secret storage never took it,
    // as no later launch could use or end it. Only that one session ends; failures are
    // ignored.
    base::Task<void> endUnsavedSession();

    // Reads the profile of the kept session again while waitingForHub (a session that expired
    // meanwhile is refreshed first), and signs in when it can be read, as a task of the
    // store's own. Nothing happens while one attempt runs. The application calls this with
    // a backoff, when the network returns, and when the user asks.
    void retryConnection();
    // Reads the secret storage again while waitingForKeyring, and signs in with the session it
    // keeps, as a task of the store's own. Nothing happens while one attempt runs. The
    // application calls this when the secret service appears and every few seconds.
    void retryKeyring();
    // Ends at the backend a session signed out of while the backend could not be reached (kept
    // in the secret storage until then), as a task of the store's own. The application calls
    // this when the network returns; the store itself at launch.
    void carryOutPendingRevoke();

    // Renews the session ahead of the pages when it is due (see refreshAheadAt), as a task
    // of the store's own: the newest session, the held one or one a page renewed without
    // saying so, is renewed once, kept in the secret storage, then written into the live
    // pages' storage. Nothing happens while a renewal runs, before a retry is due, or unless
    // signed in. The application calls this often (every few seconds, after a wake from
    // suspend, when the network returns); it costs nothing while nothing is due.
    void refreshIfDue();
    // Takes over a session the pages renewed without saying so, so that the secret storage
    // holds the newest refresh token; the application runs it before it quits.
    base::Task<void> keepNewestFromPages();

    // The refresh token the secret storage is known to hold: the held session's, once the
    // storage took it; none while no session is held or a write lags behind.
    std::optional<std::string> storedRefreshToken() const
    {
        if (!session() || m_keyring.behind() || signInUnsaved())
            return std::nullopt;
        return session()->refreshToken;
    }
    // Before the machine sleeps: renews the session when less than half its lifetime remains
    // (as refreshIfDue would once due), so that after a short sleep neither the client nor
    // the pages find it due at once on waking; waits for a renewal under way instead. Completes
    // when the renewal is over, or at once when nothing needs doing.
    base::Task<void> renewBeforeSleep();

    // Tries again to bring the secret storage to the current session (or to nothing) after a
    // write failed; nothing happens when it is up to date. The application calls this when
    // the storage service may have become usable.
    void retryStorage();

    // What the pages ask for: a page asked to sign out; a page refreshed its session and
    // handed over the tokens. Both start the matching flow as a task of the store's own.
    void pageRequestedSignOut();
    void pageRefreshedSession(std::string accessToken, std::string refreshToken);

private:
    // Each flow that may change the session takes a ticket when it starts. Its session is
    // applied only when no later ticket's session was applied and no sign-out started after
    // it, so that answers arriving out of order never bring back an older or revoked session.
    using Ticket = std::uint64_t;
    // The ticket of a flow that started while a sign-out ran: it never applies anything.
    static constexpr Ticket kRefused = 0;
    Ticket beginWrite();
    bool mayApply(Ticket ticket) const;
    // Holds `newSession` when the ticket may still apply it and the held session is not newer
    // (isNewerSession), and has the keyring writer bring the storage to it (unless it came
    // from there). Returns whether it was applied.
    bool hold(Ticket ticket, BackendSession newSession, bool fromStorage);

    // How one renewal ended.
    enum class Renewal {
        // Renewed, held, in the secret storage (or left for a retry there) and with the pages.
        renewed,
        // The backend will never renew with that refresh token.
        refusedForGood,
        // The refresh token was another account's: its answer is dropped, never held.
        foreign,
        // No answer that decides anything: the network, an overloaded or rate-limiting service.
        unavailable,
        // Another renewal is under way, or a newer session or a sign-out came first: nothing
        // was spent, or what came back is not the newest.
        superseded,
    };
    struct RenewalResult {
        Renewal outcome = Renewal::superseded;
        // The session renewed, when renewed.
        std::optional<BackendSession> session;
    };
    // The one place a refresh token is spent. Renewals are single-flight: the store never has
    // two refresh requests out at once, so it never spends one refresh token twice. A flow
    // that holds the flight itself (see enterRenewal) renews inside it. `forUser` is the user
    // the refresh token is believed to belong to: an answer for anybody else is `foreign`.
    // With Keep::no (a session being ended) the answer is only returned: neither held, stored
    // nor given to the pages, whatever the ticket; the caller waits for a renewal under way
    // first (accessTokenToEnd), as its answer may be what is left of the session.
    enum class Keep { yes, no };
    base::Task<RenewalResult> renewOnce(
        Ticket ticket, std::string refreshToken, std::string forUser, Keep keep = Keep::yes);
    // Marks a renewal under way for `ticket` until the returned guard goes; an empty guard
    // when the ticket already holds it. None when another renewal is under way.
    std::optional<ScopeExit> enterRenewal(Ticket ticket);
    // The one way a session reaches everybody: held (see hold), in the secret storage first,
    // so that should the process end halfway the next launch still holds the newest refresh
    // token, then with the pages, both those that start later and the live ones. False when
    // it was not the newest or a sign-out came first.
    base::Task<bool> spread(Ticket ticket, BackendSession newSession);

    base::Task<void> refreshAhead();
    base::Task<void> reconnect();
    base::Task<void> restoreSession();
    // The stored session, refreshed when it expires within the margin; none when there is
    // none to use.
    base::Task<std::optional<BackendSession>> loadStoredSession(Ticket ticket);
    base::Task<void> applySession(Ticket ticket, BackendSession newSession);
    // Renews a kept session (at launch, after a refused profile read, when the hub is back),
    // from newer tokens the hub's kept storage holds, else from its own refresh token.
    base::Task<RenewalResult> renewKeptSession(Ticket ticket, BackendSession kept);
    // The session of unexpired tokens a page handed over, once the backend named their user
    // and that user is the held one (also the token's own subject).
    base::Task<std::optional<BackendSession>> checkHandedOver(
        std::string accessToken, std::string refreshToken, double expiry);
    // What a page says is a hint: a session read from the pages' storage is taken only once
    // the backend confirmed that its access token is the held user's. False otherwise, and
    // when the store went away meanwhile.
    base::Task<bool> confirmedByBackend(BackendSession candidate);

    // The secret storage is written only by the writer, always towards the newest wanted state.
    void wantStored(std::optional<BackendSession> wanted) { m_keyring.want(std::move(wanted)); }
    base::Task<bool> storageSettled() { return m_keyring.settled(); }

    double now() const;
    // The backend's time now (the machine's clock corrected by what the backend's answers
    // said): every decision about a token's expiry is made in it.
    double backendNow() const { return m_clock.toBackend(now()); }
    // Learns the backend's clock from a session it has just issued.
    void learnClock(const BackendSession& issued);
    // The session document the pages get: their client judges its expiry by the machine's
    // clock.
    std::string pageDocument(const BackendSession& newSession) const;
    std::string verifierKey() const;
    std::string pendingRevokeKey() const;
    // How a session being signed out of can be ended at the backend.
    struct Ending {
        // The access token to end it with, when there is one the backend takes.
        std::optional<std::string> accessToken;
        // The session as it stands now (renewed when its access token had lapsed); none when
        // the backend refused to renew it, as then it has ended there already.
        std::optional<BackendSession> session;
        // Whether the backend could not be asked now, so that ending it is for later.
        bool later = false;
    };
    // Its own access token while it lasts (unless `renew`), else that of one renewal
    // (renewOnce, not kept).
    base::Task<Ending> accessTokenToEnd(BackendSession ending, bool renew = false);
    base::Task<void> endPendingSession();

    SessionStoreOptions m_options;
    std::unique_ptr<SecretStorage> m_storage;
    std::unique_ptr<RemovalMark> m_removalMark;
    std::unique_ptr<BackendClient> m_client;
    WebPool& m_webViews;

    Ticket m_tickets = 0;
    Ticket m_appliedTicket = 0;
    Ticket m_signOutTicket = 0;
    // Sign-outs started and not yet completed: session writes are refused meanwhile.
    int m_signOutsRunning = 0;
    bool m_reconnecting = false;
    bool m_restoring = false;
    bool m_endingPending = false;
    // The ticket of the renewal under way, 0 when none is.
    Ticket m_renewalTicket = 0;
    // Resolved whenever a renewal ends; true unless the store is going away.
    base::Deferred<bool> m_renewalEnded;
    // The session the last renewal brought, whether or not it was held.
    std::optional<BackendSession> m_lastRenewed;
    // A renewal that failed is not tried again before this time (Unix seconds).
    double m_nextRenewalTry = 0;

    KeyringWriter m_keyring;
    BackendClock m_clock;

    base::Lifetime m_lifetime;
};

} // namespace session
