#include "session/SessionStore.hpp"

#include "session/CodeVerifier.hpp"
#include "session/RefreshAhead.hpp"
#include "session/SectionAccess.hpp"
#include "session/SessionDocument.hpp"
#include "session/SettingRow.hpp"
#include "session/SupabaseWire.hpp"

#include <chrono>
#include <utility>

namespace session {
namespace {
    // A refresh the service refused for good (not a rate limit or a timeout of its own):
    // the stored session can never be refreshed again.
    bool refusedForGood(const BackendError& error)
    {
        return error.kind == BackendError::Kind::Service && error.status >= 400 && error.status < 500
            && error.status != 408 && error.status != 429;
    }

    // A renewal that failed (the network, the service) is tried again after this long, while
    // the session lasts.
    constexpr double kRenewalRetrySeconds = 30;

    // Runs a storage call whose outcome changes nothing.
    base::Task<void> discard(base::Task<base::Expected<void, SecretStorageError>> call)
    {
        auto done = co_await call;
        (void)done;
    }
} // namespace

class SessionStore::RenewalFlight {
public:
    explicit RenewalFlight(SessionStore& store)
        : m_store(store)
        , m_alive(store.m_lifetime.token())
    {
        store.m_renewing = true;
    }
    ~RenewalFlight()
    {
        if (!m_alive)
            return;
        m_store.m_renewing = false;
        auto ended = std::exchange(m_store.m_renewalEnded, base::Deferred<bool>());
        ended.resolve(true);
    }
    RenewalFlight(const RenewalFlight&) = delete;
    RenewalFlight& operator=(const RenewalFlight&) = delete;

private:
    SessionStore& m_store;
    base::LifetimeToken m_alive;
};

SessionStore::SessionStore(SessionStoreOptions options, std::unique_ptr<SecretStorage> storage,
    std::unique_ptr<RemovalMark> removalMark, std::unique_ptr<BackendClient> client, WebPool& webViews)
    : m_options(std::move(options))
    , m_storage(std::move(storage))
    , m_removalMark(std::move(removalMark))
    , m_client(std::move(client))
    , m_webViews(webViews)
{
    base::spawn(restoreSession());
}

SessionStore::~SessionStore()
{
    // Flows waiting for the storage end here, without touching the store.
    m_storageStopped.resolve(false);
    m_renewalEnded.resolve(false);
}

double SessionStore::now() const
{
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string SessionStore::verifierKey() const { return m_options.storageKey + "-code-verifier"; }

SessionStore::Ticket SessionStore::beginWrite()
{
    // While a sign-out runs, the pages may still report the tokens they held before it; a
    // flow that starts then must never bring them back.
    if (m_signOutsRunning > 0)
        return kRefused;
    return ++m_tickets;
}

bool SessionStore::mayApply(Ticket ticket) const
{
    return ticket != kRefused && ticket >= m_appliedTicket && ticket > m_signOutTicket;
}

bool SessionStore::hold(Ticket ticket, BackendSession newSession, bool fromStorage)
{
    if (!mayApply(ticket))
        return false;
    // Whatever order the answers come in, tokens that expire sooner than the held ones of the
    // same user are older: their refresh token may have been spent already.
    if (session() && sameUserId(session()->userId, newSession.userId) && newSession.expiresAt < session()->expiresAt)
        return false;
    m_appliedTicket = ticket;
    if (fromStorage && !m_storageWriting && m_storageWrittenVersion == m_storageWantedVersion) {
        m_storageWanted = newSession;
        m_storageWrittenVersion = ++m_storageWantedVersion;
    } else {
        wantStored(newSession);
    }
    session.set(std::move(newSession));
    return true;
}

void SessionStore::wantStored(std::optional<BackendSession> wanted)
{
    m_storageWanted = std::move(wanted);
    ++m_storageWantedVersion;
    if (!m_storageWriting)
        base::spawn(writeStorage());
}

base::Task<void> SessionStore::writeStorage()
{
    auto alive = m_lifetime.token();
    m_storageWriting = true;
    while (m_storageWrittenVersion != m_storageWantedVersion) {
        const auto version = m_storageWantedVersion;
        base::Expected<void, SecretStorageError> written;
        if (m_storageWanted) {
            written = co_await m_storage->storeItem(m_options.storageKey, serializeStoredSession(*m_storageWanted));
        } else {
            // Marked before it is tried, so that neither a failure nor the end of the process
            // halfway lets the next launch restore what is being removed.
            m_removalMark->set(true);
            written = co_await m_storage->removeItem(m_options.storageKey);
        }
        if (!alive)
            co_return;
        if (written) {
            // Removed, or replaced by a newer session: nothing is owed any more.
            m_removalMark->set(false);
            m_storageWrittenVersion = version;
        } else if (version == m_storageWantedVersion) {
            break; // Left for a retry; the session stays held for this run meanwhile.
        }
    }
    m_storageWriting = false;
    const bool behind = m_storageWrittenVersion != m_storageWantedVersion;
    storagePending.set(behind);
    signInUnsaved.set(behind && m_storageWanted.has_value());
    auto stopped = std::exchange(m_storageStopped, base::Deferred<bool>());
    stopped.resolve(true);
}

base::Task<void> SessionStore::endUnsavedSession()
{
    if (!signInUnsaved() || !session())
        co_return;
    auto ended = co_await m_client->revoke(session()->accessToken, RevokeScope::local);
    (void)ended;
}

void SessionStore::retryStorage()
{
    if (!m_storageWriting && m_storageWrittenVersion != m_storageWantedVersion)
        base::spawn(writeStorage());
}

base::Task<bool> SessionStore::storageSettled()
{
    if (!m_storageWriting)
        co_return true;
    auto stopped = m_storageStopped;
    const bool live = co_await stopped;
    co_return live;
}

base::Task<void> SessionStore::restoreSession()
{
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    if (m_removalMark->isSet()) {
        // The user signed out of the stored session, but it could not be removed then.
        wantStored(std::nullopt);
        phase.set(Phase::signedOut);
        co_return;
    }
    auto stored = co_await loadStoredSession(ticket);
    if (!alive || !mayApply(ticket))
        co_return;
    if (!stored) {
        phase.set(Phase::signedOut);
        co_return;
    }
    co_await applySession(ticket, std::move(*stored));
}

base::Task<std::optional<BackendSession>> SessionStore::loadStoredSession(Ticket ticket)
{
    auto alive = m_lifetime.token();
    auto stored = co_await m_storage->retrieveItem(m_options.storageKey);
    if (!alive || !stored || !stored.value())
        co_return std::nullopt;
    std::optional<BackendSession> held = parseStoredSession(*stored.value());
    if (!held) {
        // Not a session this application can read: there is nothing in it worth keeping.
        if (mayApply(ticket))
            wantStored(std::nullopt);
        co_return std::nullopt;
    }
    if (sessionNeedsRefresh(*held, now())) {
        auto flight = std::make_unique<RenewalFlight>(*this);
        auto refreshed = co_await m_client->refresh(held->refreshToken);
        if (!alive)
            co_return std::nullopt;
        flight.reset();
        if (refreshed) {
            if (!hold(ticket, *refreshed, false))
                co_return std::nullopt;
            // The rotated refresh token is stored before the session is used.
            const bool live = co_await storageSettled();
            if (!live || !alive)
                co_return std::nullopt;
            co_return std::move(*refreshed);
        }
        // The stored session can never be used again: forget it, unless something newer
        // has replaced it meanwhile. An offline or overloaded service leaves it for later,
        // and a session that has not quite expired stays usable until then.
        if (refusedForGood(refreshed.error())) {
            if (mayApply(ticket))
                wantStored(std::nullopt);
            co_return std::nullopt;
        }
        if (!(held->expiresAt > now()))
            co_return std::nullopt;
    }
    if (!hold(ticket, *held, true))
        co_return std::nullopt;
    co_return held;
}

base::Task<void> SessionStore::applySession(Ticket ticket, BackendSession newSession)
{
    auto alive = m_lifetime.token();
    auto rows = co_await m_client->readRows(Profile::query(newSession.userId), newSession.accessToken);
    if (!alive || ticket < m_signOutTicket)
        co_return;
    const auto profiles = rows ? Profile::decodeAll(*rows) : std::nullopt;
    if (!profiles) {
        // The hub could not be reached: the pages get the session anyway, and it stays
        // stored for the next attempt.
        m_webViews.installSession(makeSessionDocument(session().value_or(newSession)));
        const bool haveProfile = profile().has_value();
        phase.set(haveProfile ? Phase::signedIn : Phase::signedOut);
        if (!haveProfile) {
            notice.set(std::string(kConnectionNotice));
            waitingForHub.set(true);
        }
        co_return;
    }
    if (profiles->empty()) {
        waitingForHub.set(false);
        notice.set(std::string(kInactiveNotice));
        co_await signOut();
        co_return;
    }
    Profile signedInProfile = profiles->front();

    // Without the global settings only the user's own switch-offs apply.
    auto settingRows = co_await m_client->readRows(SettingRow::sectionsQuery(), newSession.accessToken);
    if (!alive || ticket < m_signOutTicket)
        co_return;
    std::vector<SettingRow> settings;
    if (settingRows) {
        if (auto decoded = SettingRow::decodeAll(*settingRows))
            settings = std::move(*decoded);
    }

    auto disabled = formDisabledSections(settings, signedInProfile);
    profile.set(std::move(signedInProfile));
    disabledSections.set(std::move(disabled));
    // A takeover may have replaced the session meanwhile: the pages get the newest.
    m_webViews.installSession(makeSessionDocument(session().value_or(newSession)));
    notice.set(std::nullopt);
    waitingForHub.set(false);
    phase.set(Phase::signedIn);
}

base::Task<base::Expected<void, BackendError>> SessionStore::sendCode(std::string email)
{
    auto alive = m_lifetime.token();
    // The mailed link then only works together with the verifier kept here, so it cannot
    // sign anybody in elsewhere; the typed code does not need it.
    std::string verifier = makeCodeVerifier().value_or(std::string());
    if (!verifier.empty()) {
        auto stored = co_await m_storage->storeItem(verifierKey(), verifier);
        (void)stored;
        if (!alive)
            co_return base::unexpected(BackendError::network("the request was cancelled"));
    }
    auto sent = co_await m_client->requestCode(std::move(email), std::move(verifier));
    co_return sent;
}

base::Task<base::Expected<void, BackendError>> SessionStore::verifyCode(std::string email, std::string code)
{
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    auto checked = co_await m_client->checkCode(std::move(email), std::move(code));
    if (!checked)
        co_return base::unexpected(std::move(checked).error());
    if (!checked.value())
        co_return base::unexpected(BackendError::authenticationRequired("the code was accepted without a session"));
    if (!alive)
        co_return base::Expected<void, BackendError> {};
    // The verifier has served its purpose once a code was accepted.
    base::spawn(discard(m_storage->removeItem(verifierKey())));
    BackendSession issued = std::move(*checked.value());
    if (!hold(ticket, issued, false))
        co_return base::Expected<void, BackendError> {};
    const bool live = co_await storageSettled();
    if (!live || !alive || !mayApply(ticket))
        co_return base::Expected<void, BackendError> {};
    co_await applySession(ticket, std::move(issued));
    co_return base::Expected<void, BackendError> {};
}

base::Task<void> SessionStore::signOut()
{
    auto alive = m_lifetime.token();
    m_signOutTicket = ++m_tickets;
    ++m_signOutsRunning;
    // Whichever way this flow ends, the refusal of new session writes ends with it.
    struct Running {
        SessionStore* store;
        base::LifetimeToken alive;
        ~Running()
        {
            if (alive)
                --store->m_signOutsRunning;
        }
    } running { this, alive };
    std::optional<std::string> accessToken;
    if (session()) {
        accessToken = session()->accessToken;
    } else {
        // Nothing held yet (the stored session is still being restored): the stored one ends.
        auto stored = co_await m_storage->retrieveItem(m_options.storageKey);
        if (!alive)
            co_return;
        if (stored && stored.value()) {
            if (auto parsed = parseStoredSession(*stored.value()))
                accessToken = parsed->accessToken;
        }
    }
    // Forgotten here first, so that nothing of it remains whatever the backend answers.
    wantStored(std::nullopt);
    base::spawn(discard(m_storage->removeItem(verifierKey())));
    const bool live = co_await storageSettled();
    if (!live || !alive)
        co_return;
    if (accessToken) {
        // A failed revocation must not keep the user signed in here.
        auto revoked = co_await m_client->revoke(*accessToken, RevokeScope::global);
        (void)revoked;
        if (!alive)
            co_return;
    }
    session.set(std::nullopt);
    profile.set(std::nullopt);
    disabledSections.set({});
    waitingForHub.set(false);
    co_await m_webViews.resetWeb();
    if (!alive)
        co_return;
    phase.set(Phase::signedOut);
}

base::Task<std::optional<BackendSession>> SessionStore::takeOver(std::string accessToken, std::string refreshToken)
{
    auto alive = m_lifetime.token();
    const auto expiry = jwtExpiry(accessToken);
    if (!expiry)
        co_return std::nullopt;
    // An expired access token is renewed with its refresh token; a refusal then concerns
    // the page's tokens, not the session held here, which stays.
    if (*expiry <= now()) {
        // A renewal under way brings newer tokens than these anyway.
        if (m_renewing)
            co_return std::nullopt;
        RenewalFlight flight(*this);
        auto renewed = co_await m_client->refresh(std::move(refreshToken));
        if (!alive || !renewed)
            co_return std::nullopt;
        co_return std::move(*renewed);
    }
    auto user = co_await m_client->user(accessToken);
    if (!alive || !user)
        co_return std::nullopt;
    BackendSession taken;
    taken.accessToken = std::move(accessToken);
    taken.refreshToken = std::move(refreshToken);
    taken.expiresAt = *expiry;
    // The lifetime it was issued with, which decides when it is renewed ahead of the pages.
    const auto issuedAt = jwtIssuedAt(taken.accessToken);
    taken.expiresIn = issuedAt && *issuedAt < *expiry ? *expiry - *issuedAt : *expiry - now();
    taken.userId = user->id;
    taken.email = user->email;
    taken.createdAt = user->createdAt;
    co_return taken;
}

base::Task<void> SessionStore::adoptSession(std::string accessToken, std::string refreshToken)
{
    if (session() && session()->accessToken == accessToken)
        co_return;
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    if (ticket == kRefused)
        co_return;
    auto taken = co_await takeOver(std::move(accessToken), std::move(refreshToken));
    if (!alive || !taken || !hold(ticket, *taken, false))
        co_return;
    const bool live = co_await storageSettled();
    if (!live || !alive || !mayApply(ticket))
        co_return;
    m_webViews.installSession(makeSessionDocument(*taken));
}

std::vector<sections::AppSection> SessionStore::visibleSections() const
{
    return session::visibleSections(profile(), disabledSections());
}

void SessionStore::pageRequestedSignOut() { base::spawn(signOut()); }

void SessionStore::pageRefreshedSession(std::string accessToken, std::string refreshToken)
{
    base::spawn(adoptSession(std::move(accessToken), std::move(refreshToken)));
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
    struct Attempt {
        SessionStore* store;
        base::LifetimeToken alive;
        ~Attempt()
        {
            if (alive)
                store->m_reconnecting = false;
        }
    } attempt { this, alive };
    BackendSession kept = *session();
    if (sessionNeedsRefresh(kept, now())) {
        if (m_renewing)
            co_return;
        auto flight = std::make_unique<RenewalFlight>(*this);
        auto refreshed = co_await m_client->refresh(kept.refreshToken);
        if (!alive)
            co_return;
        flight.reset();
        if (!refreshed) {
            // Refused for good: the kept session is over; the sign-in screen stays, without
            // the promise of a retry. Otherwise the hub is still away.
            if (refusedForGood(refreshed.error()) && mayApply(ticket)) {
                wantStored(std::nullopt);
                session.set(std::nullopt);
                waitingForHub.set(false);
                notice.set(std::nullopt);
            }
            co_return;
        }
        if (!hold(ticket, *refreshed, false))
            co_return;
        const bool live = co_await storageSettled();
        if (!live || !alive || !mayApply(ticket))
            co_return;
        kept = std::move(*refreshed);
    }
    co_await applySession(ticket, std::move(kept));
}

void SessionStore::refreshIfDue()
{
    if (m_renewing || phase() != Phase::signedIn || !session())
        return;
    const auto due = refreshAheadAt(*session());
    if (!due || now() < *due || now() < m_nextRenewalTry)
        return;
    base::spawn(refreshAhead());
}

base::Task<void> SessionStore::refreshAhead()
{
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    if (ticket == kRefused || !session())
        co_return;
    RenewalFlight flight(*this);
    BackendSession newest = *session();
    // A page may have renewed the session without handing it over: its refresh token is the
    // one that may still be spent.
    auto pages = co_await m_webViews.readPageSession();
    if (!alive)
        co_return;
    if (!pages.answered) {
        // No page could be asked: one may still hold newer tokens (renewed just before the
        // last run ended), which it hands over when it starts. Pages that are not live do not
        // renew either, so waiting for the next look spends nothing.
        co_return;
    }
    if (pages.document && session()) {
        if (auto fromPages = newerSessionInDocument(*pages.document, *session(), now()))
            newest = std::move(*fromPages);
    }
    const auto due = refreshAheadAt(newest);
    if (due && now() < *due) {
        co_await spreadRenewal(ticket, std::move(newest));
        co_return;
    }
    auto renewed = co_await m_client->refresh(newest.refreshToken);
    if (!alive)
        co_return;
    if (!renewed) {
        if (!refusedForGood(renewed.error())) {
            // The network or the service: tried again a little later.
            m_nextRenewalTry = now() + kRenewalRetrySeconds;
            co_return;
        }
        // A page may have spent that token a moment ago: its tokens are then the newest.
        auto again = co_await m_webViews.readPageSession();
        if (!alive)
            co_return;
        if (again.document) {
            if (auto fromPages = newerSessionInDocument(*again.document, newest, now())) {
                co_await spreadRenewal(ticket, std::move(*fromPages));
                co_return;
            }
        }
        // The session has ended at the backend: nothing can renew it, and staying in the
        // window would only end in pages that fail one by one.
        if (!mayApply(ticket))
            co_return;
        notice.set(std::string(kSessionEndedNotice));
        co_await signOut();
        co_return;
    }
    co_await spreadRenewal(ticket, std::move(*renewed));
}

base::Task<void> SessionStore::spreadRenewal(Ticket ticket, BackendSession renewed)
{
    auto alive = m_lifetime.token();
    if (!hold(ticket, renewed, false))
        co_return;
    // The secret storage first: should the process end halfway, the next launch still holds
    // the newest refresh token. The pages get the tokens also when the storage failed, as
    // theirs are spent.
    const bool live = co_await storageSettled();
    if (!live || !alive || !mayApply(ticket))
        co_return;
    std::string document = makeSessionDocument(renewed);
    m_webViews.installSession(document);
    co_await m_webViews.writePageSession(std::move(document));
}

base::Task<void> SessionStore::keepNewestFromPages()
{
    auto alive = m_lifetime.token();
    if (m_renewing) {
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
        if (auto fromPages = newerSessionInDocument(*pages.document, *session(), now()))
            hold(ticket, std::move(*fromPages), false);
    }
    const bool settled = co_await storageSettled();
    (void)settled;
}

} // namespace session
