#include "session/SessionStore.hpp"
#include "session/SessionDocument.hpp"
#include "session/SettingRow.hpp"
#include "session/SupabaseWire.hpp"
#include "support/core/FakeBackendClient.hpp"
#include "support/core/RecordingWebPool.hpp"
#include "support/core/SessionPrinters.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

using nlohmann::json;
using session::BackendError;
using session::BackendSession;
using session::SessionStore;
using Phase = session::SessionStore::Phase;
using Rows = std::vector<json>;
using Result = base::Expected<void, BackendError>;

namespace {

BackendSession makeSession(const std::string& accessToken)
{
    BackendSession session;
    session.accessToken = accessToken;
    session.refreshToken = "refresh-" + accessToken;
    session.expiresIn = 3600;
    session.expiresAt = 1797112121;
    session.userId = "0B6D8A52-3C1E-4F7A-9D2B-5E6F7A8B9C0D";
    session.email = "office@veltan.test";
    session.createdAt = 1704067200;
    return session;
}

json profileRow(json role = "office", json disabled = json::array({ "provoz" }))
{
    return {
        { "id", "5f0c6a1e-2b3d-4c5e-8f90-a1b2c3d4e5f6" },
        { "full_name", "Olga Kancelářová" },
        { "email", "office@veltan.test" },
        { "role", role },
        { "color", "#3B82F6" },
        { "disabled_sections", disabled },
    };
}

json settingsRow(json disabled) { return { { "value", { { "disabled", disabled } } } }; }

base::Unexpected<BackendError> networkFailure() { return base::unexpected(BackendError::network("unreachable")); }

template <typename T> base::Task<void> capture(base::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    auto value = co_await task;
    out->emplace(std::move(value));
}

base::Task<void> markDone(base::Task<void> task, std::shared_ptr<bool> done)
{
    co_await task;
    *done = true;
}

// Starts an operation and keeps its result once it completes.
template <typename T> std::shared_ptr<std::optional<T>> start(base::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    base::spawn(capture(std::move(task), out));
    return out;
}

std::shared_ptr<bool> startVoid(base::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    base::spawn(markDone(std::move(task), done));
    return done;
}

const char* phaseName(Phase phase)
{
    switch (phase) {
    case Phase::loading:
        return "loading";
    case Phase::signedOut:
        return "signedOut";
    case Phase::signedIn:
        return "signedIn";
    }
    return "?";
}

class SessionStoreTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Every answer still pending is released so that no task is left suspended.
        subscriptions.clear();
        store.reset();
        for (auto& call : backend->currentSessions)
            call.resolve(networkFailure());
        for (auto& call : backend->reads)
            call.answer.resolve(networkFailure());
        for (auto& call : backend->revokes)
            call.resolve(Result {});
        for (auto& call : backend->takeOvers)
            call.answer.resolve(networkFailure());
        for (auto& call : backend->checkCodes)
            call.answer.resolve(networkFailure());
        for (auto& call : backend->requestCodes)
            call.answer.resolve(Result {});
        pool.releaseResets();
    }

    // Creates the store and records every notification of its fields in `log`.
    void create()
    {
        store
            = std::make_unique<SessionStore>(nullptr, std::make_unique<testsupport::FakeBackendClient>(backend), pool);
        subscriptions.push_back(store->phase.observe([this](Phase phase) {
            log.push_back(std::string("phase ") + phaseName(phase));
            documentAtPhase = pool.document;
        }));
        subscriptions.push_back(store->profile.observe([this](const std::optional<session::Profile>& profile) {
            log.push_back(profile ? "profile " + profile->role : "profile none");
        }));
        subscriptions.push_back(store->disabledSections.observe([this](const std::set<std::string>& keys) {
            std::string text = "disabled";
            for (const auto& key : keys)
                text += " " + key;
            log.push_back(text);
        }));
        subscriptions.push_back(store->session.observe([this](const std::optional<BackendSession>& session) {
            log.push_back(session ? "session " + session->accessToken : "session none");
        }));
        subscriptions.push_back(store->notice.observe([this](const std::optional<std::string>& notice) {
            log.push_back(notice ? "notice " + *notice : "notice none");
        }));
    }

    // Creates the store and signs in through the stored session `access`.
    void signedInWith(const std::string& access, json settings = settingsRow({ "finance" }))
    {
        const size_t firstRead = backend->reads.size();
        create();
        backend->currentSessions.back().resolve(makeSession(access));
        backend->reads.at(firstRead).answer.resolve(Rows { profileRow() });
        backend->reads.at(firstRead + 1).answer.resolve(Rows { settings });
        ASSERT_EQ(store->phase(), Phase::signedIn);
        log.clear();
        pool.events.clear();
        backend->calls.clear();
    }

    std::shared_ptr<testsupport::FakeBackend> backend = std::make_shared<testsupport::FakeBackend>();
    testsupport::RecordingWebPool pool;
    std::unique_ptr<SessionStore> store;
    std::vector<base::Subscription> subscriptions;
    std::vector<std::string> log;
    std::string documentAtPhase;
};

