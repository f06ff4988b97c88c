#include "session/SessionStore.hpp"

#include "session/SectionAccess.hpp"
#include "session/SessionDocument.hpp"
#include "session/SettingRow.hpp"

namespace session {

SessionStore::SessionStore(
    std::unique_ptr<SecretStorage> storage, std::unique_ptr<BackendClient> client, WebPool& webViews)
    : m_storage(std::move(storage))
    , m_client(std::move(client))
    , m_webViews(webViews)
{
    base::spawn(restoreSession());
}

SessionStore::~SessionStore() = default;

base::Task<void> SessionStore::restoreSession()
{
    auto alive = m_lifetime.token();
    const auto signOuts = m_signOuts;
    auto stored = co_await m_client->currentSession();
    if (!alive || m_signOuts != signOuts)
        co_return;
    if (!stored) {
        phase.set(Phase::signedOut);
        co_return;
    }
    co_await applySession(std::move(*stored));
}

base::Task<void> SessionStore::applySession(BackendSession newSession)
{
    auto alive = m_lifetime.token();
    const auto signOuts = m_signOuts;
    session.set(newSession);

    auto rows = co_await m_client->readRows(Profile::query(newSession.userId));
    if (!alive || m_signOuts != signOuts)
        co_return;
    const auto profiles = rows ? Profile::decodeAll(*rows) : std::nullopt;
    if (!profiles) {
        // The hub could not be reached: the pages get the session anyway, and it stays
        // stored for the next attempt.
        m_webViews.installSession(makeSessionDocument(newSession));
        const bool haveProfile = profile().has_value();
        phase.set(haveProfile ? Phase::signedIn : Phase::signedOut);
        if (!haveProfile)
            notice.set(std::string(kConnectionNotice));
        co_return;
    }
    if (profiles->empty()) {
        notice.set(std::string(kInactiveNotice));
        co_await signOut();
        co_return;
    }
    Profile signedInProfile = profiles->front();

    // Without the global settings only the user's own switch-offs apply.
    auto settingRows = co_await m_client->readRows(SettingRow::sectionsQuery());
    if (!alive || m_signOuts != signOuts)
        co_return;
    std::vector<SettingRow> settings;
    if (settingRows) {
        if (auto decoded = SettingRow::decodeAll(*settingRows))
            settings = std::move(*decoded);
    }

    auto disabled = formDisabledSections(settings, signedInProfile);
    profile.set(std::move(signedInProfile));
    disabledSections.set(std::move(disabled));
    m_webViews.installSession(makeSessionDocument(newSession));
    notice.set(std::nullopt);
    phase.set(Phase::signedIn);
}

base::Task<base::Expected<void, BackendError>> SessionStore::sendCode(std::string email)
{
    auto sent = co_await m_client->requestCode(std::move(email));
    co_return sent;
}

base::Task<base::Expected<void, BackendError>> SessionStore::verifyCode(std::string email, std::string code)
{
    auto alive = m_lifetime.token();
    auto checked = co_await m_client->checkCode(std::move(email), std::move(code));
    if (!checked)
        co_return base::unexpected(std::move(checked).error());
    if (!checked.value())
        co_return base::unexpected(BackendError::authenticationRequired("the code was accepted without a session"));
    if (!alive)
        co_return base::Expected<void, BackendError> {};
    co_await applySession(std::move(*checked.value()));
    co_return base::Expected<void, BackendError> {};
}

base::Task<void> SessionStore::signOut()
{
    auto alive = m_lifetime.token();
    ++m_signOuts;
    // A failed revocation must not keep the user signed in here.
    auto revoked = co_await m_client->revokeSession();
    (void)revoked;
    if (!alive)
        co_return;
    session.set(std::nullopt);
    profile.set(std::nullopt);
    disabledSections.set({});
    co_await m_webViews.resetWeb();
    if (!alive)
        co_return;
    phase.set(Phase::signedOut);
}

base::Task<void> SessionStore::adoptSession(std::string accessToken, std::string refreshToken)
{
    if (session() && session()->accessToken == accessToken)
        co_return;
    auto alive = m_lifetime.token();
    const auto signOuts = m_signOuts;
    const auto takeover = ++m_takeoversStarted;
    auto taken = co_await m_client->takeOverTokens(std::move(accessToken), std::move(refreshToken));
    if (!alive || !taken || m_signOuts != signOuts || takeover < m_takeoverApplied)
        co_return;
    m_takeoverApplied = takeover;
    session.set(taken.value());
    m_webViews.installSession(makeSessionDocument(taken.value()));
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

} // namespace session
