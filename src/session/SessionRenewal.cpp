// The session store's renewals: the one refresh of a session, the one way a session reaches
// the keyring and the pages, and the flows that renew (ahead of the pages, a page's expired
// hand-over, the reconnection of a kept session, the launch) or take over what pages hold.
#include "base/DecisionLog.hpp"
#include "session/RefreshAhead.hpp"
#include "session/SessionDocument.hpp"
#include "session/SessionStore.hpp"
#include "session/SupabaseWire.hpp"

#include <utility>

namespace session {
namespace {
    // A refresh the service refused for good (not a rate limit or a timeout of its own):
    // that refresh token can never be used again.
    bool refusedForGood(const BackendError& error)
    {
        return error.kind == BackendError::Kind::Service && error.status >= 400 && error.status < 500
            && error.status != 408 && error.status != 429;
    }

    // A renewal that failed (the network, the service) is tried again after this long, while
    // the session lasts.
    constexpr double kRenewalRetrySeconds = 30;
} // namespace

std::optional<ScopeExit> SessionStore::enterRenewal(Ticket ticket)
{
    if (m_renewalTicket == ticket)
        return ScopeExit();
    if (m_renewalTicket != 0)
        return std::nullopt;
    m_renewalTicket = ticket;
    return ScopeExit([this, alive = m_lifetime.token()] {
        if (!alive)
            return;
        m_renewalTicket = 0;
        auto ended = std::exchange(m_renewalEnded, base::Deferred<bool>());
        ended.resolve(true);
    });
}

base::Task<SessionStore::RenewalResult> SessionStore::renewOnce(
    Ticket ticket, std::string refreshToken, std::string forUser, Keep keep)
{
    auto alive = m_lifetime.token();
    if (keep == Keep::yes && !mayApply(ticket)) {
        base::logDecision("renewal", "not started: a later session or a sign-out came first");
        co_return RenewalResult { Renewal::superseded, std::nullopt };
    }
    auto flight = enterRenewal(ticket);
    if (!flight) {
        // The renewal under way brings newer tokens than these anyway.
        base::logDecision("renewal", "not started: another renewal is under way");
        co_return RenewalResult { Renewal::superseded, std::nullopt };
    }
    auto renewed = co_await m_client->refresh(std::move(refreshToken));
    if (!alive)
        co_return RenewalResult { Renewal::superseded, std::nullopt };
    if (!renewed) {
        const BackendError& error = renewed.error();
        if (refusedForGood(error)) {
            base::logDecision("renewal", "refused for good: status ", error.status, " ", error.code);
            co_return RenewalResult { Renewal::refusedForGood, std::nullopt };
        }
        base::logDecision("renewal", "no answer that decides: status ", error.status, " ", error.code);
        co_return RenewalResult { Renewal::unavailable, std::nullopt };
    }
    if (!sameUserId(renewed->userId, forUser)) {
        // A refresh token of another account (a page's storage is not to be trusted): that
        // account must never become this client's session.
        base::logDecision("renewal", "answered for another account: dropped");
        co_return RenewalResult { Renewal::foreign, std::nullopt };
    }
    base::logDecision("renewal", "renewed, lifetime ", static_cast<long long>(renewed->expiresIn), " s");
    learnClock(*renewed);
    // Whatever becomes of it, these are now the only live tokens of that session: a sign-out
    // that came meanwhile ends the session with them.
    m_lastRenewed = *renewed;
    if (keep == Keep::no)
        co_return RenewalResult { Renewal::renewed, std::move(*renewed) };
    const bool spreadAll = co_await spread(ticket, *renewed);
    if (!alive || !spreadAll) {
        base::logDecision("renewal", "the renewed session is not the newest: dropped");
        co_return RenewalResult { Renewal::superseded, std::nullopt };
    }
    co_return RenewalResult { Renewal::renewed, std::move(*renewed) };
}

base::Task<bool> SessionStore::spread(Ticket ticket, BackendSession newSession)
{
    auto alive = m_lifetime.token();
    if (!hold(ticket, newSession, false))
        co_return false;
    // The pages get the tokens also when the storage failed, as theirs may be spent.
    const bool live = co_await storageSettled();
    if (!live || !alive || !mayApply(ticket))
        co_return false;
    std::string document = pageDocument(newSession);
    m_webViews.installSession(document);
    co_await m_webViews.writePageSession(std::move(document));
    co_return true;
}

base::Task<std::optional<BackendSession>> SessionStore::checkHandedOver(
    std::string accessToken, std::string refreshToken, double expiry)
{
    auto alive = m_lifetime.token();
    auto user = co_await m_client->user(accessToken);
    if (!alive)
        co_return std::nullopt;
    if (!user) {
        base::logDecision("session", "handed-over tokens not confirmed: status ", user.error().status, " ",
            user.error().code, "; the held session stays");
        co_return std::nullopt;
    }
    // Only a renewal of the held session is followed: another account's tokens, whoever hands
    // them over, never replace the user the windows show.
    const auto subject = jwtSubject(accessToken);
    if (!session() || !sameUserId(user->id, session()->userId) || !subject || !sameUserId(*subject, user->id)) {
        base::logDecision(
            "session", "handed-over tokens are not the held user's: refused, the pages get the held session");
        // The page that handed them over keeps them in its storage; it goes back to the user
        // the windows show.
        if (session())
            co_await m_webViews.writePageSession(pageDocument(*session()));
        co_return std::nullopt;
    }
    BackendSession taken;
    taken.accessToken = std::move(accessToken);
    taken.refreshToken = std::move(refreshToken);
    taken.expiresAt = expiry;
    // The lifetime it was issued with, which decides when it is renewed ahead of the pages.
    const auto issuedAt = jwtIssuedAt(taken.accessToken);
    taken.expiresIn = issuedAt && *issuedAt < expiry ? expiry - *issuedAt : expiry - backendNow();
    taken.userId = user->id;
    taken.email = user->email;
    taken.createdAt = user->createdAt;
    co_return taken;
}

base::Task<bool> SessionStore::confirmedByBackend(BackendSession candidate)
{
    auto alive = m_lifetime.token();
    auto user = co_await m_client->user(candidate.accessToken);
    if (!alive)
        co_return false;
    const auto subject = jwtSubject(candidate.accessToken);
    const bool confirmed = user && session() && sameUserId(user->id, session()->userId) && subject
        && sameUserId(*subject, user->id) && sameUserId(candidate.userId, user->id);
    if (!confirmed)
        base::logDecision("session", "the pages' stored session is not confirmed by the backend: ignored");
    co_return confirmed;
}

base::Task<void> SessionStore::adoptSession(std::string accessToken, std::string refreshToken)
{
    if (session() && session()->accessToken == accessToken)
        co_return;
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    if (ticket == kRefused)
        co_return;
    const auto expiry = jwtExpiry(accessToken);
    if (!expiry) {
        base::logDecision("session", "handed-over tokens ignored: the access token is unreadable");
        co_return;
    }
    if (*expiry <= backendNow()) {
        // An expired access token is renewed with its refresh token, and the renewal reaches
        // every page; a refusal concerns the page's tokens, not the session held here. Only
        // the held user's renewal is followed.
        if (!session())
            co_return;
        base::logDecision("session", "handed-over access token expired: renewing with the page's refresh token");
        auto renewal = co_await renewOnce(ticket, std::move(refreshToken), session()->userId);
        (void)renewal;
        co_return;
    }
    auto taken = co_await checkHandedOver(std::move(accessToken), std::move(refreshToken), *expiry);
    if (!alive || !taken || !hold(ticket, *taken, false))
        co_return;
    base::logDecision("session", "took over the tokens a page renewed");
    const bool live = co_await storageSettled();
    if (!live || !alive || !mayApply(ticket))
        co_return;
    m_webViews.installSession(pageDocument(*taken));
}

void SessionStore::retryConnection()
{
    if (!waitingForHub() || m_reconnecting || !session())
        return;
    base::spawn(reconnect());
}

base::Task<void> SessionStore::reconnect()
{
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    if (ticket == kRefused || !session())
        co_return;
    m_reconnecting = true;
    ScopeExit attempt([this, alive] {
        if (alive)
            m_reconnecting = false;
    });
    base::logDecision("session", "trying the hub again with the kept session");
    BackendSession kept = *session();
    if (sessionNeedsRefresh(kept, backendNow())) {
        auto renewal = co_await renewKeptSession(ticket, kept);
        if (!alive)
            co_return;
        switch (renewal.outcome) {
        case Renewal::renewed:
            kept = std::move(*renewal.session);
            break;
        case Renewal::refusedForGood:
        case Renewal::foreign:
            // The kept session is over; the sign-in screen stays, without the promise of a
            // retry.
            if (mayApply(ticket)) {
                base::logDecision("session", "the kept session was refused for good: forgotten");
                wantStored(std::nullopt);
                session.set(std::nullopt);
                waitingForHub.set(false);
                notice.set(std::nullopt);
            }
            co_return;
        case Renewal::unavailable:
        case Renewal::superseded:
            // The hub is still away, or a newer session is on its way.
            co_return;
        }
    }
    co_await applySession(ticket, std::move(kept));
}

void SessionStore::refreshIfDue()
{
    if (m_renewalTicket != 0 || phase() != Phase::signedIn || !session())
        return;
    const auto due = refreshAheadAt(*session());
    if (!due || backendNow() < *due || now() < m_nextRenewalTry)
        return;
    base::spawn(refreshAhead());
}

base::Task<void> SessionStore::refreshAhead()
{
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    if (ticket == kRefused || !session())
        co_return;
    // The whole look, the read of the pages included, is one renewal: a second look must not
    // start from tokens this one is about to spend.
    auto flight = enterRenewal(ticket);
    if (!flight)
        co_return;
    BackendSession newest = *session();
    const BackendSession held = newest;
    bool fromPages = false;
    // A page may have renewed the session without handing it over: its refresh token is the
    // one that may still be spent.
    auto pages = co_await m_webViews.readPageSession();
    if (!alive)
        co_return;
    if (!pages.answered) {
        // No page could be asked: one may still hold newer tokens (renewed just before the
        // last run ended), which it hands over when it starts. Pages that are not live do not
        // renew either, so waiting for the next look spends nothing.
        base::logDecision("renewal", "due, but no live page answered: waiting for the next look");
        co_return;
    }
    if (pages.document && session()) {
        if (auto newer = newerSessionInDocument(*pages.document, *session(), backendNow())) {
            base::logDecision("renewal", "a page holds newer tokens: starting from them");
            newest = std::move(*newer);
            fromPages = true;
        }
    }
    const auto due = refreshAheadAt(newest);
    if (fromPages && due && backendNow() < *due) {
        // Taken without spending anything, so only once the backend vouches for them.
        const bool confirmed = co_await confirmedByBackend(newest);
        if (!alive)
            co_return;
        if (confirmed) {
            base::logDecision("renewal", "the pages' newer tokens are not due yet: taking them");
            co_await spread(ticket, std::move(newest));
            co_return;
        }
        newest = held;
        fromPages = false;
    }
    base::logDecision("renewal", "due: renewing ahead of the pages");
    auto renewal = co_await renewOnce(ticket, newest.refreshToken, held.userId);
    if (!alive)
        co_return;
    if (fromPages && (renewal.outcome == Renewal::refusedForGood || renewal.outcome == Renewal::foreign)) {
        // What the pages' storage held was no renewal of the held session (a page's script may
        // write anything there): the held session's own refresh token is still the one to use.
        base::logDecision("renewal", "the pages' tokens were refused: renewing the held session instead");
        newest = held;
        renewal = co_await renewOnce(ticket, newest.refreshToken, held.userId);
        if (!alive)
            co_return;
    }
    switch (renewal.outcome) {
    case Renewal::renewed:
    case Renewal::superseded:
        co_return;
    case Renewal::unavailable:
        m_nextRenewalTry = now() + kRenewalRetrySeconds;
        co_return;
    case Renewal::refusedForGood:
    case Renewal::foreign:
        break;
    }
    // A page may have spent that token a moment ago: its tokens are then the newest.
    auto again = co_await m_webViews.readPageSession();
    if (!alive)
        co_return;
    if (again.document) {
        if (auto renewedByPage = newerSessionInDocument(*again.document, newest, backendNow())) {
            const bool confirmed = co_await confirmedByBackend(*renewedByPage);
            if (!alive)
                co_return;
            if (confirmed) {
                base::logDecision("renewal", "refused, but a page renewed meanwhile: taking its tokens");
                co_await spread(ticket, std::move(*renewedByPage));
                co_return;
            }
        }
    }
    // The session has ended at the backend: nothing can renew it, and staying in the window
    // would only end in pages that fail one by one.
    if (!mayApply(ticket))
        co_return;
    base::logDecision("renewal", "the session ended at the backend: signing out");
    notice.set(Notice::sessionEnded);
    co_await signOut();
}

base::Task<void> SessionStore::keepNewestFromPages()
{
    auto alive = m_lifetime.token();
    if (m_renewalTicket != 0) {
        // Its answer rotates the refresh token: it must reach the storage before the end.
        auto ended = m_renewalEnded;
        const bool live = co_await ended;
        if (!live || !alive)
            co_return;
    }
    if (!session())
        co_return;
    const Ticket ticket = beginWrite();
    if (ticket == kRefused)
        co_return;
    auto pages = co_await m_webViews.readPageSession();
    if (!alive)
        co_return;
    if (pages.document && session()) {
        if (auto fromPages = newerSessionInDocument(*pages.document, *session(), backendNow())) {
            const bool confirmed = co_await confirmedByBackend(*fromPages);
            if (!alive)
                co_return;
            if (confirmed) {
                base::logDecision("session", "quit: a page holds newer tokens, keeping them");
                hold(ticket, std::move(*fromPages), false);
            }
        }
    }
    const bool settled = co_await storageSettled();
    (void)settled;
}

base::Task<void> SessionStore::renewBeforeSleep()
{
    if (m_renewalTicket != 0) {
        auto ended = m_renewalEnded;
        co_await ended;
        co_return;
    }
    // Lifetimes too short to renew ahead of the pages are theirs to renew.
    if (phase() != Phase::signedIn || !session() || !refreshAheadAt(*session()))
        co_return;
    const double remaining = session()->expiresAt - now();
    if (remaining >= session()->expiresIn / 2) {
        base::logDecision("renewal", "going to sleep: more than half the lifetime remains");
        co_return;
    }
    base::logDecision("renewal", "going to sleep: renewing first");
    co_await refreshAhead();
}

} // namespace session
