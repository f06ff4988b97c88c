// The session store's sign-out: the session ends here at once and at the backend as soon as
// the backend can be reached, with an expired access token renewed for that first.
#include "base/DecisionLog.hpp"
#include "session/SessionDocument.hpp"
#include "session/SessionStore.hpp"
#include "session/SupabaseWire.hpp"

#include <utility>

namespace session {
namespace {
    // The backend's auth service refuses a lapsed access token with 403 `bad_jwt` (401 from
    // older versions).
    bool tokenTakenForLapsed(const BackendError& error) { return error.status == 401 || error.code == "bad_jwt"; }

    // A failure after which the backend may still hold the session: nothing answered, or the
    // service could not decide then. Any other refusal means there is nothing left to end.
    bool backendAway(const BackendError& error)
    {
        return error.kind == BackendError::Kind::Network || error.kind == BackendError::Kind::InvalidResponse
            || error.status >= 500 || error.status == 408 || error.status == 429;
    }
} // namespace

base::Task<SessionStore::Ending> SessionStore::accessTokenToEnd(BackendSession ending, bool renew)
{
    // Ending a session needs an access token the backend still takes: a lapsed one is
    // renewed first, once, inside the one renewal flight.
    if (!renew && !sessionNeedsRefresh(ending, backendNow()))
        co_return Ending { ending.accessToken, std::move(ending), false };
    auto alive = m_lifetime.token();
    // A renewal under way is spending this very refresh token: what it brings is what is left.
    while (m_renewalTicket != 0) {
        auto ended = m_renewalEnded;
        if (!co_await ended || !alive)
            co_return Ending {};
    }
    if (!renew && m_lastRenewed && isNewerSession(*m_lastRenewed, ending)
        && !sessionNeedsRefresh(*m_lastRenewed, backendNow())) {
        base::logDecision("session", "ending the session with the tokens its last renewal brought");
        co_return Ending { m_lastRenewed->accessToken, *m_lastRenewed, false };
    }
    base::logDecision("session", "ending a session whose access token lapsed: renewing it first");
    auto renewal = co_await renewOnce(++m_tickets, ending.refreshToken, ending.userId, Keep::no);
    if (!alive)
        co_return Ending {};
    switch (renewal.outcome) {
    case Renewal::renewed:
        co_return Ending { renewal.session->accessToken, std::move(*renewal.session), false };
    case Renewal::unavailable:
    case Renewal::superseded:
        co_return Ending { std::nullopt, std::move(ending), true };
    case Renewal::refusedForGood:
    case Renewal::foreign:
        break;
    }
    // The backend will never renew it: that session has ended there already.
    co_return Ending {};
}

base::Task<void> SessionStore::signOut()
{
    auto alive = m_lifetime.token();
    m_signOutTicket = ++m_tickets;
    ++m_signOutsRunning;
    base::logDecision("session", "signing out");
    // Whichever way this flow ends, the refusal of new session writes ends with it.
    ScopeExit running([this, alive] {
        if (alive)
            --m_signOutsRunning;
    });
    std::optional<BackendSession> ending = session();
    if (!ending) {
        // Nothing held yet (the stored session is still being restored): the stored one ends.
        auto stored = co_await m_storage->retrieveItem(m_options.storageKey);
        if (!alive)
            co_return;
        if (stored && stored.value())
            ending = parseStoredSession(*stored.value());
    }
    // Forgotten here first, so that nothing of it remains whatever the backend answers.
    wantStored(std::nullopt);
    base::spawn(ignoreOutcome(m_storage->removeItem(verifierKey())));
    const bool live = co_await storageSettled();
    if (!live || !alive)
        co_return;
    if (ending) {
        // A failed revocation must not keep the user signed in here; one the backend could not
        // hear is carried out when it can (carryOutPendingRevoke).
        const bool lapsed = sessionNeedsRefresh(*ending, backendNow());
        auto end = co_await accessTokenToEnd(std::move(*ending));
        if (!alive)
            co_return;
        bool later = end.later;
        if (end.accessToken) {
            auto revoked = co_await m_client->revoke(*end.accessToken, RevokeScope::global);
            if (!alive)
                co_return;
            if (!revoked && tokenTakenForLapsed(revoked.error()) && !lapsed && end.session) {
                // The backend's clock says the access token has lapsed although ours did not
                // (it jumped, or we never heard it): renewed, then ended.
                base::logDecision("session", "the backend took the access token for lapsed: renewing it to end it");
                end = co_await accessTokenToEnd(std::move(*end.session), true);
                if (!alive)
                    co_return;
                later = end.later;
                if (end.accessToken) {
                    revoked = co_await m_client->revoke(*end.accessToken, RevokeScope::global);
                    if (!alive)
                        co_return;
                }
            }
            if (!revoked && end.accessToken) {
                base::logDecision("session", "the backend did not end the session: status ", revoked.error().status,
                    " ", revoked.error().code, "; signed out here all the same");
                later = backendAway(revoked.error());
            }
        }
        if (later && end.session) {
            // Only the secret storage keeps tokens: the pending end is kept there, never in
            // the clear.
            base::logDecision("session", "the backend could not be reached: the session is ended there later");
            auto kept = co_await m_storage->storeItem(pendingRevokeKey(), serializeStoredSession(*end.session));
            if (!alive)
                co_return;
            if (!kept)
                base::logDecision("keyring", "the pending end of the session could not be kept");
        }
    }
    m_lastRenewed.reset();
    session.set(std::nullopt);
    profile.set(std::nullopt);
    disabledSections.set({});
    waitingForHub.set(false);
    co_await m_webViews.resetWeb();
    if (!alive)
        co_return;
    base::logDecision("session", "signed out");
    phase.set(Phase::signedOut);
}

void SessionStore::carryOutPendingRevoke()
{
    if (m_endingPending || phase() == Phase::loading)
        return;
    base::spawn(endPendingSession());
}

base::Task<void> SessionStore::endPendingSession()
{
    auto alive = m_lifetime.token();
    m_endingPending = true;
    ScopeExit ending([this, alive] {
        if (alive)
            m_endingPending = false;
    });
    auto stored = co_await m_storage->retrieveItem(pendingRevokeKey());
    if (!alive || !stored || !stored.value())
        co_return;
    auto pending = parseStoredSession(*stored.value());
    bool later = false;
    if (pending) {
        base::logDecision("session", "ending a session signed out of while the backend was away");
        const std::string pendingRefreshToken = pending->refreshToken;
        auto end = co_await accessTokenToEnd(std::move(*pending));
        if (!alive)
            co_return;
        later = end.later;
        if (end.accessToken) {
            // Only that session: the user may have signed in again since, elsewhere or here.
            auto revoked = co_await m_client->revoke(*end.accessToken, RevokeScope::local);
            if (!alive)
                co_return;
            later = !revoked && backendAway(revoked.error());
        }
        if (later && end.session && end.session->refreshToken != pendingRefreshToken) {
            auto kept = co_await m_storage->storeItem(pendingRevokeKey(), serializeStoredSession(*end.session));
            (void)kept;
            co_return;
        }
    }
    if (later || !alive)
        co_return;
    base::logDecision("session", "the pending end of a session is done");
    co_await ignoreOutcome(m_storage->removeItem(pendingRevokeKey()));
}

} // namespace session