const std::string kConnection = "Nepodařilo se spojit s hubem. Zkontrolujte internet.";
const std::string kInactive = "Váš účet v hubu není aktivní. Obraťte se na administrátora.";

} // namespace

TEST_F(SessionStoreTest, FirstLaunchEndsSignedOutWithoutNotice)
{
    create();
    EXPECT_EQ(store->phase(), Phase::loading);
    EXPECT_EQ(backend->calls, std::vector<std::string> { "currentSession" });
    backend->currentSessions[0].resolve(base::unexpected(BackendError::authenticationRequired("nothing stored")));
    EXPECT_EQ(log, std::vector<std::string> { "phase signedOut" });
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_TRUE(pool.events.empty());
    EXPECT_EQ(store->session(), std::nullopt);
}

TEST_F(SessionStoreTest, RestoredSessionSignsIn)
{
    create();
    const BackendSession stored = makeSession("A1");
    backend->currentSessions[0].resolve(stored);

    ASSERT_EQ(backend->reads.size(), 1u);
    EXPECT_EQ(backend->reads[0].query, session::Profile::query(stored.userId));
    EXPECT_EQ(backend->reads[0].query.filters[0].second, "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d");
    EXPECT_EQ(store->phase(), Phase::loading);
    EXPECT_EQ(store->session(), stored);

    backend->reads[0].answer.resolve(Rows { profileRow("office", { "provoz", "finance" }) });
    ASSERT_EQ(backend->reads.size(), 2u);
    EXPECT_EQ(backend->reads[1].query, session::SettingRow::sectionsQuery());
    EXPECT_EQ(store->phase(), Phase::loading);
    EXPECT_EQ(store->profile(), std::nullopt);

    backend->reads[1].answer.resolve(Rows { settingsRow({ "finance", "reporty" }) });
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "session A1", "profile office", "disabled finance provoz reporty", "phase signedIn" }));
    EXPECT_EQ(store->profile()->fullName, "Olga Kancelářová");
    EXPECT_EQ(documentAtPhase, session::makeSessionDocument(stored));
    EXPECT_EQ(pool.events, std::vector<std::string> { "install " + session::makeSessionDocument(stored) });
    EXPECT_EQ(store->notice(), std::nullopt);

    std::vector<std::string> visible;
    for (const auto& section : store->visibleSections())
        visible.push_back(section.key);
    EXPECT_EQ(visible,
        (std::vector<std::string> { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "nastaveni" }));
}

