/*
 * Unit tests for SessionStore that drive it through hand-answered fakes: a backend that records
 * each call with an answer the test resolves, an in-memory secret storage that can hold or fail
 * its answers, a removal mark kept in a shared flag, and a recording web pool that stands in for
 * the pages. The fixture builds the store, logs every notification of its observable fields, and
 * at teardown resolves every answer still pending so that no coroutine stays suspended. Each test
 * starts an operation with start or startVoid, then resolves the fake answers one at a time. After
 * each step it checks the store's fields, the stored item, the backend's call list and the pool's
 * events. Access tokens are minted as JWTs that carry a label, so logs and assertions can name
 * sessions by that label.
 */
#include "session/SessionStore.hpp"
#include "base/Base64Url.hpp"
#include "session/RefreshAhead.hpp"
#include "session/SessionDocument.hpp"
#include "session/SettingRow.hpp"
#include "session/SupabaseWire.hpp"
#include "support/core/FakeBackendClient.hpp"
#include "support/core/MemoryRemovalMark.hpp"
#include "support/core/MemorySecretStorage.hpp"
#include "support/core/RecordingWebPool.hpp"
#include "support/core/SessionPrinters.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <map>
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

// The fixed expiry of every session made without an explicit one; kNow and most test clocks are
// derived from it, so offsets like kExpiresAt - 900 read as seconds before a default session
// expires.
constexpr double kExpiresAt = 1797112121;
// An hour before the sessions of these tests expire.
constexpr double kNow = kExpiresAt - 3600;
// The storage key under which the store keeps the serialized session; the verifier and the pending
// sign-out are kept under keys formed by appending a suffix to it.
const std::string kKey = "sb-test-auth-token";
// Sign-out and code requests are checked against this key: sendCode writes the verifier here, and
// a sign-out removes it together with the session.
const std::string kVerifierKey = kKey + "-code-verifier";

// The access tokens are JWTs, as the store reads their expiry; tests name them by a label.
std::map<std::string, std::string>& labels()
{
    // Function-local static, so labels survive across tests and resets; entries are only added,
    // and a repeated label with the same expiry and subject maps to the same string, so re-adding
    // is harmless.
    static std::map<std::string, std::string> known;
    return known;
}

// The user of these tests' sessions, unless a test says otherwise.
const std::string kUserId = "0B6D8A52-3C1E-4F7A-9D2B-5E6F7A8B9C0D";
// A second subject, used where a session or token must belong to someone other than the held user.
const std::string kOtherUserId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Base64url-encodes a fixed header and a payload of sub, label and exp, then appends a fixed third
// segment. The result is deterministic, so token("A1") equals makeSession("A1").accessToken, and
// tests can hand the store exactly the token it already holds.
std::string token(const std::string& label, double expiresAt = kExpiresAt, const std::string& subject = kUserId)
{
    const std::string jwt = base::encodeBase64Url(R"({"alg":"HS256","typ":"JWT"})") + "."
        + base::encodeBase64Url(json { { "sub", subject }, { "label", label }, { "exp", expiresAt } }.dump()) + ".c2ln";
    labels()[jwt] = label;
    return jwt;
}

// Returns "?" for any token not minted through token() or issuedAt(), so a log entry with "?"
// points to a token the test did not create.
std::string label(const std::string& accessToken)
{
    auto it = labels().find(accessToken);
    return it == labels().end() ? "?" : it->second;
}

// The refresh token is "refresh-" plus the label, so assertions can tell which session was renewed
// from its refresh token. expiresIn stays 3600 whatever expiresAt is; for example,
// makeSession("A1", kNow + 80) still claims a one-hour lifetime, which refreshAheadAt uses.
BackendSession makeSession(const std::string& access, double expiresAt = kExpiresAt)
{
    BackendSession session;
    session.accessToken = token(access, expiresAt);
    session.refreshToken = "refresh-" + access;
    session.expiresIn = 3600;
    session.expiresAt = expiresAt;
    session.userId = kUserId;
    session.email = "office@veltan.test";
    session.createdAt = 1704067200;
    return session;
}

// The user record the fake backend returns when a token is checked; its id decides whether a
// handed-over token belongs to the held user.
session::BackendUser userOf(const BackendSession& session)
{
    return { session.userId, session.email, session.createdAt };
}

// Both fields can be overridden: a null role makes the row undecodable, and the disabled list is
// merged with the global settings into disabledSections.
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

// Wraps the list under value.disabled, the shape the sections query answers with; tests pass other
// shapes to check how unreadable settings are handled.
json settingsRow(json disabled) { return { { "value", { { "disabled", disabled } } } }; }

// The default failure for backend answers, also used by TearDown to release calls still waiting.
base::Unexpected<BackendError> networkFailure() { return base::unexpected(BackendError::network("unreachable")); }

// Awaits the task and stores its value in a shared optional, so the caller can inspect it after
// spawn returns.
template <typename T> base::Task<void> capture(base::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    auto value = co_await task;
    out->emplace(std::move(value));
}

// Sets the shared flag once the void task has finished, so tests can check whether an operation is
// still waiting.
base::Task<void> markDone(base::Task<void> task, std::shared_ptr<bool> done)
{
    co_await task;
    *done = true;
}

// Starts an operation and keeps its result once it completes.
template <typename T> std::shared_ptr<std::optional<T>> start(base::Task<T> task)
{
    // The optional stays empty until the task finishes. Fake answers resume their waiters while
    // resolve runs, so a test can check has_value right after resolving the answer it expects to
    // be the last one.
    auto out = std::make_shared<std::optional<T>>();
    base::spawn(capture(std::move(task), out));
    return out;
}

// The void counterpart of start: the returned flag turns true once the operation has finished.
std::shared_ptr<bool> startVoid(base::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    base::spawn(markDone(std::move(task), done));
    return done;
}

// Gives each notice the short name used in the log, so expected logs read like "notice
// connection"; anything unlisted becomes "?".
std::string noticeName(session::Notice notice)
{
    switch (notice) {
    case session::Notice::connection:
        return "connection";
    case session::Notice::inactiveAccount:
        return "inactive";
    case session::Notice::sessionEnded:
        return "session ended";
    case session::Notice::unsavedSignIn:
        return "unsaved";
    case session::Notice::keyringLocked:
        return "keyring locked";
    case session::Notice::keyringMissing:
        return "no keyring";
    case session::Notice::certificateRefused:
        return "certificate";
    case session::Notice::proxyRefused:
        return "proxy";
    }
    return "?";
}

// Gives each phase the name used in the log entries "phase …".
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

// A sign-in reads the profile and the global section settings together.
constexpr size_t kReadsPerSignIn = 2;

// Owns the fakes, the store and the log. `now` is read by the store's clock, so tests move time by
// assigning it.
class SessionStoreTest : public ::testing::Test {
protected:
    // Subscriptions are cleared and the store is destroyed before any answer is released, so
    // released answers neither write to the log nor resume into a live store. Revocations and code
    // requests are released as successes, the other calls as network failures; storage and pool
    // resets are released last.
    void TearDown() override
    {
        // Every answer still pending is released so that no task is left suspended.
        subscriptions.clear();
        store.reset();
        for (auto& call : backend->refreshes)
            call.answer.resolve(networkFailure());
        for (auto& call : backend->users)
            call.answer.resolve(networkFailure());
        for (auto& call : backend->reads)
            call.answer.resolve(networkFailure());
        for (auto& call : backend->revokes)
            call.answer.resolve(Result {});
        for (auto& call : backend->checkCodes)
            call.answer.resolve(networkFailure());
        for (auto& call : backend->requestCodes)
            call.answer.resolve(Result {});
        storage->releaseAll();
        pool.releaseResets();
    }

    // Starts again with nothing stored and nothing asked.
    void reset()
    {
        // Reuses TearDown so the previous case's pending tasks finish before the fakes are
        // replaced. `now` is not reset here, so each case that moves the clock sets it itself, as
        // at 1419 and 1630.
        TearDown();
        backend = std::make_shared<testsupport::FakeBackend>();
        storage = std::make_shared<testsupport::MemorySecretStorage>();
        // Renewed for each case, but kept when the store is rebuilt within a case, as at 924, so
        // an owed removal is carried to the next launch.
        removalOwed = std::make_shared<bool>(false);
        pool = testsupport::RecordingWebPool();
        log.clear();
    }

    // Writes the serialized session straight into the fake storage, bypassing the store, to
    // simulate what an earlier launch left behind.
    void putStored(const BackendSession& session) { storage->items[kKey] = session::serializeStoredSession(session); }
    // Parses the item under kKey; returns nullopt when no item is there.
    std::optional<BackendSession> stored() const
    {
        auto it = storage->items.find(kKey);
        if (it == storage->items.end())
            return std::nullopt;
        return session::parseStoredSession(it->second);
    }

    // Creates the store and records every notification of its fields in `log`, the restore
    // at creation included (unless the test holds the storage's answers itself).
    void create()
    {
        // When the caller has not held the storage itself, answers are held while the store is
        // built and subscribed, then released. This way the restore's notifications land in the
        // log instead of happening before the observers exist.
        const bool release = !storage->holdAnswers;
        storage->holdAnswers = true;
        session::SessionStoreOptions options;
        options.storageKey = kKey;
        // The store reads time only through this lambda, which captures the fixture, so later
        // changes to `now` take effect at once.
        options.clock = [this] { return now; };
        // The removal mark shares removalOwed with the fixture, and the backend client shares
        // `backend`, so tests see and control what the store's collaborators do.
        store = std::make_unique<SessionStore>(std::move(options), testsupport::sharedStorage(storage),
            std::make_unique<testsupport::MemoryRemovalMark>(removalOwed),
            std::make_unique<testsupport::FakeBackendClient>(backend), pool);
        subscriptions.push_back(store->phase.observe([this](Phase phase) {
            log.push_back(std::string("phase ") + phaseName(phase));
            // Snapshots what the pages held when each phase changed, so tests can check that the
            // session document was installed before the phase was announced.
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
            log.push_back(session ? "session " + label(session->accessToken) : "session none");
        }));
        subscriptions.push_back(store->notice.observe([this](const std::optional<session::Notice>& notice) {
            log.push_back(notice ? "notice " + noticeName(*notice) : "notice none");
        }));
        // Released only after all five observers are attached; a test that held answers before
        // calling create releases them itself.
        if (release) {
            storage->holdAnswers = false;
            storage->releaseAll();
        }
    }

    // Creates the store and signs in through the stored session `access`.
    void signedInWith(const std::string& access, json settings = settingsRow({ "finance" }))
    {
        // The backend may already hold reads from an earlier store in the same test, as at 668, so
        // the two sign-in reads are indexed from the count before creating.
        const size_t firstRead = backend->reads.size();
        putStored(makeSession(access));
        create();
        // The profile is read first and the settings second, and both are answered; the assert
        // below depends on that order.
        backend->reads.at(firstRead).answer.resolve(Rows { profileRow() });
        backend->reads.at(firstRead + 1).answer.resolve(Rows { settings });
        ASSERT_EQ(store->phase(), Phase::signedIn);
        // Clears everything the sign-in recorded, so each test checks only what its own steps
        // cause.
        log.clear();
        pool.events.clear();
        backend->calls.clear();
        storage->calls.clear();
    }

    // The latest read of the profile; the settings are read beside each.
    testsupport::FakeBackend::ReadRows& lastProfileRead()
    {
        // Searches from the newest read backwards, because a later sign-in adds its reads after
        // earlier ones.
        auto read = std::find_if(backend->reads.rbegin(), backend->reads.rend(),
            [](const auto& call) { return call.query.table == "profiles"; });
        EXPECT_NE(read, backend->reads.rend());
        return *read;
    }

    // Answers the check of the page's access token `label` with its user.
    void answerUser(size_t call, const std::string& label)
    {
        // Resolves the user check with the user of a session built for `label`; every such session
        // carries kUserId, so the store sees the held user.
        backend->users.at(call).answer.resolve(userOf(makeSession(label)));
    }

