// The session store's sign-in flows: the restore at launch, a code sign-in, reading the
// profile, and the sign-out.
#include "base/DecisionLog.hpp"
#include "session/CodeVerifier.hpp"
#include "session/SectionAccess.hpp"
#include "session/SessionDocument.hpp"
#include "session/SessionStore.hpp"
#include "session/SettingRow.hpp"
#include "session/SupabaseWire.hpp"

#include <tuple>
#include <utility>

namespace session {

base::Task<void> SessionStore::restoreSession()
{
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    m_restoring = true;
    ScopeExit restoring([this, alive] {
        if (alive)
            m_restoring = false;
    });
    if (m_keyring.removalOwed()) {
        // The user signed out of the stored session, but it could not be removed then.
        base::logDecision("session", "launch: a removal is owed, the stored session is not restored");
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
    if (!(stored->expiresAt > backendNow())) {
        // Expired and not renewable now (the network, the service): the kept session is
        // perfectly good once the hub answers, so the client waits for it rather than ask
        // for a new code.
        base::logDecision("session", "launch: the kept session expired and the hub is away: waiting for it");
        phase.set(Phase::signedOut);
        notice.set(Notice::connection);
        waitingForHub.set(true);
        co_return;
    }
    co_await applySession(ticket, std::move(*stored));
}

void SessionStore::retryKeyring()
{
    if (!waitingForKeyring() || m_restoring || session() || phase() == Phase::signedIn)
        return;
    base::logDecision("keyring", "looking at the secret storage again");
    base::spawn(restoreSession());
}

base::Task<std::optional<BackendSession>> SessionStore::loadStoredSession(Ticket ticket)
{
    auto alive = m_lifetime.token();
    auto stored = co_await m_storage->retrieveItem(m_options.storageKey);
    if (!alive)
        co_return std::nullopt;
    if (!stored) {
        // A kept session may be in there: the sign-in screen says so and the store looks again
        // (KeyringRetry), rather than ask for a code while the session sits in the keyring.
        const bool absent = stored.error().kind == SecretStorageError::Kind::absent;
        base::logDecision("session", "launch: the keyring could not be read",
            absent ? " (no secret service)" : " (locked or not answering)", ": waiting for it");
        notice.set(absent ? Notice::keyringMissing : Notice::keyringLocked);
        waitingForKeyring.set(true);
        co_return std::nullopt;
    }
    if (waitingForKeyring()) {
        waitingForKeyring.set(false);
        notice.set(std::nullopt);
    }
    if (!stored.value()) {
        base::logDecision("session", "launch: no stored session");
        co_return std::nullopt;
    }
    std::optional<BackendSession> held = parseStoredSession(*stored.value());
    if (held && !m_clock.known()) {
        m_clock.assume(held->clockOffset);
        clockOff.set(m_clock.machineClockIsOff());
    }
    if (!held) {
        // Not a session this application can read: there is nothing in it worth keeping.
        base::logDecision("session", "launch: the stored item is not a session, removed");
        if (mayApply(ticket))
            wantStored(std::nullopt);
        co_return std::nullopt;
    }
    if (sessionNeedsRefresh(*held, backendNow())) {
        base::logDecision("session", "launch: the stored session expires within the margin, renewing it");
        auto renewal = co_await renewKeptSession(ticket, *held);
        if (!alive)
            co_return std::nullopt;
        switch (renewal.outcome) {
        case Renewal::renewed:
            co_return std::move(renewal.session);
        case Renewal::superseded:
            co_return std::nullopt;
        case Renewal::refusedForGood:
        case Renewal::foreign:
            // The stored session can never be used again: forget it, unless something newer
            // has replaced it meanwhile.
            if (mayApply(ticket))
                wantStored(std::nullopt);
            co_return std::nullopt;
        case Renewal::unavailable:
            // An offline or overloaded service leaves it for later: a session that has not
            // quite expired stays usable until then, an expired one waits for the hub.
            base::logDecision("session", "launch: the stored session cannot be renewed now: keeping it");
            break;
        }
    }
    if (!hold(ticket, *held, true))
        co_return std::nullopt;
    co_return held;
}

base::Task<SessionStore::RenewalResult> SessionStore::renewKeptSession(Ticket ticket, BackendSession kept)
{
    auto alive = m_lifetime.token();
    // The last run may have ended without taking the tokens a page renewed: the hub's storage
    // then holds the newest refresh token, and the kept one may be spent.
    std::string refreshToken = kept.refreshToken;
    auto pages = co_await m_webViews.readKeptPageSession();
    if (!alive)
        co_return RenewalResult {};
    if (pages.document) {
        if (auto newer = newerSessionInDocument(*pages.document, kept, backendNow())) {
            base::logDecision("session", "the hub's storage holds newer tokens: renewing from them");
            refreshToken = newer->refreshToken;
        }
    }
    auto renewal = co_await renewOnce(ticket, refreshToken, kept.userId);
    if (!alive || refreshToken == kept.refreshToken
        || (renewal.outcome != Renewal::refusedForGood && renewal.outcome != Renewal::foreign))
        co_return renewal;
    // What the storage held was no renewal of the kept session (a page's script may write
    // anything there): the kept refresh token is the one to use.
    base::logDecision("session", "the storage's tokens were refused: renewing the kept ones");
    co_return co_await renewOnce(ticket, kept.refreshToken, kept.userId);
}

base::Task<void> SessionStore::applySession(Ticket ticket, BackendSession newSession)
{
    auto alive = m_lifetime.token();
    // The global section settings are asked for together with the profile, not after it: the
    // window waits for both, and one round trip to the hub is enough for the two.
    const auto startReads = [this](const BackendSession& signingIn) {
        return std::pair { base::startNow(m_client->readRows(Profile::query(signingIn.userId), signingIn.accessToken)),
            base::startNow(m_client->readRows(SettingRow::sectionsQuery(), signingIn.accessToken)) };
    };
    auto [profileRead, settingRowsRead] = startReads(newSession);
    auto rows = co_await profileRead;
    if (!alive || ticket < m_signOutTicket)
        co_return;
    if (!rows && rows.error().status == 401) {
        // The backend no longer takes this access token (the machine's clock is off, or it ended
        // early): not a hub that is away, but a session to renew, then read with again.
        base::logDecision("session", "the profile read was refused (401): renewing, then reading again");
        auto renewal = co_await renewKeptSession(ticket, newSession);
        if (!alive)
            co_return;
        if (renewal.outcome == Renewal::refusedForGood || renewal.outcome == Renewal::foreign) {
            if (mayApply(ticket)) {
                base::logDecision("session", "the session was refused for good: forgotten");
                wantStored(std::nullopt);
                session.set(std::nullopt);
                waitingForHub.set(false);
                phase.set(Phase::signedOut);
            }
            co_return;
        }
        if (renewal.outcome == Renewal::renewed) {
            newSession = std::move(*renewal.session);
            std::tie(profileRead, settingRowsRead) = startReads(newSession);
            rows = co_await profileRead;
            if (!alive || ticket < m_signOutTicket)
                co_return;
        }
    }
    const auto profiles = rows ? Profile::decodeAll(*rows) : std::nullopt;
    if (!profiles) {
        // The hub could not be reached: the pages get the session anyway, and it stays
        // stored for the next attempt.
        m_webViews.installSession(pageDocument(session().value_or(newSession)));
        const bool haveProfile = profile().has_value();
        if (rows)
            base::logDecision("session", "the profile could not be read: an unreadable answer");
        else
            base::logDecision("session", "the profile could not be read: status ", rows.error().status, " ",
                rows.error().code, haveProfile ? ", staying signed in" : ", waiting for the hub");
        phase.set(haveProfile ? Phase::signedIn : Phase::signedOut);
        if (!haveProfile) {
            const std::string failure = rows ? std::string() : rows.error().code;
            notice.set(failure == BackendError::kCertificateRefusedCode ? Notice::certificateRefused
                    : failure == BackendError::kProxyRefusedCode        ? Notice::proxyRefused
                                                                        : Notice::connection);
            waitingForHub.set(true);
        }
        co_return;
    }
    if (profiles->empty()) {
        base::logDecision("session", "no active profile: signing out");
        waitingForHub.set(false);
        notice.set(Notice::inactiveAccount);
        co_await signOut();
        co_return;
    }
    Profile signedInProfile = profiles->front();

    // Without the global settings only the user's own switch-offs apply.
    auto settingRows = co_await settingRowsRead;
    if (!alive || ticket < m_signOutTicket)
        co_return;
    std::vector<SettingRow> settings;
    if (settingRows) {
        if (auto decoded = SettingRow::decodeAll(*settingRows))
            settings = std::move(*decoded);
    } else {
        base::logDecision("session", "the global section settings could not be read: only the user's own apply");
    }

    auto disabled = formDisabledSections(settings, signedInProfile);
    profile.set(std::move(signedInProfile));
    disabledSections.set(std::move(disabled));
    // A takeover may have replaced the session meanwhile: the pages get the newest.
    m_webViews.installSession(pageDocument(session().value_or(newSession)));
    notice.set(std::nullopt);
    waitingForHub.set(false);
    base::logDecision("session", "signed in");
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
        if (!stored)
            base::logDecision("keyring", "the code flow's verifier could not be stored");
        if (!alive)
            co_return base::unexpected(BackendError::network("the request was cancelled"));
    }
    auto sent = co_await m_client->requestCode(std::move(email), std::move(verifier));
    if (!sent)
        base::logDecision("session", "sending a code failed: status ", sent.error().status, " ", sent.error().code);
    co_return sent;
}

base::Task<base::Expected<void, BackendError>> SessionStore::verifyCode(std::string email, std::string code)
{
    auto alive = m_lifetime.token();
    const Ticket ticket = beginWrite();
    auto checked = co_await m_client->checkCode(std::move(email), std::move(code));
    if (!checked) {
        base::logDecision(
            "session", "the code was not accepted: status ", checked.error().status, " ", checked.error().code);
        co_return base::unexpected(std::move(checked).error());
    }
    if (!checked.value()) {
        base::logDecision("session", "the code was accepted without a session");
        co_return base::unexpected(BackendError::authenticationRequired("the code was accepted without a session"));
    }
    if (!alive)
        co_return base::Expected<void, BackendError> {};
    // The verifier has served its purpose once a code was accepted.
    base::spawn(ignoreOutcome(m_storage->removeItem(verifierKey())));
    BackendSession issued = std::move(*checked.value());
    base::logDecision("session", "the code was accepted");
    learnClock(issued);
    if (!hold(ticket, issued, false))
        co_return base::Expected<void, BackendError> {};
    const bool live = co_await storageSettled();
    if (!live || !alive || !mayApply(ticket))
        co_return base::Expected<void, BackendError> {};
    co_await applySession(ticket, std::move(issued));
    co_return base::Expected<void, BackendError> {};
}

} // namespace session