TEST_F(SessionStoreTest, UnreadableProfileLeavesTheSessionWithTheConnectionNotice)
{
    struct Case {
        const char* name;
        base::Expected<Rows, BackendError> answer;
    };
    const Case cases[] = {
        { "offline", networkFailure() },
        { "service error", base::unexpected(session::parseErrorAnswer(500, "{}", "", "Internal Server Error")) },
        { "role null", Rows { profileRow(nullptr) } },
        { "second row undecodable", Rows { profileRow(), json::array() } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        backend = std::make_shared<testsupport::FakeBackend>();
        pool = testsupport::RecordingWebPool();
        log.clear();

        create();
        const BackendSession stored = makeSession("A1");
        backend->currentSessions[0].resolve(stored);
        backend->reads[0].answer.resolve(c.answer);
        EXPECT_EQ(log, (std::vector<std::string> { "session A1", "phase signedOut", "notice " + kConnection }));
        EXPECT_EQ(documentAtPhase, session::makeSessionDocument(stored));
        EXPECT_EQ(store->session(), stored);
        EXPECT_EQ(backend->calls, (std::vector<std::string> { "currentSession", "readRows profiles" }));
    }
}

TEST_F(SessionStoreTest, UnreadableProfileWhileSignedInKeepsTheWindow)
{
    signedInWith("A1");
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("B2")));
    backend->reads.back().answer.resolve(networkFailure());
    ASSERT_TRUE(*verified && **verified);
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(pool.document, session::makeSessionDocument(makeSession("B2")));
    EXPECT_EQ(log, std::vector<std::string> { "session B2" });
}

TEST_F(SessionStoreTest, AccountWithoutActiveProfileIsSignedOut)
{
    pool.resetsCompleteAtOnce = false;
    create();
    backend->currentSessions[0].resolve(makeSession("A1"));
    backend->reads[0].answer.resolve(Rows {});
    EXPECT_EQ(backend->calls, (std::vector<std::string> { "currentSession", "readRows profiles", "revokeSession" }));
    EXPECT_EQ(store->notice(), kInactive);

    // A failed revocation does not stop the local sign-out.
    backend->revokes[0].resolve(networkFailure());
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(store->phase(), Phase::loading);
    EXPECT_EQ(pool.pendingResets(), 1u);

    pool.releaseResets();
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "session A1", "notice " + kInactive, "session none", "profile none", "phase signedOut" }));
    EXPECT_EQ(store->notice(), kInactive);
    EXPECT_EQ(pool.document, "null");
}

TEST_F(SessionStoreTest, SectionSettingsThatCannotBeReadLoseOnlyTheGlobalList)
{
    struct Case {
        const char* name;
        base::Expected<Rows, BackendError> answer;
        std::set<std::string> disabled;
    };
    const Case cases[] = {
        { "offline", networkFailure(), { "provoz" } },
        { "undecodable", Rows { settingsRow({ "finance" }), json { { "value", 5 } } }, { "provoz" } },
        { "no rows", Rows {}, { "provoz" } },
        { "no list", Rows { json { { "value", json::object() } } }, { "provoz" } },
        { "first row counts", Rows { settingsRow({ "finance", "provoz" }), settingsRow({ "ukoly" }) },
            { "finance", "provoz" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        backend = std::make_shared<testsupport::FakeBackend>();
        create();
        backend->currentSessions[0].resolve(makeSession("A1"));
        backend->reads[0].answer.resolve(Rows { profileRow() });
        backend->reads[1].answer.resolve(c.answer);
        EXPECT_EQ(store->phase(), Phase::signedIn);
        EXPECT_EQ(store->disabledSections(), c.disabled);
    }
}

TEST_F(SessionStoreTest, SendCodePassesTheAddressAndTheFailureUnchanged)
{
    create();
    backend->currentSessions[0].resolve(networkFailure());
    log.clear();

    auto sent = start(store->sendCode(" Olga@Veltan.test "));
    ASSERT_EQ(backend->requestCodes.size(), 1u);
    EXPECT_EQ(backend->requestCodes[0].email, " Olga@Veltan.test ");
    EXPECT_FALSE(sent->has_value());
    backend->requestCodes[0].answer.resolve(Result {});
    ASSERT_TRUE(sent->has_value());
    EXPECT_TRUE(**sent);

    const BackendError limited = session::parseErrorAnswer(429,
        R"({"code":"over_email_send_rate_limit","message":"For security purposes, you can only request this after 37 seconds."})",
        "", "");
    auto refused = start(store->sendCode("olga@veltan.test"));
    backend->requestCodes[1].answer.resolve(base::unexpected(limited));
    ASSERT_TRUE(refused->has_value());
    ASSERT_FALSE(**refused);
    EXPECT_EQ((*refused)->error(), limited);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(store->phase(), Phase::signedOut);
}

TEST_F(SessionStoreTest, VerifyCodeSignsInOrFails)
{
    create();
    backend->currentSessions[0].resolve(networkFailure());
    log.clear();

    // A wrong code: the failure as it came, nothing changes.
    auto wrong = start(store->verifyCode("office@veltan.test", "000000"));
    const BackendError expired = session::parseErrorAnswer(
        403, R"({"code":"otp_expired","message":"Token has expired or is invalid"})", "", "");
    backend->checkCodes[0].answer.resolve(base::unexpected(expired));
    ASSERT_TRUE(wrong->has_value());
    EXPECT_EQ((*wrong)->error(), expired);

    // Accepted without a session: authentication required.
    auto sessionless = start(store->verifyCode("office@veltan.test", "111111"));
    backend->checkCodes[1].answer.resolve(std::optional<BackendSession>());
    ASSERT_TRUE(sessionless->has_value());
    ASSERT_FALSE(**sessionless);
    EXPECT_EQ((*sessionless)->error().kind, BackendError::Kind::AuthenticationRequired);
    EXPECT_TRUE(log.empty());

    // Accepted: completes only once signed in.
    auto accepted = start(store->verifyCode("office@veltan.test", "123456"));
    EXPECT_EQ(backend->checkCodes[2].email, "office@veltan.test");
    EXPECT_EQ(backend->checkCodes[2].code, "123456");
    backend->checkCodes[2].answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    backend->reads.at(0).answer.resolve(Rows { profileRow() });
    EXPECT_FALSE(accepted->has_value());
    backend->reads.at(1).answer.resolve(Rows {});
    ASSERT_TRUE(accepted->has_value());
    EXPECT_TRUE(**accepted);
    EXPECT_EQ(store->phase(), Phase::signedIn);
}

TEST_F(SessionStoreTest, VerifyCodeSucceedsForARefusedAccount)
{
    create();
    backend->currentSessions[0].resolve(networkFailure());
    auto verified = start(store->verifyCode("inactive@veltan.test", "123456"));
    backend->checkCodes[0].answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    backend->reads.at(0).answer.resolve(Rows {});
    backend->revokes.at(0).resolve(Result {});
    ASSERT_TRUE(verified->has_value());
    EXPECT_TRUE(**verified);
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), kInactive);
}