    std::shared_ptr<testsupport::FakeBackend> backend = std::make_shared<testsupport::FakeBackend>();
    std::shared_ptr<testsupport::MemorySecretStorage> storage = std::make_shared<testsupport::MemorySecretStorage>();
    // The removal mark, kept like the preferences from one store to the next.
    std::shared_ptr<bool> removalOwed = std::make_shared<bool>(false);
    // Starts an hour before the default expiry, so a session restored at creation is neither due
    // nor inside the refresh margin.
    double now = kNow;
    // Held by value and passed to the store, then copied over in reset().
    testsupport::RecordingWebPool pool;
    std::unique_ptr<SessionStore> store;
    std::vector<base::Subscription> subscriptions;
    std::vector<std::string> log;
    // Set by the phase observer; empty until the first phase change.
    std::string documentAtPhase;
};

// Short names for the two notices several tests compare against.
constexpr auto kConnection = session::Notice::connection;
constexpr auto kInactive = session::Notice::inactiveAccount;

} // namespace

// An empty storage ends the launch without asking the backend, notifying only the phase, with no
// notice and no pool event.
TEST_F(SessionStoreTest, FirstLaunchEndsSignedOutWithoutNotice)
{
    // Holding the answers shows the store is still loading after asking for its one item and
    // before it has any answer.
    storage->holdAnswers = true;
    create();
    EXPECT_EQ(store->phase(), Phase::loading);
    EXPECT_EQ(storage->calls, std::vector<std::string> { "retrieve " + kKey });
    storage->releaseAll();
    EXPECT_TRUE(backend->calls.empty());
    // The log holds only the phase: session, profile and sections keep their initial values and
    // are not notified.
    EXPECT_EQ(log, std::vector<std::string> { "phase signedOut" });
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_TRUE(pool.events.empty());
    EXPECT_EQ(store->session(), std::nullopt);
}

// A stored session is held at once, and the window signs in only after both reads have answered.
TEST_F(SessionStoreTest, RestoredSessionSignsIn)
{
    const BackendSession stored = makeSession("A1");
    putStored(stored);
    create();

    // The profile and the global section settings are asked for together.
    ASSERT_EQ(backend->reads.size(), 2u);
    EXPECT_EQ(backend->reads[0].accessToken, stored.accessToken);
    EXPECT_EQ(backend->reads[0].query, session::Profile::query(stored.userId));
    // The query's filter carries the user id in lower case, e.g. "0B6D8A52-…" becomes
    // "0b6d8a52-…".
    EXPECT_EQ(backend->reads[0].query.filters[0].second, "0b6d8a52-3c1e-4f7a-9d2b-5e6f7a8b9c0d");
    EXPECT_EQ(backend->reads[1].accessToken, stored.accessToken);
    EXPECT_EQ(backend->reads[1].query, session::SettingRow::sectionsQuery());
    EXPECT_EQ(store->phase(), Phase::loading);
    EXPECT_EQ(store->session(), stored);

    // Whichever answers first, the window waits for both.
    backend->reads[1].answer.resolve(Rows { settingsRow({ "finance", "reporty" }) });
    // With only the settings answered, the phase stays loading and no profile is set.
    EXPECT_EQ(store->phase(), Phase::loading);
    EXPECT_EQ(store->profile(), std::nullopt);

    // The profile disables {provoz, finance} and the settings disable {finance, reporty}. Their
    // union, kept in a set, is logged as "finance provoz reporty".
    backend->reads[0].answer.resolve(Rows { profileRow("office", { "provoz", "finance" }) });
    EXPECT_EQ(backend->reads.size(), 2u);
    // The order checked here: the session is notified at creation, then profile and sections, and
    // the phase last.
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "session A1", "profile office", "disabled finance provoz reporty", "phase signedIn" }));
    EXPECT_EQ(store->profile()->fullName, "Olga Kancelářová");
    // Checks the document the pages held when the phase changed, proving the install came before
    // signedIn.
    EXPECT_EQ(documentAtPhase, session::makeSessionDocument(stored));
    EXPECT_EQ(pool.events, std::vector<std::string> { "install " + session::makeSessionDocument(stored) });
    EXPECT_EQ(store->notice(), std::nullopt);

    // Collects the keys of the sections left visible; none of the disabled keys may appear.
    std::vector<std::string> visible;
    for (const auto& section : store->visibleSections())
        visible.push_back(section.key);
    EXPECT_EQ(visible,
        (std::vector<std::string> { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "nastaveni" }));
}

// Every failure of the profile read keeps the session and its stored copy, ends the phase
// signedOut, and marks the store as waiting for the hub.
TEST_F(SessionStoreTest, UnreadableProfileLeavesTheSessionWithTheConnectionNotice)
{
    struct Case {
        const char* name;
        base::Expected<Rows, BackendError> answer;
        // The default notice; only the certificate case overrides it.
        const char* notice = "notice connection";
    };
    const Case cases[] = {
        { "offline", networkFailure() },
        { "service error", base::unexpected(session::parseErrorAnswer(500, "{}", "", "Internal Server Error")) },
        { "role null", Rows { profileRow(nullptr) } },
        { "second row undecodable", Rows { profileRow(), json::array() } },
        // Not a passing outage: the notice says what only an administrator can mend.
        { "certificate refused",
            base::unexpected(BackendError::certificateRefused("the certificate of hub.example was refused")),
            "notice certificate" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const BackendSession stored = makeSession("A1");
        putStored(stored);
        create();
        // Only the profile read is answered: the failure settles the outcome without waiting for
        // the settings read, which stays pending until TearDown.
        backend->reads[0].answer.resolve(c.answer);
        // No profile or sections entries appear, because those fields keep their initial values.
        EXPECT_EQ(log, (std::vector<std::string> { "session A1", "phase signedOut", c.notice }));
        // The session stays held while the store waits for the hub; it is not forgotten like a
        // refused one.
        EXPECT_TRUE(store->waitingForHub());
        EXPECT_EQ(documentAtPhase, session::makeSessionDocument(stored));
        EXPECT_EQ(store->session(), stored);
        EXPECT_EQ(backend->calls, (std::vector<std::string> { "readRows profiles", "readRows app_settings" }));
        EXPECT_EQ(this->stored(), stored);
    }
}

// A new sign-in while already signed in replaces the session even when its profile cannot be read:
// the window stays signedIn with no notice.
TEST_F(SessionStoreTest, UnreadableProfileWhileSignedInKeepsTheWindow)
{
    signedInWith("A1");
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("B2")));
    // The profile read is failed through lastProfileRead, because it sits after the two reads made
    // by signedInWith.
    lastProfileRead().answer.resolve(networkFailure());
    ASSERT_TRUE(*verified && **verified);
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(pool.document, session::makeSessionDocument(makeSession("B2")));
    // Only the session changes; profile, sections, phase and notice keep their values and are not
    // notified.
    EXPECT_EQ(log, std::vector<std::string> { "session B2" });
}

// An empty profile answer means no active account: the session is revoked globally with its own
// token, forgotten from storage at once, and the inactive notice is raised.
TEST_F(SessionStoreTest, AccountWithoutActiveProfileIsSignedOut)
{
    // Resets wait for releaseResets, so the intermediate state between the revocation and the
    // reset can be checked.
    pool.resetsCompleteAtOnce = false;
    putStored(makeSession("A1"));
    create();
    backend->reads[0].answer.resolve(Rows {});
    // The settings read stays unanswered; the empty profile answer alone leads to the revocation.
    EXPECT_EQ(
        backend->calls, (std::vector<std::string> { "readRows profiles", "readRows app_settings", "revoke global" }));
    EXPECT_EQ(backend->revokes[0].accessToken, makeSession("A1").accessToken);
    EXPECT_EQ(store->notice(), kInactive);
    EXPECT_EQ(stored(), std::nullopt);

    // A failed revocation does not stop the local sign-out.
    backend->revokes[0].answer.resolve(networkFailure());
    // Although the revocation failed, the session is already cleared, while the phase stays
    // loading until the pool's reset completes.
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(store->phase(), Phase::loading);
    EXPECT_EQ(pool.pendingResets(), 1u);

    // Releasing the reset finishes the sign-out: profile cleared, phase signedOut, and the
    // inactive notice kept.
    pool.releaseResets();
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "session A1", "notice inactive", "session none", "profile none", "phase signedOut" }));
    EXPECT_EQ(store->notice(), kInactive);
    // "null" is the pool's document once its pages have been reset.
    EXPECT_EQ(pool.document, "null");
}

// Unreadable global settings keep the sign-in and fall back to the profile's own list, which is
// only provoz.
TEST_F(SessionStoreTest, SectionSettingsThatCannotBeReadLoseOnlyTheGlobalList)
{
    struct Case {
        const char* name;
        base::Expected<Rows, BackendError> answer;
        std::set<std::string> disabled;
    };
    // An undecodable second row discards the whole answer, even though its first row is valid,
    // while in "first row counts" only the first row is read.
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
        reset();
        putStored(makeSession("A1"));
        create();
        backend->reads[0].answer.resolve(Rows { profileRow() });
        // The profile is answered first with its default list, so any extra key in the result
        // comes from the settings case.
        backend->reads[1].answer.resolve(c.answer);
        EXPECT_EQ(store->phase(), Phase::signedIn);
        EXPECT_EQ(store->disabledSections(), c.disabled);
    }
}

// sendCode forwards the address exactly as given, with its spaces and capitals, and returns the
// backend's failure unchanged.
TEST_F(SessionStoreTest, SendCodePassesTheAddressAndTheFailureUnchanged)
{
    create();
    log.clear();

    auto sent = start(store->sendCode(" Olga@Veltan.test "));
    ASSERT_EQ(backend->requestCodes.size(), 1u);
    EXPECT_EQ(backend->requestCodes[0].email, " Olga@Veltan.test ");
    // The verifier is kept before the code is requested, and only the verifier.
    EXPECT_EQ(backend->requestCodes[0].codeVerifier.size(), 112u);
    // The verifier handed to the backend is the one stored under kVerifierKey, written before the
    // request was answered.
    EXPECT_EQ(storage->items.at(kVerifierKey), backend->requestCodes[0].codeVerifier);
    EXPECT_EQ(storage->items.count(kKey), 0u);
    EXPECT_FALSE(sent->has_value());
    backend->requestCodes[0].answer.resolve(Result {});
    ASSERT_TRUE(sent->has_value());
    EXPECT_TRUE(**sent);

    // A rate-limit refusal built from a status and body; it must arrive at the caller equal to
    // this value.
    const BackendError limited = session::parseErrorAnswer(429,
        R"({"code":"over_email_send_rate_limit","message":"For security purposes, you can only request this after 37 seconds."})",
        "", "");
    auto refused = start(store->sendCode("olga@veltan.test"));
    backend->requestCodes[1].answer.resolve(base::unexpected(limited));
    ASSERT_TRUE(refused->has_value());
    ASSERT_FALSE(**refused);
    EXPECT_EQ((*refused)->error(), limited);
    // A failed code request touches no observable field, so nothing is logged.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(store->phase(), Phase::signedOut);
}

// Three verifications in a row on one store: a refused code, an answer without a session, and an
// accepted code.
TEST_F(SessionStoreTest, VerifyCodeSignsInOrFails)
{
    create();
    log.clear();

    // A wrong code: the failure as it came, nothing changes.
    auto wrong = start(store->verifyCode("office@veltan.test", "000000"));
    // The backend's refusal is returned to the caller as it came, and nothing is logged.
    const BackendError expired = session::parseErrorAnswer(
        403, R"({"code":"otp_expired","message":"Token has expired or is invalid"})", "", "");
    backend->checkCodes[0].answer.resolve(base::unexpected(expired));
    ASSERT_TRUE(wrong->has_value());
    EXPECT_EQ((*wrong)->error(), expired);

    // Accepted without a session: authentication required.
    auto sessionless = start(store->verifyCode("office@veltan.test", "111111"));
    // An accepted code with no session is turned into an AuthenticationRequired error.
    backend->checkCodes[1].answer.resolve(std::optional<BackendSession>());
    ASSERT_TRUE(sessionless->has_value());
    ASSERT_FALSE(**sessionless);
    EXPECT_EQ((*sessionless)->error().kind, BackendError::Kind::AuthenticationRequired);
    EXPECT_TRUE(log.empty());

    // Accepted: completes only once signed in.
    auto accepted = start(store->verifyCode("office@veltan.test", "123456"));
    // The email and code reach the backend unchanged.
    EXPECT_EQ(backend->checkCodes[2].email, "office@veltan.test");
    EXPECT_EQ(backend->checkCodes[2].code, "123456");
    backend->checkCodes[2].answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    backend->reads.at(0).answer.resolve(Rows { profileRow() });
    // After the profile alone, the verification is still waiting; it finishes only when the
    // settings answer too.
    EXPECT_FALSE(accepted->has_value());
    backend->reads.at(1).answer.resolve(Rows {});
    ASSERT_TRUE(accepted->has_value());
    EXPECT_TRUE(**accepted);
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_EQ(stored(), makeSession("A1"));
    EXPECT_EQ(backend->reads.at(0).accessToken, makeSession("A1").accessToken);
}

