#include "session/SessionStore.hpp"

#include "base/DecisionLog.hpp"
#include "session/SectionAccess.hpp"
#include "session/SessionDocument.hpp"
#include "session/SupabaseWire.hpp"

#include <chrono>
#include <utility>

namespace session {

SessionStore::SessionStore(SessionStoreOptions options, std::unique_ptr<SecretStorage> storage,
    std::unique_ptr<RemovalMark> removalMark, std::unique_ptr<BackendClient> client, WebPool& webViews)
    : m_options(std::move(options))
    , m_storage(std::move(storage))
    , m_removalMark(std::move(removalMark))
    , m_client(std::move(client))
    , m_webViews(webViews)
    , m_keyring(*m_storage, *m_removalMark, m_options.storageKey, [this](bool behind, bool sessionUnsaved) {
        storagePending.set(behind);
        signInUnsaved.set(sessionUnsaved);
    })
{
    base::spawn(restoreSession());
}

SessionStore::~SessionStore()
{
    // Flows waiting for a renewal end here, without touching the store; those waiting for the
    // storage end with the writer.
    m_renewalEnded.resolve(false);
}

double SessionStore::now() const
{
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string SessionStore::verifierKey() const { return m_options.storageKey + "-code-verifier"; }

std::string SessionStore::pendingRevokeKey() const { return m_options.storageKey + "-pending-sign-out"; }

void SessionStore::learnClock(const BackendSession& issued)
{
    // The token was issued a moment ago: its issue time is the backend's clock now, to within
    // the answer's travel.
    if (auto issuedAt = jwtIssuedAt(issued.accessToken))
        m_clock.learn(*issuedAt, now());
    if (m_clock.machineClockIsOff() != clockOff())
        base::logDecision(
            "clock", "the machine's clock is ", static_cast<long long>(-m_clock.offset()), " s off the backend's");
    clockOff.set(m_clock.machineClockIsOff());
}

std::string SessionStore::pageDocument(const BackendSession& newSession) const
{
    return makeSessionDocument(newSession, m_clock.offset());
}

SessionStore::Ticket SessionStore::beginWrite()
{
    // While a sign-out runs, the pages may still report the tokens they held before it; a
    // flow that starts then must never bring them back.
    if (m_signOutsRunning > 0) {
        base::logDecision("session", "a flow started during a sign-out is refused");
        return kRefused;
    }
    return ++m_tickets;
}

bool SessionStore::mayApply(Ticket ticket) const
{
    return ticket != kRefused && ticket >= m_appliedTicket && ticket > m_signOutTicket;
}

bool SessionStore::hold(Ticket ticket, BackendSession newSession, bool fromStorage)
{
    if (!mayApply(ticket)) {
        base::logDecision("session", "not held: a later session or a sign-out came first");
        return false;
    }
    // Whatever order the answers come in, a held session newer than this one means this one
    // is older: its refresh token may have been spent already.
    if (session() && isNewerSession(*session(), newSession)) {
        base::logDecision("session", "not held: the held session of the same user is newer");
        return false;
    }
    m_appliedTicket = ticket;
    newSession.clockOffset = m_clock.offset();
    waitingForKeyring.set(false);
    if (fromStorage)
        m_keyring.adoptStored(newSession);
    else
        m_keyring.want(newSession);
    session.set(std::move(newSession));
    return true;
}

base::Task<void> SessionStore::endUnsavedSession()
{
    if (!signInUnsaved() || !session())
        co_return;
    base::logDecision("session", "quit: ending the session the keyring never took");
    auto ended = co_await m_client->revoke(session()->accessToken, RevokeScope::local);
    (void)ended;
}

void SessionStore::retryStorage() { m_keyring.retry(); }

std::vector<sections::AppSection> SessionStore::visibleSections() const
{
    return session::visibleSections(profile(), disabledSections());
}

void SessionStore::pageRequestedSignOut()
{
    base::logDecision("session", "a page asked to sign out");
    base::spawn(signOut());
}

void SessionStore::pageRefreshedSession(std::string accessToken, std::string refreshToken)
{
    base::spawn(adoptSession(std::move(accessToken), std::move(refreshToken)));
}

} // namespace session