TEST_F(SessionStoreTest, SignOutClearsEverythingAndWaitsForTheReset)
{
    signedInWith("A1");
    store->notice.set(std::string("kept"));
    log.clear();
    pool.resetsCompleteAtOnce = false;

    auto done = startVoid(store->signOut());
    EXPECT_EQ(backend->calls, std::vector<std::string> { "revokeSession" });
    EXPECT_TRUE(log.empty());

    backend->revokes[0].resolve(base::unexpected(session::parseErrorAnswer(403, "{}", "session_not_found", "")));
    EXPECT_EQ(log, (std::vector<std::string> { "session none", "profile none", "disabled" }));
    EXPECT_EQ(pool.events, std::vector<std::string> { "reset started" });
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_FALSE(*done);

    pool.releaseResets();
    EXPECT_TRUE(*done);
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), "kept");
    EXPECT_EQ(store->disabledSections(), std::set<std::string> {});
}

TEST_F(SessionStoreTest, AdoptSessionFollowsThePagesTokens)
{
    signedInWith("A1");

    // The held access token: no backend call.
    auto same = startVoid(store->adoptSession("A1", "other-refresh"));
    EXPECT_TRUE(*same);
    EXPECT_TRUE(backend->calls.empty());

    // New tokens are taken over and handed to the pages; nothing else changes.
    store->pageRefreshedSession("A2", "R2");
    ASSERT_EQ(backend->takeOvers.size(), 1u);
    EXPECT_EQ(backend->takeOvers[0].accessToken, "A2");
    EXPECT_EQ(backend->takeOvers[0].refreshToken, "R2");
    backend->takeOvers[0].answer.resolve(makeSession("A2"));
    EXPECT_EQ(log, std::vector<std::string> { "session A2" });
    EXPECT_EQ(pool.events, std::vector<std::string> { "install " + session::makeSessionDocument(makeSession("A2")) });
    EXPECT_EQ(store->phase(), Phase::signedIn);

    // A failed takeover keeps the session.
    auto failed = startVoid(store->adoptSession("A3", "R3"));
    backend->takeOvers[1].answer.resolve(networkFailure());
    EXPECT_TRUE(*failed);
    EXPECT_EQ(store->session()->accessToken, "A2");
    EXPECT_EQ(pool.events.size(), 1u);
}