// verifyCode reports success even when the account is then refused for having no profile: the
// refusal shows as the inactive notice, not as a failure of the call.
TEST_F(SessionStoreTest, VerifyCodeSucceedsForARefusedAccount)
{
    create();
    auto verified = start(store->verifyCode("inactive@veltan.test", "123456"));
    backend->checkCodes[0].answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    backend->reads.at(0).answer.resolve(Rows {});
    backend->revokes.at(0).answer.resolve(Result {});
    ASSERT_TRUE(verified->has_value());
    EXPECT_TRUE(**verified);
    // Revoked and reset without being held back, because resets complete at once in this fixture
    // by default.
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), kInactive);
}

// Sign-out forgets storage at once, revokes the session globally, clears the fields once the
// revocation answers, and completes only after the pages' reset.
TEST_F(SessionStoreTest, SignOutClearsEverythingAndWaitsForTheReset)
{
    signedInWith("A1");
    // A notice set before the sign-out must survive it, as the last checks show.
    store->notice.set(session::Notice::sessionEnded);
    log.clear();
    pool.resetsCompleteAtOnce = false;

    storage->items[kVerifierKey] = "verifier";
    auto done = startVoid(store->signOut());
    // The revocation uses the held session's own access token.
    EXPECT_EQ(backend->calls, std::vector<std::string> { "revoke global" });
    EXPECT_EQ(backend->revokes[0].accessToken, makeSession("A1").accessToken);
    // Forgotten here before the backend is asked, so that nothing remains whatever it answers.
    EXPECT_TRUE(storage->items.empty());
    EXPECT_TRUE(log.empty());

    backend->revokes[0].answer.resolve(base::unexpected(session::parseErrorAnswer(403, "{}", "session_not_found", "")));
    // Even a refusal (session_not_found) clears session, profile and sections; sections is logged
    // as an empty list.
    EXPECT_EQ(log, (std::vector<std::string> { "session none", "profile none", "disabled" }));
    EXPECT_EQ(pool.events, std::vector<std::string> { "reset started" });
    // The phase stays signedIn until the reset finishes, so the window doesn't switch while the
    // pages still hold data.
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_FALSE(*done);

    pool.releaseResets();
    EXPECT_TRUE(*done);
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), session::Notice::sessionEnded);
    EXPECT_EQ(store->disabledSections(), std::set<std::string> {});
}

// Tokens from a page are checked with the backend before they replace the held session.
TEST_F(SessionStoreTest, AdoptSessionFollowsThePagesTokens)
{
    signedInWith("A1");

    // The held access token: no backend call.
    auto same = startVoid(store->adoptSession(token("A1"), "other-refresh"));
    // Adopting the token already held finishes at once with no backend call, whatever refresh
    // token comes with it.
    EXPECT_TRUE(*same);
    EXPECT_TRUE(backend->calls.empty());

    // New tokens are checked with the backend, held, stored and handed to the pages;
    // nothing else changes.
    store->pageRefreshedSession(token("A2"), "refresh-A2");
    // The only call is the user check with the page's new access token.
    EXPECT_EQ(backend->calls, std::vector<std::string> { "user" });
    EXPECT_EQ(backend->users[0].accessToken, token("A2"));
    answerUser(0, "A2");
    EXPECT_EQ(log, std::vector<std::string> { "session A2" });
    EXPECT_EQ(store->session(), makeSession("A2"));
    EXPECT_EQ(stored(), makeSession("A2"));
    EXPECT_EQ(pool.events, std::vector<std::string> { "install " + session::makeSessionDocument(makeSession("A2")) });
    EXPECT_EQ(store->phase(), Phase::signedIn);

    // A failed takeover keeps the session.
    auto failed = startVoid(store->adoptSession(token("A3"), "R3"));
    // A network failure of the user check leaves A2 held and stored; the adopt call still
    // finishes.
    backend->users[1].answer.resolve(networkFailure());
    EXPECT_TRUE(*failed);
    EXPECT_EQ(label(store->session()->accessToken), "A2");
    EXPECT_EQ(stored(), makeSession("A2"));
    // Only the install from the earlier takeover is recorded; the failed one does not reach the
    // pages.
    EXPECT_EQ(pool.events.size(), 1u);
}

// Two takeovers overlap; in either answer order the one started last wins, in memory, in storage
// and in the pages.
TEST_F(SessionStoreTest, OverlappingTakeoversKeepTheNewestTokens)
{
    for (bool newestAnswersFirst : { true, false }) {
        SCOPED_TRACE(newestAnswersFirst ? "newest answers first" : "oldest answers first");
        reset();
        signedInWith("A1");

        store->pageRefreshedSession(token("A2"), "refresh-A2");
        store->pageRefreshedSession(token("A3"), "refresh-A3");
        ASSERT_EQ(backend->users.size(), 2u);
        // Answering A3 first and then A2 checks that an older check answering late does not
        // overwrite the newer tokens.
        if (newestAnswersFirst) {
            answerUser(1, "A3");
            answerUser(0, "A2");
        } else {
            answerUser(0, "A2");
            answerUser(1, "A3");
        }
        // The same three places are checked in both orders.
        EXPECT_EQ(label(store->session()->accessToken), "A3");
        EXPECT_EQ(pool.document, session::makeSessionDocument(makeSession("A3")));
        EXPECT_EQ(stored(), makeSession("A3"));
    }
}

// A sign-out asked by a page while the restore's reads are in flight must win over a profile that
// arrives afterwards.
TEST_F(SessionStoreTest, PageSignOutWhileTheProfileIsReadWins)
{
    putStored(makeSession("A1"));
    create();
    ASSERT_EQ(backend->reads.size(), kReadsPerSignIn);

    // The page's request revokes the session; its answer is what completes the sign-out here.
    store->pageRequestedSignOut();
    backend->revokes.at(0).answer.resolve(Result {});
    EXPECT_EQ(store->phase(), Phase::signedOut);

    // The profile arrives after the sign-out: it must not sign the user in again.
    backend->reads[0].answer.resolve(Rows { profileRow() });
    // The late profile answer starts no new reads, and nothing is installed in the pages.
    EXPECT_EQ(backend->reads.size(), kReadsPerSignIn);
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(store->profile(), std::nullopt);
    EXPECT_EQ(pool.document, "null");
}

// A user check started before a sign-out and answered after it must not bring the session back.
TEST_F(SessionStoreTest, TakeoverThatEndsAfterASignOutIsDropped)
{
    signedInWith("A1");
    store->pageRefreshedSession(token("A2"), "refresh-A2");
    auto done = startVoid(store->signOut());
    backend->revokes.at(0).answer.resolve(Result {});
    ASSERT_TRUE(*done);
    // The check answers only after the sign-out finished; the session, storage and pages stay
    // empty.
    answerUser(0, "A2");
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(pool.document, "null");
}

// Signing in again with the same session re-announces the profile, while observers of unchanged
// values stay silent.
TEST_F(SessionStoreTest, ProfileNotifiesOnEveryWrite)
{
    signedInWith("A1");
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    // The new sign-in's profile read comes after signedInWith's two reads, so it is found from the
    // back.
    lastProfileRead().answer.resolve(Rows { profileRow() });
    // The settings read is the last read made, right after the profile read.
    backend->reads.back().answer.resolve(Rows { settingsRow({ "finance" }) });
    ASSERT_TRUE(*verified && **verified);
    // Same session, same profile, same sections: only the profile is announced again.
    EXPECT_EQ(log, std::vector<std::string> { "profile office" });
}

// Destroying the store while one of its operations waits must leave the later answers without
// effect on the fakes.
TEST_F(SessionStoreTest, StoreDestroyedWhileWaitingIsNotTouched)
{
    // Waiting for the stored session.
    putStored(makeSession("A1"));
    // The restore's retrieval is held, so the store is destroyed before it learns of the stored
    // session.
    storage->holdAnswers = true;
    create();
    subscriptions.clear();
    store.reset();
    // Releasing the retrieval after the store is gone starts no profile read.
    storage->releaseAll();
    EXPECT_TRUE(backend->reads.empty());

    // Waiting for the profile.
    storage->holdAnswers = false;
    // The second store is built without a stored session, so the only reads come from the
    // verification below.
    create();
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    subscriptions.clear();
    store.reset();
    // The reads are answered before the code check and after the store is gone.
    backend->reads.at(0).answer.resolve(Rows { profileRow() });
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("A2")));
    // The caller's operation still completes, so no task is left suspended.
    EXPECT_TRUE(verified->has_value());
    EXPECT_EQ(backend->reads.size(), kReadsPerSignIn);
    EXPECT_TRUE(pool.events.empty());

    // Waiting for the revocation and for the reset.
    pool.resetsCompleteAtOnce = false;
    // signedInWith indexes its reads from the current count, because this backend already has two
    // reads.
    signedInWith("A1");
    // Two sign-outs at once each produce a revocation, as revokes[0] and revokes[1] show.
    auto first = startVoid(store->signOut());
    auto second = startVoid(store->signOut());
    backend->revokes.at(0).answer.resolve(Result {});
    subscriptions.clear();
    store.reset();
    // The second revocation and the reset are answered after destruction; both callers still
    // complete.
    backend->revokes.at(1).answer.resolve(Result {});
    pool.releaseResets();
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
}