TEST_F(SessionStoreTest, OverlappingTakeoversKeepTheNewestTokens)
{
    for (bool newestAnswersFirst : { true, false }) {
        SCOPED_TRACE(newestAnswersFirst ? "newest answers first" : "oldest answers first");
        TearDown();
        backend = std::make_shared<testsupport::FakeBackend>();
        pool = testsupport::RecordingWebPool();
        signedInWith("A1");

        store->pageRefreshedSession("A2", "R2");
        store->pageRefreshedSession("A3", "R3");
        ASSERT_EQ(backend->takeOvers.size(), 2u);
        if (newestAnswersFirst) {
            backend->takeOvers[1].answer.resolve(makeSession("A3"));
            backend->takeOvers[0].answer.resolve(makeSession("A2"));
        } else {
            backend->takeOvers[0].answer.resolve(makeSession("A2"));
            backend->takeOvers[1].answer.resolve(makeSession("A3"));
        }
        EXPECT_EQ(store->session()->accessToken, "A3");
        EXPECT_EQ(pool.document, session::makeSessionDocument(makeSession("A3")));
    }
}

TEST_F(SessionStoreTest, PageSignOutWhileTheProfileIsReadWins)
{
    create();
    backend->currentSessions[0].resolve(makeSession("A1"));
    ASSERT_EQ(backend->reads.size(), 1u);

    store->pageRequestedSignOut();
    backend->revokes.at(0).resolve(Result {});
    EXPECT_EQ(store->phase(), Phase::signedOut);

    // The profile arrives after the sign-out: it must not sign the user in again.
    backend->reads[0].answer.resolve(Rows { profileRow() });
    EXPECT_EQ(backend->reads.size(), 1u);
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(store->profile(), std::nullopt);
    EXPECT_EQ(pool.document, "null");
}

TEST_F(SessionStoreTest, TakeoverThatEndsAfterASignOutIsDropped)
{
    signedInWith("A1");
    store->pageRefreshedSession("A2", "R2");
    auto done = startVoid(store->signOut());
    backend->revokes.at(0).resolve(Result {});
    ASSERT_TRUE(*done);
    backend->takeOvers.at(0).answer.resolve(makeSession("A2"));
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(pool.document, "null");
}

TEST_F(SessionStoreTest, ProfileNotifiesOnEveryWrite)
{
    signedInWith("A1");
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    backend->reads.back().answer.resolve(Rows { profileRow() });
    backend->reads.back().answer.resolve(Rows { settingsRow({ "finance" }) });
    ASSERT_TRUE(*verified && **verified);
    // Same session, same profile, same sections: only the profile is announced again.
    EXPECT_EQ(log, std::vector<std::string> { "profile office" });
}

TEST_F(SessionStoreTest, StoreDestroyedWhileWaitingIsNotTouched)
{
    // Waiting for the stored session.
    create();
    subscriptions.clear();
    store.reset();
    backend->currentSessions[0].resolve(makeSession("A1"));
    EXPECT_TRUE(backend->reads.empty());

    // Waiting for the profile.
    create();
    backend->currentSessions[1].resolve(makeSession("A1"));
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    subscriptions.clear();
    store.reset();
    backend->reads.at(0).answer.resolve(Rows { profileRow() });
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("A2")));
    EXPECT_TRUE(verified->has_value());
    EXPECT_EQ(backend->reads.size(), 1u);
    EXPECT_TRUE(pool.events.empty());

    // Waiting for the revocation and for the reset.
    pool.resetsCompleteAtOnce = false;
    signedInWith("A1");
    auto first = startVoid(store->signOut());
    auto second = startVoid(store->signOut());
    backend->revokes.at(0).resolve(Result {});
    subscriptions.clear();
    store.reset();
    backend->revokes.at(1).resolve(Result {});
    pool.releaseResets();
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
}