// At launch, a stored session is refreshed before use only if its expiry is within the refresh
// margin.
TEST_F(SessionStoreTest, StoredSessionIsRefreshedWhenItExpiresWithinTheMargin)
{
    struct Case {
        const char* name;
        double secondsLeft;
        bool refreshed;
    };
    // 100 s left is outside the margin and 80 s is inside it, so the margin lies between these two
    // values.
    const Case cases[] = {
        { "100 s left: used as it is", 100, false },
        { "80 s left: refreshed first", 80, true },
        { "expired: refreshed first", -10, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const BackendSession old = makeSession("A1", kNow + c.secondsLeft);
        putStored(old);
        create();
        // A refresh is the only backend call before the reads; it spends the stored refresh token.
        if (c.refreshed) {
            ASSERT_EQ(backend->calls, std::vector<std::string> { "refresh" });
            EXPECT_EQ(backend->refreshes[0].refreshToken, "refresh-A1");
            backend->refreshes[0].answer.resolve(makeSession("A2"));
        }
        ASSERT_EQ(backend->reads.size(), kReadsPerSignIn);
        const BackendSession expected = c.refreshed ? makeSession("A2") : old;
        EXPECT_EQ(store->session(), expected);
        EXPECT_EQ(stored(), expected);
        // Storage calls are one retrieve, plus one store when a refresh brought a new session.
        EXPECT_EQ(backend->reads[0].accessToken, expected.accessToken);
        // A session read from the storage is not written back.
        EXPECT_EQ(storage->calls.size(), c.refreshed ? 2u : 1u);
    }
}

// Only a refusal for good forgets the session at launch; outages, rate limits and answers without
// a session keep it.
TEST_F(SessionStoreTest, RefusedRefreshForgetsTheSessionButAnOutageKeepsIt)
{
    const BackendError outage = session::parseErrorAnswer(503, "Service Unavailable", "", "Service Unavailable");
    const BackendError limited = session::parseErrorAnswer(429, "{}", "over_request_rate_limit", "");
    const BackendError used = session::parseErrorAnswer(
        400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})", "", "");
    struct Case {
        const char* name;
        double secondsLeft;
        BackendError failure;
        bool held;
        bool keptStored;
    };
    // An expired session the hub cannot renew now is kept, and the launch waits for the hub
    // (with the connection notice) instead of asking for a new code.
    const Case cases[] = {
        { "expired, service down: waits", -10, outage, true, true },
        { "expired, offline: waits", -10, BackendError::network("unreachable"), true, true },
        { "inside the margin, service down: used until it expires", 30, outage, true, true },
        { "inside the margin, rate limited", 30, limited, true, true },
        { "refused for good", 30, used, false, false },
        { "expired and not answered with a session: waits", -10, BackendError::authenticationRequired("x"), true,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        putStored(makeSession("A1", kNow + c.secondsLeft));
        create();
        // Every case is inside the margin or expired, so exactly one refresh is asked at launch.
        ASSERT_EQ(backend->refreshes.size(), 1u);
        backend->refreshes[0].answer.resolve(base::unexpected(c.failure));
        const bool expired = c.secondsLeft < 0;
        EXPECT_EQ(store->session().has_value(), c.held);
        // A kept session that hasn't expired is used while the refresh failed: with 30 s left it
        // signs in, reading the profile and settings.
        EXPECT_EQ(backend->reads.size(), c.held && !expired ? kReadsPerSignIn : 0u);
        EXPECT_EQ(store->phase(), c.held && !expired ? Phase::loading : Phase::signedOut);
        EXPECT_EQ(stored().has_value(), c.keptStored);
        // Only an expired session that was kept makes the store wait for the hub, with the
        // connection notice.
        EXPECT_EQ(store->waitingForHub(), c.held && expired);
        EXPECT_EQ(store->notice(), c.held && expired ? std::optional(kConnection) : std::nullopt);
    }
}

// A storage with nothing usable ends signed out with no notice and no backend call.
TEST_F(SessionStoreTest, UnusableStorageEndsSignedOut)
{
    struct Case {
        const char* name;
        std::optional<std::string> item;
        std::optional<std::string> failure;
        bool removed;
    };
    // An item that can't be parsed as a session is removed, while an empty storage has nothing to
    // remove.
    const Case cases[] = {
        { "nothing stored", std::nullopt, std::nullopt, false },
        { "not a session", std::string("not a session"), std::nullopt, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.item)
            storage->items[kKey] = *c.item;
        storage->failure = c.failure;
        create();
        EXPECT_EQ(store->phase(), Phase::signedOut);
        EXPECT_EQ(store->notice(), std::nullopt);
        EXPECT_TRUE(backend->calls.empty());
        // The item is kept only when one was stored and the case doesn't expect its removal.
        EXPECT_EQ(storage->items.count(kKey), c.item && !c.removed ? 1u : 0u);
    }
}

// Tokens handed over by a page are renewed if their access token has expired, and ignored if they
// aren't a token at all.
TEST_F(SessionStoreTest, TakeoverOfExpiredOrUnreadableTokens)
{
    signedInWith("A1");

    // An expired access token is renewed with the page's refresh token.
    store->pageRefreshedSession(token("A2", kNow - 1), "page-refresh");
    // An expired access token is not checked with the user call: the page's refresh token is spent
    // at once.
    ASSERT_EQ(backend->calls, std::vector<std::string> { "refresh" });
    EXPECT_EQ(backend->refreshes[0].refreshToken, "page-refresh");
    backend->refreshes[0].answer.resolve(makeSession("A3"));
    EXPECT_EQ(store->session(), makeSession("A3"));
    EXPECT_EQ(stored(), makeSession("A3"));

    // A refusal concerns the page's tokens: the held session stays, stored.
    store->pageRefreshedSession(token("A4", kNow - 1), "unknown");
    // The refusal concerns only the page's refresh token, so A3 stays held and stored.
    backend->refreshes[1].answer.resolve(base::unexpected(session::parseErrorAnswer(400,
        R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})", "", "")));
    EXPECT_EQ(store->session(), makeSession("A3"));
    EXPECT_EQ(stored(), makeSession("A3"));

    // Not a token at all: nothing is asked.
    backend->calls.clear();
    // An unreadable token finishes the adopt call at once, with no backend call.
    EXPECT_TRUE(*startVoid(store->adoptSession("garbage", "x")));
    EXPECT_TRUE(backend->calls.empty());
    EXPECT_EQ(store->session(), makeSession("A3"));
}

// A sign-out asked while the launch refresh is still in flight.
TEST_F(SessionStoreTest, SignOutDuringTheRestoreRevokesTheStoredSession)
{
    // The refresh at launch is still waiting: the stored session is forgotten at once, and
    // ended at the backend with what that refresh brings (its lapsed token would be refused,
    // and its refresh token is being spent).
    putStored(makeSession("A1", kNow - 10));
    // The stored session expired 10 s ago, so the launch asks for a refresh first.
    create();
    ASSERT_EQ(backend->refreshes.size(), 1u);
    auto done = startVoid(store->signOut());
    EXPECT_TRUE(backend->revokes.empty());
    EXPECT_EQ(stored(), std::nullopt);

    // The refresh answers: nothing of it is held or stored, and it ends the session.
    backend->refreshes[0].answer.resolve(makeSession("A2"));
    // The revocation waits for the refresh and uses the renewed token; no second refresh is asked.
    ASSERT_EQ(backend->revokes.size(), 1u);
    EXPECT_EQ(backend->revokes[0].accessToken, makeSession("A2").accessToken);
    EXPECT_EQ(backend->refreshes.size(), 1u);
    backend->revokes[0].answer.resolve(Result {});
    EXPECT_TRUE(*done);
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(backend->reads.empty());
    EXPECT_EQ(store->phase(), Phase::signedOut);
}

// A code accepted after a sign-out has already finished is neither held nor stored.
TEST_F(SessionStoreTest, SessionIssuedAfterASignOutIsNeitherHeldNorStored)
{
    create();
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    auto done = startVoid(store->signOut());
    // With no session held, the sign-out finishes at once, without a backend call.
    ASSERT_TRUE(*done);
    // The backend answers with a session only after the sign-out; the verification still finishes.
    backend->checkCodes[0].answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    ASSERT_TRUE(verified->has_value());
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(backend->reads.empty());
}

// The storage is slow, so takeovers and a sign-out queue their writes; only the first write and
// the verifier removal start at once.
TEST_F(SessionStoreTest, StorageWritesLandInTheOrderTheyWereDecided)
{
    signedInWith("A1");
    // Storage answers are held from here on, so writes are decided while earlier ones still wait.
    storage->holdAnswers = true;

    // Two takeovers and a sign-out while the storage is slow: it ends empty, and the
    // writes that were overtaken are never made.
    store->pageRefreshedSession(token("A2"), "refresh-A2");
    answerUser(0, "A2");
    store->pageRefreshedSession(token("A3"), "refresh-A3");
    answerUser(1, "A3");
    auto done = startVoid(store->signOut());
    // The store for A3 never appears, because the sign-out decided a removal before that write
    // could start.
    EXPECT_EQ(storage->calls, (std::vector<std::string> { "store " + kKey, "remove " + kVerifierKey }));
    storage->releaseAll();
    // After release, the session removal follows, and A3 was never written.
    EXPECT_EQ(
        storage->calls, (std::vector<std::string> { "store " + kKey, "remove " + kVerifierKey, "remove " + kKey }));
    EXPECT_EQ(stored(), std::nullopt);
    backend->revokes.at(0).answer.resolve(Result {});
    EXPECT_TRUE(*done);
}

// A takeover started while a sign-out waits is refused at once, whether or not anything could
// answer it.
TEST_F(SessionStoreTest, TakeoverStartedDuringASignOutIsRefused)
{
    for (bool answeredAfterTheSignOut : { false, true }) {
        SCOPED_TRACE(answeredAfterTheSignOut ? "answered after the sign-out" : "answered during the sign-out");
        reset();
        signedInWith("A1");
        // Resets are held so the sign-out is still under way when the page reports new tokens.
        pool.resetsCompleteAtOnce = false;

        auto done = startVoid(store->signOut());
        ASSERT_EQ(backend->revokes.size(), 1u);
        // The page still holds its tokens and refreshes them while the sign-out waits.
        store->pageRefreshedSession(token("A2"), "refresh-A2");
        // These guarded answers run only if the store did ask; the final check expects that it
        // never did.
        if (!answeredAfterTheSignOut && !backend->users.empty())
            answerUser(0, "A2");
        backend->revokes[0].answer.resolve(Result {});
        if (!answeredAfterTheSignOut && !backend->users.empty())
            answerUser(0, "A2");
        pool.releaseResets();
        ASSERT_TRUE(*done);
        // The same guard for the case answered after the sign-out has finished.
        if (answeredAfterTheSignOut && !backend->users.empty())
            answerUser(0, "A2");

        EXPECT_EQ(store->session(), std::nullopt);
        EXPECT_EQ(stored(), std::nullopt);
        EXPECT_EQ(pool.document, "null");
        EXPECT_EQ(store->phase(), Phase::signedOut);
        // Refused from the start: the backend is not even asked.
        EXPECT_TRUE(backend->users.empty());
    }
}

// A removal the keyring refuses is remembered in the removal mark and retried at the next launch
// or on retryStorage.
TEST_F(SessionStoreTest, FailedRemovalIsOwedUntilItSucceeds)
{
    struct Case {
        const char* name;
        // Whether the storage removes again at the next start.
        bool removesAtNextStart;
    };
    const Case cases[] = {
        { "the next start removes instead of restoring", true },
        { "still locked at the next start: removed on a retry", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        signedInWith("A1");

        // The keyring cannot remove: the sign-out completes anyway, and the removal is owed.
        storage->removeFailure = "The collection is locked";
        // The sign-out still ends signedOut, though the session stays in storage.
        auto done = startVoid(store->signOut());
        backend->revokes.at(0).answer.resolve(Result {});
        ASSERT_TRUE(*done);
        EXPECT_EQ(store->phase(), Phase::signedOut);
        EXPECT_EQ(stored(), makeSession("A1"));
        // The mark is set and the store reports its storage as pending, so the removal is not
        // lost.
        EXPECT_TRUE(*removalOwed);
        EXPECT_TRUE(store->storagePending());

        // The next launch.
        subscriptions.clear();
        store.reset();
        backend->calls.clear();
        // In the first case the keyring works again before the next launch.
        if (c.removesAtNextStart)
            storage->removeFailure.reset();
        create();
        EXPECT_EQ(store->phase(), Phase::signedOut);
        EXPECT_EQ(store->session(), std::nullopt);
        EXPECT_TRUE(backend->calls.empty());
        // An owed removal replaces the restore: the stored session is never retrieved, so it
        // cannot be used again.
        EXPECT_EQ(std::count(storage->calls.begin(), storage->calls.end(), "retrieve " + kKey), 0);
        if (!c.removesAtNextStart) {
            EXPECT_EQ(stored(), makeSession("A1"));
            EXPECT_TRUE(*removalOwed);
            EXPECT_TRUE(store->storagePending());
            storage->removeFailure.reset();
            // The retry removes the item and clears the mark.
            store->retryStorage();
        }
        EXPECT_EQ(stored(), std::nullopt);
        EXPECT_FALSE(*removalOwed);
        EXPECT_FALSE(store->storagePending());
    }
}

// After a failed removal, storing a new sign-in overwrites the item, so the owed removal is no
// longer needed.
TEST_F(SessionStoreTest, SignInAfterAFailedRemovalReplacesTheOwedItem)
{
    signedInWith("A1");
    storage->removeFailure = "The collection is locked";
    auto done = startVoid(store->signOut());
    backend->revokes.at(0).answer.resolve(Result {});
    ASSERT_TRUE(*done);
    ASSERT_TRUE(*removalOwed);

    // Storing the new session replaces the item the removal was owed for.
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("B2")));
    // Storing B2 alone clears the mark and the pending state; no removal is done.
    EXPECT_EQ(stored(), makeSession("B2"));
    EXPECT_FALSE(*removalOwed);
    EXPECT_FALSE(store->storagePending());
}

// A sign-in the keyring refuses to store is kept in memory and flagged through signInUnsaved until
// a later write succeeds.
TEST_F(SessionStoreTest, SessionTheStorageCannotTakeIsSaidAndStoredOnALaterWrite)
{
    create();
    std::vector<bool> notices;
    // Observes signInUnsaved separately, because the fixture's log does not cover it.
    subscriptions.push_back(store->signInUnsaved.observe([&](bool unsaved) { notices.push_back(unsaved); }));

    // The keyring refuses: signed in all the same, and the window says it will not last.
    storage->failure = "The collection is locked";
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    backend->reads.at(0).answer.resolve(Rows { profileRow() });
    backend->reads.at(1).answer.resolve(Rows {});
    ASSERT_TRUE(*verified && **verified);
    EXPECT_EQ(store->phase(), Phase::signedIn);
    // The verification still signs in, but nothing is stored.
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(store->signInUnsaved());
    EXPECT_TRUE(store->storagePending());
    EXPECT_EQ(notices, std::vector<bool> { true });

    // A retry while it is still locked changes nothing.
    store->retryStorage();
    // retryStorage with the keyring still refusing leaves the flag up.
    EXPECT_TRUE(store->signInUnsaved());

    // The next session write finds the keyring usable: stored, and the notice goes.
    storage->failure.reset();
    // The takeover's write is the later write that succeeds, storing A2 and lowering the flag.
    store->pageRefreshedSession(token("A2"), "refresh-A2");
    answerUser(0, "A2");
    EXPECT_EQ(stored(), makeSession("A2"));
    EXPECT_FALSE(store->signInUnsaved());
    EXPECT_FALSE(store->storagePending());
    EXPECT_EQ(notices, (std::vector<bool> { true, false }));
}

// A sign-out ends the unsaved state too, so the flag does not outlive the session it described.
TEST_F(SessionStoreTest, SigningOutEndsTheUnsavedNotice)
{
    create();
    storage->failure = "The collection is locked";
    auto verified = start(store->verifyCode("office@veltan.test", "123456"));
    backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("A1")));
    ASSERT_TRUE(store->signInUnsaved());
    auto done = startVoid(store->signOut());
    backend->revokes.at(0).answer.resolve(Result {});
    EXPECT_TRUE(*done);
    // Cleared once the revocation has answered.
    EXPECT_FALSE(store->signInUnsaved());
}

// endUnsavedSession revokes only a session that never reached the keyring; a stored one stays for
// the next launch.
TEST_F(SessionStoreTest, QuitEndsOnlyASessionTheStorageNeverTook)
{
    struct Case {
        const char* name;
        bool storageRefuses;
        std::vector<std::string> calls;
    };
    // The expected calls are empty for a stored session and a single local revocation for one
    // never stored.
    const Case cases[] = {
        { "stored: kept for the next launch", false, {} },
        { "never stored: ended at the backend", true, { "revoke local" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        create();
        if (c.storageRefuses)
            storage->failure = "The collection is locked";
        auto verified = start(store->verifyCode("office@veltan.test", "123456"));
        backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(makeSession("A1")));
        backend->reads.at(0).answer.resolve(Rows { profileRow() });
        backend->reads.at(1).answer.resolve(Rows {});
        backend->calls.clear();

        // Backend calls were cleared just before, so only calls made by this operation are
        // compared.
        auto ended = startVoid(store->endUnsavedSession());
        EXPECT_EQ(backend->calls, c.calls);
        if (!c.calls.empty()) {
            EXPECT_EQ(backend->revokes.at(0).accessToken, makeSession("A1").accessToken);
            // The operation waits for the revocation's answer before it completes.
            EXPECT_FALSE(*ended);
            backend->revokes.at(0).answer.resolve(networkFailure());
        }
        // A failed revocation still lets the operation complete.
        EXPECT_TRUE(*ended);
    }
}

// refreshAheadAt gives the time to renew: a quarter of the lifetime before expiry, or 150 s when
// that is more. It gives none when the lifetime is too short for that or unknown.
TEST(RefreshAhead, RenewsAQuarterBeforeExpiryButNeverInsideTheLastStretch)
{
    struct Case {
        const char* name;
        double lifetime;
        std::optional<double> secondsBeforeExpiry;
    };
    // Worked: 3600 s gives 900 and 600 gives 150. For 240 a quarter would be 60, so 150 is used;
    // 180 is the shortest lifetime still renewed ahead, and 179 gets none.
    const Case cases[] = {
        { "an hour: a quarter before", 3600, 900 },
        { "ten minutes: a quarter is the 150 s", 600, 150 },
        { "four minutes: still 150 s, more than a quarter", 240, 150 },
        { "three minutes: the shortest renewed ahead", 180, 150 },
        { "shorter: the pages renew it", 179, std::nullopt },
        { "unknown lifetime", std::numeric_limits<double>::quiet_NaN(), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackendSession session = makeSession("A1");
        session.expiresIn = c.lifetime;
        // The session expires at kExpiresAt, so the expected lead time is kExpiresAt minus the
        // answer.
        const auto at = session::refreshAheadAt(session);
        EXPECT_EQ(at.has_value(), c.secondsBeforeExpiry.has_value());
        if (at && c.secondsBeforeExpiry) {
            // NaN gives no time, so the expiry difference is compared only when both sides have a
            // value.
            EXPECT_DOUBLE_EQ(kExpiresAt - *at, *c.secondsBeforeExpiry);
        }
    }
}

// Renewal ahead starts once, reads the pages' tokens first, and hands the new tokens to the pages
// only after the keyring has stored them.
TEST_F(SessionStoreTest, RenewalAheadIsSingleFlightAndStoredBeforeThePagesGetIt)
{
    signedInWith("A1");
    // Not due yet: nothing is asked of anybody.
    store->refreshIfDue();
    // An hour remains, so nothing is due; no backend call and no pool event occur.
    EXPECT_TRUE(backend->calls.empty());
    EXPECT_TRUE(pool.events.empty());

    // 900 s before expiry is exactly a quarter of the 3600 s lifetime, so a renewal is due.
    now = kExpiresAt - 900;
    pool.pageDocument = session::makeSessionDocument(makeSession("A1"));
    store->refreshIfDue();
    // The second call while the first renewal is in flight starts no second read or refresh.
    store->refreshIfDue();
    EXPECT_EQ(pool.events, std::vector<std::string> { "read pages" });
    ASSERT_EQ(backend->calls, std::vector<std::string> { "refresh" });
    EXPECT_EQ(backend->refreshes[0].refreshToken, "refresh-A1");

    // Holding storage answers shows the order: held in memory at once, but not yet given to the
    // pages.
    storage->holdAnswers = true;
    const BackendSession renewed = makeSession("A2", kExpiresAt + 3600);
    backend->refreshes[0].answer.resolve(renewed);
    EXPECT_EQ(store->session(), renewed);
    // The pages get the tokens only once the keyring holds them.
    EXPECT_EQ(pool.events.size(), 1u);
    storage->holdAnswers = false;
    storage->releaseAll();
    // Once the storage answered, the install and the write to the pages both follow.
    EXPECT_EQ(stored(), renewed);
    const std::string document = session::makeSessionDocument(renewed);
    EXPECT_EQ(
        pool.events, (std::vector<std::string> { "read pages", "install " + document, "write pages " + document }));

    // The next renewal is due a quarter of the new lifetime before it ends.
    store->refreshIfDue();
    // The new session expires at kExpiresAt + 3600 and is due at kExpiresAt + 2700, well after
    // now, so no new refresh starts.
    EXPECT_EQ(backend->refreshes.size(), 1u);
}

// A renewal starts from the pages' tokens only when they are the held user's and newer. Tokens
// that aren't due are taken after a user check instead of being renewed.
TEST_F(SessionStoreTest, RenewalStartsFromTheNewestTokensThePagesHold)
{
    // A newer session of another user, which must never be used.
    const BackendSession other = [] {
        BackendSession session = makeSession("O1", kExpiresAt + 600);
        session.userId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
        return session;
    }();
    struct Case {
        const char* name;
        std::optional<std::string> pages;
        // The refresh token renewed, or none when nothing is renewed now.
        std::optional<std::string> renewedToken;
        // Who is held when nothing was renewed.
        std::string held = "A2";
    };
    // With now at kExpiresAt - 100, a session expiring at kExpiresAt + 60 is due, since its
    // quarter lead is 900 s. One expiring at kExpiresAt + 2700 is due only at kExpiresAt + 1800,
    // so it is taken as it is.
    const Case cases[] = {
        // No page could be asked: one may hold newer tokens; it hands them over when it starts.
        { "no live page yet", std::nullopt, std::nullopt, "A1" },
        { "nothing stored", std::string(), "refresh-A1" },
        { "not a session", std::string("{\"access_token\":"), "refresh-A1" },
        { "another user's newer session", session::makeSessionDocument(other), "refresh-A1" },
        { "the same user's older session", session::makeSessionDocument(makeSession("P0", kExpiresAt - 60)),
            "refresh-A1" },
        { "a newer one, itself due", session::makeSessionDocument(makeSession("P1", kExpiresAt + 60)), "refresh-P1" },
        { "a newer one a page renewed just now", session::makeSessionDocument(makeSession("P2", kExpiresAt + 2700)),
            std::nullopt, "P2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        signedInWith("A1");
        // 100 s before the held session expires, so a renewal is due.
        now = kExpiresAt - 100;
        pool.pageDocument = c.pages;
        store->refreshIfDue();
        // In the renewal cases the answer is always A2, whichever refresh token was spent.
        if (c.renewedToken) {
            ASSERT_EQ(backend->refreshes.size(), 1u);
            EXPECT_EQ(backend->refreshes[0].refreshToken, *c.renewedToken);
            backend->refreshes[0].answer.resolve(makeSession("A2", kExpiresAt + 3600));
            EXPECT_EQ(label(store->session()->accessToken), "A2");
        } else {
            // Tokens taken from the pages without a renewal are taken once the backend vouches
            // for them.
            if (c.held != "A1") {
                // The only call is the user check; no refresh is spent on tokens that aren't due.
                ASSERT_EQ(backend->calls, std::vector<std::string> { "user" });
                answerUser(0, c.held);
            } else {
                // With no page to read, nothing is asked at all, though the held session is due.
                EXPECT_TRUE(backend->calls.empty());
            }
            EXPECT_EQ(label(store->session()->accessToken), c.held);
            EXPECT_EQ(stored()->refreshToken, "refresh-" + c.held);
        }
    }
}

// After a failed renewal, refreshIfDue waits a while before trying again instead of retrying on
// every call.
TEST_F(SessionStoreTest, FailedRenewalWaitsBeforeTheNextTry)
{
    signedInWith("A1");
    now = kExpiresAt - 900;
    pool.pageDocument = std::string();
    store->refreshIfDue();
    // Pages report nothing stored, so the held refresh token is the one spent.
    backend->refreshes.at(0).answer.resolve(networkFailure());
    EXPECT_EQ(label(store->session()->accessToken), "A1");
    // Called at once after the failure, it asks nothing.
    store->refreshIfDue();
    EXPECT_EQ(backend->refreshes.size(), 1u);
    // Thirty seconds later a second refresh starts, so the wait is no longer than that.
    now += 30;
    store->refreshIfDue();
    EXPECT_EQ(backend->refreshes.size(), 2u);
}

// Renewals answered after a sign-out began are dropped, and so are handed-over tokens that expire
// before the held ones.
TEST_F(SessionStoreTest, SessionsRenewedDuringASignOutOrOlderThanTheHeldOneAreDropped)
{
    // A renewal answered after a sign-out started is neither held, stored nor given to pages.
    signedInWith("A1");
    // 900 s before expiry, a renewal is due.
    now = kExpiresAt - 900;
    pool.pageDocument = session::makeSessionDocument(makeSession("A1"));
    store->refreshIfDue();
    auto signedOut = startVoid(store->signOut());
    // The renewal answers while the sign-out waits for its revocation; none of it is kept.
    backend->refreshes.at(0).answer.resolve(makeSession("A2", kExpiresAt + 3600));
    backend->revokes.at(0).answer.resolve(Result {});
    EXPECT_TRUE(*signedOut);
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    // Counts pool events that begin with "write pages"; none may occur.
    EXPECT_EQ(std::count_if(pool.events.begin(), pool.events.end(),
                  [](const std::string& event) { return event.rfind("write pages", 0) == 0; }),
        0);

    // A page's hand-over of tokens that expire before the held ones does not replace them:
    // their refresh token may already have been spent.
    reset();
    // A second scenario, with fresh fakes.
    signedInWith("A1");
    // B1 expires 600 s before the held A1, so it is older even though the backend confirms the
    // user.
    store->pageRefreshedSession(token("B1", kExpiresAt - 600), "refresh-B1");
    answerUser(0, "B1");
    EXPECT_EQ(label(store->session()->accessToken), "A1");
    EXPECT_EQ(stored(), makeSession("A1"));
}

// A page hands over expired tokens while a renewal is in flight: no second refresh token is spent,
// and the renewal's answer is taken.
TEST_F(SessionStoreTest, ExpiredHandOverDuringARenewalSpendsNoSecondRefreshToken)
{
    signedInWith("A1");
    now = kExpiresAt - 900;
    pool.pageDocument = std::string();
    store->refreshIfDue();
    ASSERT_EQ(backend->refreshes.size(), 1u);
    // B1 expired 10 s ago by the test clock, which would otherwise cause a refresh with
    // refresh-B1.
    store->pageRefreshedSession(token("B1", now - 10), "refresh-B1");
    EXPECT_EQ(backend->refreshes.size(), 1u);
    backend->refreshes[0].answer.resolve(makeSession("A2", kExpiresAt + 3600));
    // The held session becomes the renewal's A2.
    EXPECT_EQ(label(store->session()->accessToken), "A2");
}

// Expired tokens from a page are renewed with the page's refresh token, and the result is
// installed and written to every live page only after storage.
TEST_F(SessionStoreTest, AnExpiredHandOverReachesTheLivePagesLikeARenewalAhead)
{
    // The page's refresh token is spent by the renewal: every live page must get the new
    // tokens, not only those that start later, and only once the keyring holds them.
    signedInWith("A1");
    // The pages currently hold A1, so the write to the pages has to replace it.
    pool.pageDocument = session::makeSessionDocument(makeSession("A1"));
    store->pageRefreshedSession(token("B1", kNow - 1), "refresh-B1");
    ASSERT_EQ(backend->refreshes.size(), 1u);
    EXPECT_EQ(backend->refreshes[0].refreshToken, "refresh-B1");
    // Holding storage answers shows that the pool gets nothing while the keyring has not yet
    // answered.
    storage->holdAnswers = true;
    const BackendSession renewed = makeSession("A2", kExpiresAt + 3600);
    backend->refreshes[0].answer.resolve(renewed);
    EXPECT_EQ(store->session(), renewed);
    // No event yet, not even the install.
    EXPECT_TRUE(pool.events.empty());
    storage->holdAnswers = false;
    storage->releaseAll();
    EXPECT_EQ(stored(), renewed);
    const std::string document = session::makeSessionDocument(renewed);
    EXPECT_EQ(pool.events, (std::vector<std::string> { "install " + document, "write pages " + document }));
    EXPECT_EQ(pool.pageDocument, document);
}

// keepNewestFromPages, run at quit, stores newer tokens from the pages once the backend confirms
// them, and waits for a renewal in flight.
TEST_F(SessionStoreTest, QuitKeepsTheNewestTokensThePagesHoldAndWaitsForARenewal)
{
    // A page renewed without handing over: the keyring takes its tokens.
    signedInWith("A1");
    // P1 expires 600 s after the held A1, so it is newer.
    pool.pageDocument = session::makeSessionDocument(makeSession("P1", kExpiresAt + 600));
    auto kept = startVoid(store->keepNewestFromPages());
    answerUser(0, "P1");
    EXPECT_TRUE(*kept);
    EXPECT_EQ(stored()->refreshToken, "refresh-P1");

    // A renewal under way ends first, and its tokens are the ones kept.
    reset();
    // A second scenario, with fresh fakes.
    signedInWith("A1");
    now = kExpiresAt - 900;
    pool.pageDocument = std::string();
    store->refreshIfDue();
    auto waited = startVoid(store->keepNewestFromPages());
    // The operation waits while the renewal started by refreshIfDue is still in flight.
    EXPECT_FALSE(*waited);
    backend->refreshes.at(0).answer.resolve(makeSession("A2", kExpiresAt + 3600));
    EXPECT_TRUE(*waited);
    EXPECT_EQ(stored(), makeSession("A2", kExpiresAt + 3600));
}

// What a page says is a hint: sessions from the pages' storage or a page's hand-over are
// held only once the backend confirms they are the held user's, and nothing else ever reaches
// the keyring or the pages.
TEST_F(SessionStoreTest, APagesSessionIsHeldOnlyOnceTheBackendConfirmsItIsTheHeldUsers)
{
    // Ten years of 365 days beyond the default expiry.
    const auto farFuture = kExpiresAt + 10 * 365 * 86400.0;
    // Built as the held user's session, with a refresh token of its own.
    const auto forged = [&] {
        BackendSession session = makeSession("F1", farFuture);
        session.refreshToken = "forged-refresh-token";
        return session;
    }();
    // Its access token names kOtherUserId as subject, and its userId matches.
    const BackendSession otherUser = [] {
        BackendSession session = makeSession("O1", kExpiresAt + 600);
        session.accessToken = token("O1", kExpiresAt + 600, kOtherUserId);
        session.userId = kOtherUserId;
        return session;
    }();
    // Builds a service error with a status and code of the test's choice, for refusals that
    // parseErrorAnswer is not needed for.
    const auto serviceError = [](int status, const char* code) {
        return base::unexpected(BackendError { BackendError::Kind::Service, status, code, "refused" });
    };

    // A forged, far-future document of the held user: the backend refuses its token, so the
    // renewal goes on from the held session's own refresh token.
    signedInWith("A1");
    // With 100 s left, the held session is due; the forged session is not due, so it is checked
    // with the user call.
    now = kExpiresAt - 100;
    pool.pageDocument = session::makeSessionDocument(forged);
    store->refreshIfDue();
    ASSERT_EQ(backend->users.size(), 1u);
    // The user check is refused, so the forged tokens are dropped and the held session renews with
    // its own refresh token.
    backend->users[0].answer.resolve(serviceError(403, "bad_jwt"));
    ASSERT_EQ(backend->refreshes.size(), 1u);
    EXPECT_EQ(backend->refreshes[0].refreshToken, "refresh-A1");
    backend->refreshes[0].answer.resolve(makeSession("A2", kExpiresAt + 3600));
    EXPECT_EQ(label(store->session()->accessToken), "A2");
    EXPECT_EQ(stored()->refreshToken, "refresh-A2");

    // The held user's document carrying a refresh token that is due and another account's: its
    // answer is dropped and the held session's own token renews.
    reset();
    // A second scenario, with fresh fakes.
    signedInWith("A1");
    now = kExpiresAt - 100;
    // Expiring 60 s after the held one, this session is newer and due, so its refresh token is
    // spent first.
    BackendSession mixed = makeSession("P1", kExpiresAt + 60);
    mixed.refreshToken = "refresh-of-another-account";
    pool.pageDocument = session::makeSessionDocument(mixed);
    store->refreshIfDue();
    ASSERT_EQ(backend->refreshes.size(), 1u);
    // The page's refresh token is tried before the held one.
    EXPECT_EQ(backend->refreshes[0].refreshToken, "refresh-of-another-account");
    // The renewal returns another user's session; it is dropped and not held.
    backend->refreshes[0].answer.resolve(otherUser);
    ASSERT_EQ(backend->refreshes.size(), 2u);
    // The held session's own refresh token is spent next.
    EXPECT_EQ(backend->refreshes[1].refreshToken, "refresh-A1");
    backend->refreshes[1].answer.resolve(makeSession("A2", kExpiresAt + 3600));
    EXPECT_EQ(store->session()->userId, kUserId);
    EXPECT_EQ(stored()->refreshToken, "refresh-A2");

    // A forged refresh token that is due is refused: the held session renews, nobody signs out.
    reset();
    // A third scenario, with fresh fakes.
    signedInWith("A1");
    now = kExpiresAt - 100;
    BackendSession forgedDue = makeSession("F2", kExpiresAt + 60);
    forgedDue.refreshToken = "forged-refresh-token";
    pool.pageDocument = session::makeSessionDocument(forgedDue);
    store->refreshIfDue();
    // refresh_token_not_found refuses the forged token; instead of a sign-out, the held token is
    // tried.
    backend->refreshes.at(0).answer.resolve(serviceError(400, "refresh_token_not_found"));
    ASSERT_EQ(backend->refreshes.size(), 2u);
    EXPECT_EQ(backend->refreshes[1].refreshToken, "refresh-A1");
    backend->refreshes[1].answer.resolve(makeSession("A2", kExpiresAt + 3600));
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_EQ(label(store->session()->accessToken), "A2");

    // Another user's valid tokens handed over by a page: refused, nothing changes here, and the
    // pages' storage gets the held session back.
    reset();
    // A fourth scenario, with fresh fakes.
    signedInWith("A1");
    store->pageRefreshedSession(otherUser.accessToken, otherUser.refreshToken);
    ASSERT_EQ(backend->users.size(), 1u);
    backend->users[0].answer.resolve(userOf(otherUser));
    EXPECT_EQ(label(store->session()->accessToken), "A1");
    EXPECT_EQ(stored(), makeSession("A1"));
    // The refused takeover leads to the held session's document being written to the pages.
    EXPECT_EQ(
        pool.events, std::vector<std::string> { "write pages " + session::makeSessionDocument(makeSession("A1")) });

    // The backend unreachable while a page's document is confirmed: not taken, at quit either.
    reset();
    // A fifth scenario, with fresh fakes.
    signedInWith("A1");
    pool.pageDocument = session::makeSessionDocument(makeSession("P1", kExpiresAt + 600));
    auto kept = startVoid(store->keepNewestFromPages());
    // An unreachable backend leaves the page's tokens unconfirmed, so the quit keeps A1.
    backend->users.at(0).answer.resolve(networkFailure());
    EXPECT_TRUE(*kept);
    EXPECT_EQ(stored(), makeSession("A1"));
}

// A profile read refused with 401 is a session the backend no longer takes (a machine clock
// that is behind, a token ended early), not a hub that is away: renewed, then read again.
TEST_F(SessionStoreTest, AProfileReadRefusedAsUnauthorisedRenewsAndReadsAgain)
{
    // A 401 from a profile read makes the store renew and then read both tables again, instead of
    // waiting for the hub.
    const auto unauthorised = [] {
        return base::unexpected(BackendError { BackendError::Kind::Service, 401, "PGRST303", "JWT expired" });
    };
    putStored(makeSession("A1"));
    create();
    // The settings read stays unanswered; the 401 on the profile alone leads to the renewal.
    backend->reads.at(0).answer.resolve(unauthorised());
    ASSERT_EQ(backend->refreshes.size(), 1u);
    EXPECT_EQ(backend->refreshes[0].refreshToken, "refresh-A1");
    backend->refreshes[0].answer.resolve(makeSession("A2", kExpiresAt + 3600));
    // Both are read again with the renewed session.
    ASSERT_EQ(backend->reads.size(), 2 * kReadsPerSignIn);
    // Both new reads, indexes 2 and 3, use the renewed token.
    EXPECT_EQ(label(backend->reads[2].accessToken), "A2");
    EXPECT_EQ(label(backend->reads[3].accessToken), "A2");
    backend->reads[2].answer.resolve(Rows { profileRow() });
    backend->reads[3].answer.resolve(Rows { settingsRow({}) });
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(stored()->refreshToken, "refresh-A2");

    // Refused for good when renewed: forgotten, the sign-in screen without a notice.
    reset();
    // A second scenario, with fresh fakes.
    putStored(makeSession("A1"));
    create();
    backend->reads.at(0).answer.resolve(unauthorised());
    // When the renewal itself is refused for good, the session is forgotten with no notice and no
    // waiting.
    backend->refreshes.at(0).answer.resolve(
        base::unexpected(BackendError { BackendError::Kind::Service, 400, "refresh_token_not_found", "gone" }));
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_FALSE(store->waitingForHub());
    EXPECT_EQ(stored(), std::nullopt);
}

// A kept session whose profile read failed stays waiting; retryConnection reads again, one attempt
// at a time, until the hub answers.
TEST_F(SessionStoreTest, AKeptSessionWaitingForTheHubSignsInOnceTheHubAnswers)
{
    putStored(makeSession("A1"));
    create();
    // A network failure of the profile read puts the store in the waiting state, with the
    // connection notice.
    backend->reads.at(0).answer.resolve(networkFailure());
    EXPECT_TRUE(store->waitingForHub());
    EXPECT_EQ(store->notice(), kConnection);

    // One attempt at a time; a failed one leaves everything waiting.
    store->retryConnection();
    // The second retry while the first is in flight adds no reads: only one new pair, reads 2 and
    // 3, is made.
    store->retryConnection();
    ASSERT_EQ(backend->reads.size(), 2 * kReadsPerSignIn);
    // The failed retry leaves the session stored and the window signed out.
    backend->reads[2].answer.resolve(networkFailure());
    EXPECT_TRUE(store->waitingForHub());
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(stored(), makeSession("A1"));

    // A third pair of reads, indexes 4 and 5, follows only after the previous attempt has ended.
    store->retryConnection();
    ASSERT_EQ(backend->reads.size(), 3 * kReadsPerSignIn);
    backend->reads[4].answer.resolve(Rows { profileRow() });
    backend->reads[5].answer.resolve(Rows { settingsRow({}) });
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_FALSE(store->waitingForHub());
    EXPECT_EQ(store->notice(), std::nullopt);
    // Once signed in, a retry asks nothing.
    store->retryConnection();
    EXPECT_EQ(backend->reads.size(), 3 * kReadsPerSignIn);
}

// If the waiting session expires before a retry, the retry first refreshes it, then signs in or
// forgets it.
TEST_F(SessionStoreTest, AKeptSessionThatExpiredWhileWaitingIsRefreshedOrForgotten)
{
    const BackendError used = session::parseErrorAnswer(
        400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})", "", "");
    // Each case starts from kNow, because reset() doesn't restore the clock.
    for (bool refused : { false, true }) {
        SCOPED_TRACE(refused ? "refused" : "refreshed");
        reset();
        now = kNow;
        putStored(makeSession("A1"));
        create();
        backend->reads.at(0).answer.resolve(networkFailure());
        // Ten seconds past the kept session's expiry.
        now = kExpiresAt + 10;
        // The retry spends the refresh token before reading anything.
        store->retryConnection();
        ASSERT_EQ(backend->refreshes.size(), 1u);
        if (refused) {
            backend->refreshes[0].answer.resolve(base::unexpected(used));
            EXPECT_FALSE(store->waitingForHub());
            EXPECT_EQ(store->session(), std::nullopt);
            EXPECT_EQ(stored(), std::nullopt);
            EXPECT_EQ(store->phase(), Phase::signedOut);
            continue;
        }
        const BackendSession renewed = makeSession("A2", kExpiresAt + 3600);
        backend->refreshes[0].answer.resolve(renewed);
        EXPECT_EQ(stored(), renewed);
        ASSERT_EQ(backend->reads.size(), 2 * kReadsPerSignIn);
        EXPECT_EQ(backend->reads[2].accessToken, renewed.accessToken);
        backend->reads[2].answer.resolve(Rows { profileRow() });
        backend->reads[3].answer.resolve(Rows { settingsRow({}) });
        EXPECT_EQ(store->phase(), Phase::signedIn);
    }
}

// A renewal refused for good ends the session with the sessionEnded notice, unless the pages
// meanwhile hold newer tokens of the held user.
TEST_F(SessionStoreTest, ARenewalRefusedForGoodEndsTheSessionUnlessAPageHoldsNewerTokens)
{
    const BackendError used = session::parseErrorAnswer(
        400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})", "", "");
    // The pages report nothing when the renewal starts; in the second case a page stores P1 before
    // the refusal answers.
    for (bool pageRenewed : { false, true }) {
        SCOPED_TRACE(pageRenewed ? "a page renewed meanwhile" : "nobody holds newer tokens");
        reset();
        now = kNow;
        signedInWith("A1");
        now = kExpiresAt - 900;
        pool.pageDocument = std::string();
        store->refreshIfDue();
        ASSERT_EQ(backend->refreshes.size(), 1u);
        // P1 expires 3000 s after kExpiresAt, so it is newer and not due; it is taken after a user
        // check.
        if (pageRenewed)
            pool.pageDocument = session::makeSessionDocument(makeSession("P1", kExpiresAt + 3000));
        backend->refreshes[0].answer.resolve(base::unexpected(used));
        if (pageRenewed) {
            // Taken once the backend vouches for the page's tokens.
            answerUser(0, "P1");
            // P1 replaces the held session and the storage, and the window stays signed in.
            EXPECT_EQ(label(store->session()->accessToken), "P1");
            EXPECT_EQ(stored()->refreshToken, "refresh-P1");
            EXPECT_EQ(store->phase(), Phase::signedIn);
            continue;
        }
        // With no newer tokens, the session is revoked and then signed out.
        ASSERT_EQ(backend->revokes.size(), 1u);
        backend->revokes[0].answer.resolve(Result {});
        EXPECT_EQ(store->phase(), Phase::signedOut);
        EXPECT_EQ(store->notice(), session::Notice::sessionEnded);
        EXPECT_EQ(stored(), std::nullopt);
    }
}

// The lifetime of tokens handed over is taken from the token's own exp and iat, not from the time
// left by the clock.
TEST_F(SessionStoreTest, HandedOverTokensKeepTheLifetimeTheyWereIssuedWith)
{
    signedInWith("A1");
    // A JWT with its issue time: the lifetime is exp - iat, not what is left of it now.
    const std::string jwt = base::encodeBase64Url(R"({"alg":"HS256","typ":"JWT"})") + "."
        + base::encodeBase64Url(json { { "sub", kUserId }, { "exp", kNow + 3700 }, { "iat", kNow - 200 } }.dump())
        + ".c2ln";
    // Registered by hand, because this token is built outside token().
    labels()[jwt] = "B1";
    store->pageRefreshedSession(jwt, "refresh-B1");
    answerUser(0, "B1");
    ASSERT_EQ(label(store->session()->accessToken), "B1");
    // Worked: exp is kNow + 3700 and iat is kNow - 200, so 3700 - (-200) gives 3900 s, though only
    // 3700 remain.
    EXPECT_DOUBLE_EQ(store->session()->expiresIn, 3900);
}

// A keyring that can't be read at launch leaves the window signed out with a keyring notice and
// waiting, instead of treating the launch as having no session.
TEST_F(SessionStoreTest, AKeyringThatCannotBeReadAtLaunchIsWaitedForNotTakenForNoSession)
{
    using Kind = session::SecretStorageError::Kind;
    struct Case {
        const char* name;
        Kind kind;
        session::Notice notice;
    };
    // Locked and failed both show keyringLocked, while an absent service shows keyringMissing.
    const Case cases[] = {
        { "locked", Kind::locked, session::Notice::keyringLocked },
        { "not answering", Kind::failed, session::Notice::keyringLocked },
        { "no secret service", Kind::absent, session::Notice::keyringMissing },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        putStored(makeSession("A1"));
        // Reads fail with the case's kind; the session item itself stays in storage.
        storage->failure = "cannot read";
        storage->failureKind = c.kind;
        create();
        EXPECT_EQ(store->phase(), Phase::signedOut);
        EXPECT_EQ(store->notice(), c.notice);
        EXPECT_TRUE(store->waitingForKeyring());
        EXPECT_TRUE(backend->calls.empty());

        // Still locked: looking again asks nobody and keeps the kept session.
        store->retryKeyring();
        // A retry while still unreadable keeps waiting, makes no backend call, and keeps the item.
        EXPECT_TRUE(store->waitingForKeyring());
        EXPECT_TRUE(backend->calls.empty());
        EXPECT_EQ(storage->items.count(kKey), 1u);

        // Unlocked: signed in with the kept session, no code asked for.
        storage->failure.reset();
        // Once readable, the retry restores A1 and reads its profile and settings.
        store->retryKeyring();
        ASSERT_EQ(backend->reads.size(), kReadsPerSignIn);
        EXPECT_EQ(backend->reads[0].accessToken, makeSession("A1").accessToken);
        backend->reads[0].answer.resolve(Rows { profileRow() });
        backend->reads[1].answer.resolve(Rows { settingsRow({}) });
        EXPECT_EQ(store->phase(), Phase::signedIn);
        EXPECT_EQ(store->notice(), std::nullopt);
        EXPECT_FALSE(store->waitingForKeyring());
        // A retry after signing in adds no reads.
        store->retryKeyring();
        EXPECT_EQ(backend->reads.size(), kReadsPerSignIn);
    }
}

namespace {
// A session as the backend issues it: its access token carries the backend's issue time.
BackendSession issuedAt(const std::string& access, double issued, double lifetime = 3600)
{
    // Expires `lifetime` seconds after `issued`; expiresAt and expiresIn agree with the token's
    // claims.
    BackendSession session = makeSession(access, issued + lifetime);
    // Unlike token(), the payload carries iat as well, so the store can learn the backend's clock
    // from the token.
    session.accessToken = base::encodeBase64Url(R"({"alg":"HS256","typ":"JWT"})") + "."
        + base::encodeBase64Url(
            json { { "sub", kUserId }, { "label", access }, { "iat", issued }, { "exp", issued + lifetime } }.dump())
        + ".c2ln";
    labels()[session.accessToken] = access;
    session.expiresIn = lifetime;
    return session;
}
} // namespace

// The store learns how far the machine's clock is from the backend's and judges expiry, renewal
// ahead and later launches in backend time.
TEST_F(SessionStoreTest, ExpiryIsJudgedInTheBackendsClockWhateverTheMachinesSays)
{
    // The machine's clock is `offset` seconds behind the backend's (negative: ahead).
    for (double offset : { -7200.0, -3600.0, -120.0, 0.0, 3600.0, 7200.0 }) {
        // Each offset runs with fresh fakes; a negative offset means the machine is ahead.
        SCOPED_TRACE(offset);
        reset();
        const double backendTime = kNow;
        // The machine's clock reads backend time minus the offset.
        now = backendTime - offset;
        create();
        const BackendSession issued = issuedAt("C1", backendTime);
        auto signedIn = start(store->verifyCode("office@veltan.test", "123456"));
        backend->checkCodes.at(0).answer.resolve(std::optional<BackendSession>(issued));
        backend->reads.at(0).answer.resolve(Rows { profileRow() });
        backend->reads.at(1).answer.resolve(Rows { settingsRow({}) });
        ASSERT_TRUE(signedIn->has_value());
        ASSERT_EQ(store->phase(), Phase::signedIn);
        // clockOff is set beyond 300 s: true for ±3600 and ±7200, false for 0 and -120.
        EXPECT_EQ(store->clockOff(), std::abs(offset) > 300);

        // The pages' client judges the expiry by the machine's clock.
        const auto document = json::parse(pool.document);
        // Worked: with an offset of 3600, the machine is an hour behind, so the pages are told an
        // expiry an hour earlier in machine time.
        EXPECT_EQ(document["expires_at"].get<double>(), issued.expiresAt - offset);
        // The offset is kept with the session for the next launch.
        ASSERT_TRUE(stored());
        // Stored with the session, so the next launch can judge it before any token is issued
        // again.
        EXPECT_EQ(stored()->clockOffset, offset);

        // Renewed ahead at the same backend time whatever the machine's clock says.
        pool.pageDocument = "";
        // Due time in backend time; it is converted to machine time by subtracting the offset.
        const double due = *session::refreshAheadAt(issued);
        // Five seconds before due in backend time: nothing is asked.
        now = due - offset - 5;
        store->refreshIfDue();
        EXPECT_TRUE(backend->refreshes.empty());
        now = due - offset + 5;
        store->refreshIfDue();
        ASSERT_EQ(backend->refreshes.size(), 1u);
        backend->refreshes[0].answer.resolve(networkFailure());

        // The next launch judges the kept session by the offset kept with it.
        for (double secondsLeft : { 600.0, 60.0 }) {
            // The store is rebuilt with the offset only in storage, standing for the next launch.
            subscriptions.clear();
            store.reset();
            backend->calls.clear();
            // Sets the machine clock so that secondsLeft remain in backend time.
            now = issued.expiresAt - secondsLeft - offset;
            create();
            ASSERT_FALSE(backend->calls.empty());
            // 60 s is inside the refresh margin and 600 s isn't, so the first call is a refresh or
            // the profile read.
            EXPECT_EQ(
                backend->calls.front(), secondsLeft < session::kRefreshMarginSeconds ? "refresh" : "readRows profiles");
        }
    }
}

// A sign-out always tries to end the session at the backend: it renews a lapsed token first. When
// offline, it keeps a pending end under a separate key to carry out later.
TEST_F(SessionStoreTest, SignOutEndsTheSessionAtTheBackendEvenWithALapsedTokenOrOffline)
{
    const BackendError used = session::parseErrorAnswer(
        400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})", "", "");
    // The key of the pending end, formed like the verifier's key.
    const std::string kPendingKey = kKey + "-pending-sign-out";
    struct Case {
        const char* name;
        bool lapsed;
        // How the refresh (lapsed only) and the revocation are answered: true = renewed or
        // revoked, false = the network failed, none = refused for good (refresh) / not asked.
        std::optional<bool> refreshed;
        std::optional<bool> revoked;
        std::vector<std::string> calls;
        // The refresh token a pending end keeps, none when nothing is pending.
        std::optional<std::string> pending;
    };
    // A pending end is kept whenever the network failed, holding the refresh token that was last
    // valid: the renewed one when the renewal succeeded. A refusal for good leaves nothing
    // pending.
    const Case cases[] = {
        { "valid, ended", false, std::nullopt, true, { "revoke global" }, std::nullopt },
        { "valid, offline", false, std::nullopt, false, { "revoke global" }, "refresh-A1" },
        { "lapsed, renewed and ended", true, true, true, { "refresh", "revoke global" }, std::nullopt },
        { "lapsed, renewed, then offline", true, true, false, { "refresh", "revoke global" }, "refresh-A2" },
        { "lapsed, offline", true, false, std::nullopt, { "refresh" }, "refresh-A1" },
        { "lapsed, refused for good", true, std::nullopt, std::nullopt, { "refresh" }, std::nullopt },
    };
    const BackendSession renewed = makeSession("A2", kExpiresAt + 3600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        now = kNow;
        signedInWith("A1");
        if (c.lapsed)
            now = kExpiresAt + 10;
        // With a lapsed token, the sign-out renews first and revokes with the renewed token.
        auto done = startVoid(store->signOut());
        if (c.lapsed) {
            ASSERT_EQ(backend->refreshes.size(), 1u);
            EXPECT_EQ(backend->refreshes[0].refreshToken, "refresh-A1");
            if (c.refreshed == std::optional(true))
                backend->refreshes[0].answer.resolve(renewed);
            else if (c.refreshed == std::optional(false))
                backend->refreshes[0].answer.resolve(networkFailure());
            else
                backend->refreshes[0].answer.resolve(base::unexpected(used));
        }
        if (c.revoked) {
            ASSERT_EQ(backend->revokes.size(), 1u);
            // The revocation uses the renewed token when the session lapsed, otherwise the held
            // one.
            EXPECT_EQ(backend->revokes[0].accessToken, (c.lapsed ? renewed : makeSession("A1")).accessToken);
            if (*c.revoked)
                backend->revokes[0].answer.resolve(Result {});
            else
                backend->revokes[0].answer.resolve(networkFailure());
        }
        EXPECT_TRUE(*done);
        EXPECT_EQ(backend->calls, c.calls);
        EXPECT_EQ(store->phase(), Phase::signedOut);
        // The session item is removed in every case; only the pending end may remain.
        EXPECT_EQ(stored(), std::nullopt);
        // Nothing of a renewal made to end the session is held, stored or given to the pages.
        EXPECT_EQ(store->session(), std::nullopt);
        EXPECT_EQ(pool.document, "null");
        // The pending end is its own item, checked directly in the fake storage.
        auto pending = storage->items.find(kPendingKey);
        ASSERT_EQ(pending != storage->items.end(), c.pending.has_value());
        if (!c.pending)
            continue;
        // The pending item is a serialized session, and its refresh token is compared.
        EXPECT_EQ(session::parseStoredSession(pending->second)->refreshToken, *c.pending);

        // When the network is back the pending end is carried out, for that session only.
        backend->calls.clear();
        // Counts earlier revocations, so exactly one new revocation can be asserted.
        const size_t revokesBefore = backend->revokes.size();
        // Called twice, yet only one revocation results, so a pending end already under way isn't
        // started again.
        store->carryOutPendingRevoke();
        store->carryOutPendingRevoke();
        // A pending end that still holds refresh-A1 belongs to a lapsed session, which is renewed
        // before its local revocation.
        if (c.lapsed && *c.pending == "refresh-A1") {
            ASSERT_EQ(backend->refreshes.size(), 2u);
            backend->refreshes[1].answer.resolve(makeSession("A3", kExpiresAt + 3600));
        }
        // The pending end is revoked with local scope, unlike a sign-out's global scope.
        ASSERT_EQ(backend->revokes.size(), revokesBefore + 1);
        EXPECT_EQ(backend->revokes.back().scope, session::RevokeScope::local);
        backend->revokes.back().answer.resolve(Result {});
        EXPECT_EQ(storage->items.count(kPendingKey), 0u);
    }

    // Valid by the clock the store knows, lapsed by the backend's (its clock jumped): renewed,
    // then ended.
    reset();
    now = kNow;
    signedInWith("A1");
    auto done = startVoid(store->signOut());
    ASSERT_EQ(backend->revokes.size(), 1u);
    // The held token is valid by the test clock, but the backend refuses it as expired.
    backend->revokes[0].answer.resolve(base::unexpected(session::parseErrorAnswer(
        403, R"({"code":403,"error_code":"bad_jwt","msg":"invalid JWT: token is expired"})", "", "")));
    // That refusal makes the sign-out renew and then revoke again with the renewed token, leaving
    // nothing pending.
    ASSERT_EQ(backend->refreshes.size(), 1u);
    backend->refreshes[0].answer.resolve(renewed);
    ASSERT_EQ(backend->revokes.size(), 2u);
    EXPECT_EQ(backend->revokes[1].accessToken, renewed.accessToken);
    backend->revokes[1].answer.resolve(Result {});
    EXPECT_TRUE(*done);
    EXPECT_EQ(storage->items.count(kPendingKey), 0u);
}

// A launch whose stored session is inside the margin renews from newer tokens of the same user
// found in the pages' storage, falling back to its own.
TEST_F(SessionStoreTest, ALaunchThatMustRenewStartsFromNewerTokensTheHubsStorageHolds)
{
    const BackendError used = session::parseErrorAnswer(
        400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})", "", "");
    BackendSession otherUsers = makeSession("B1", kNow + 1800);
    otherUsers.userId = kOtherUserId;
    struct Case {
        const char* name;
        std::optional<std::string> pages;
        bool pagesRefused;
        std::vector<std::string> refreshTokens;
    };
    // P1 expires at kNow + 1800, later than the stored kNow + 30, so it is tried first. P0 is
    // older and is ignored, and so is another user's session.
    const Case cases[] = {
        { "no hub storage", std::nullopt, false, { "refresh-A1" } },
        { "a page renewed", session::makeSessionDocument(makeSession("P1", kNow + 1800)), false, { "refresh-P1" } },
        { "a page's tokens refused", session::makeSessionDocument(makeSession("P1", kNow + 1800)), true,
            { "refresh-P1", "refresh-A1" } },
        { "older tokens", session::makeSessionDocument(makeSession("P0", kNow - 600)), false, { "refresh-A1" } },
        { "another user's", session::makeSessionDocument(otherUsers), false, { "refresh-A1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Thirty seconds left is inside the margin, so the launch must renew.
        putStored(makeSession("A1", kNow + 30));
        pool.pageDocument = c.pages;
        create();
        ASSERT_EQ(backend->refreshes.size(), 1u);
        // When the page's token is refused, the stored session's own refresh token is tried next.
        if (c.pagesRefused)
            backend->refreshes[0].answer.resolve(base::unexpected(used));
        std::vector<std::string> asked;
        for (const auto& refresh : backend->refreshes)
            asked.push_back(refresh.refreshToken);
        EXPECT_EQ(asked, c.refreshTokens);
        backend->refreshes.back().answer.resolve(makeSession("A2", kNow + 3600));
        EXPECT_EQ(stored(), makeSession("A2", kNow + 3600));
    }
}

// Before a sleep, a session past half its lifetime is renewed, so that after a short sleep
// neither the client nor the pages find it due at once; a renewal under way is waited for.
TEST_F(SessionStoreTest, BeforeASleepASessionPastHalfItsLifetimeIsRenewed)
{
    // Renewal before a sleep is decided on half the lifetime, not on the quarter used by
    // refreshIfDue.
    struct Row {
        const char* name;
        double secondsLeft;
        bool renewed;
    };
    // Lifetime 3600 s, half of it 1800. Worked: 1900 left is more than half, so no renewal; 1700
    // left is less than half, so it renews though not yet due; 600 left is due anyway.
    const Row rows[] = {
        { "more than half left", 1900, false },
        { "less than half left, not due yet", 1700, true },
        { "due", 600, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        signedInWith("A1");
        pool.pageDocument = std::string();
        // Moves the clock so that secondsLeft remain before the held session expires.
        now = kExpiresAt - row.secondsLeft;
        auto done = startVoid(store->renewBeforeSleep());
        ASSERT_EQ(backend->refreshes.size(), row.renewed ? 1u : 0u);
        if (row.renewed) {
            // The sleep waits for the renewal to answer.
            EXPECT_FALSE(*done) << "the sleep is let go before the renewal ended";
            backend->refreshes[0].answer.resolve(makeSession("A2", now + 3600));
            EXPECT_EQ(stored()->refreshToken, "refresh-A2");
        }
        EXPECT_TRUE(*done);
    }

    // A renewal under way is waited for, and none other is started.
    reset();
    // A second scenario, with fresh fakes.
    signedInWith("A1");
    pool.pageDocument = std::string();
    now = kExpiresAt - 600;
    // 600 s left, so refreshIfDue starts a renewal before the sleep is announced.
    store->refreshIfDue();
    auto waited = startVoid(store->renewBeforeSleep());
    EXPECT_FALSE(*waited);
    backend->refreshes.at(0).answer.resolve(makeSession("A2", now + 3600));
    EXPECT_TRUE(*waited);
    // Only one refresh was made: the sleep waited for the one in flight.
    EXPECT_EQ(backend->refreshes.size(), 1u);
}

// What may leave the pages' storage at quit: only a document with the refresh token the
// keyring is known to hold.
TEST_F(SessionStoreTest, TheRefreshTokenKeptInTheKeyringIsKnownOnlyOnceTheKeyringTookIt)
{
    // storedRefreshToken reports the refresh token only once the keyring has taken it, and nothing
    // while a write is pending or refused.
    signedInWith("A1");
    EXPECT_EQ(store->storedRefreshToken(), "refresh-A1");

    // A renewal the keyring has not taken yet, then one it refused.
    now = kExpiresAt - 600;
    // Pages report nothing, so the held refresh token is the one renewed.
    pool.pageDocument = std::string();
    storage->holdAnswers = true;
    store->refreshIfDue();
    backend->refreshes.at(0).answer.resolve(makeSession("A2", now + 3600));
    EXPECT_EQ(store->session()->refreshToken, "refresh-A2");
    // The renewed session is held, but its write is still pending, so no token is reported.
    EXPECT_EQ(store->storedRefreshToken(), std::nullopt);
    // The write is refused when released, and the token stays unknown.
    storage->failure = "locked";
    storage->holdAnswers = false;
    storage->releaseAll();
    EXPECT_EQ(store->storedRefreshToken(), std::nullopt);

    storage->failure.reset();
    // A successful retry stores the session, and its refresh token is then reported.
    store->retryStorage();
    EXPECT_EQ(store->storedRefreshToken(), "refresh-A2");
}
