// The session store with the real backend client and keyring against the development hub:
// signing in with a mailed code, restoring and refreshing, refused accounts, a hub that is
// gone, and signing out. Tokens and session documents are compared with EXPECT_TRUE so that
// a failure never prints them.
#include "app/Diagnostics.hpp"
#include "app/Preferences.hpp"
#include "base/DecisionLog.hpp"
#include "session/HttpSession.hpp"
#include "session/KeychainStorage.hpp"
#include "session/SessionDocument.hpp"
#include "session/SessionStore.hpp"
#include "session/SettingsRemovalMark.hpp"
#include "session/SupabaseClient.hpp"
#include "session/SupabaseWire.hpp"
#include "support/core/DesktopRequirement.hpp"
#include "support/core/MemoryRemovalMark.hpp"
#include "support/core/RecordingWebPool.hpp"
#include "support/core/SessionPrinters.hpp"
#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/DevhubProcess.hpp"
#include "ui/SignInModel.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using nlohmann::json;
using session::BackendError;
using session::BackendSession;
using session::SessionStore;
using testsupport::awaitDone;
using testsupport::awaitTask;
using Phase = session::SessionStore::Phase;

namespace {

// Short names for the two notices the tests expect from the store.
constexpr auto kConnection = session::Notice::connection;
constexpr auto kInactive = session::Notice::inactiveAccount;

// Keeps the section order, so a comparison checks the order of visible sections as well as which
// ones appear.
std::vector<std::string> keys(const std::vector<sections::AppSection>& sections)
{
    std::vector<std::string> out;
    for (const auto& section : sections)
        out.push_back(section.key);
    return out;
}

// The real keyring, made to refuse on demand as a locked or vanished one does.
struct Refusals {
    bool stores = false;
    bool removals = false;
};

// Forwards every call to a real KeychainStorage unless the matching flag says to refuse; reads are
// never refused, so a refused store leaves the keyring as it was.
class RefusingKeychain final : public session::SecretStorage {
public:
    explicit RefusingKeychain(std::shared_ptr<Refusals> refusals)
        : m_refusals(std::move(refusals))
    {
    }
    base::Task<base::Expected<void, session::SecretStorageError>> storeItem(std::string key, std::string value) override
    {
        if (m_refusals->stores)
            return refuse();
        return m_keychain.storeItem(std::move(key), std::move(value));
    }
    base::Task<base::Expected<std::optional<std::string>, session::SecretStorageError>> retrieveItem(
        std::string key) override
    {
        return m_keychain.retrieveItem(std::move(key));
    }
    base::Task<base::Expected<void, session::SecretStorageError>> removeItem(std::string key) override
    {
        if (m_refusals->removals)
            return refuse();
        return m_keychain.removeItem(std::move(key));
    }

private:
    // Finishes with the error without touching the keyring, so a refusal leaves no item behind.
    static base::Task<base::Expected<void, session::SecretStorageError>> refuse()
    {
        co_return base::unexpected(session::SecretStorageError { "Cannot create an item in a locked collection" });
    }

    std::shared_ptr<Refusals> m_refusals;
    session::KeychainStorage m_keychain;
};

class SessionDevhubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a session bus there is no keyring for the store, so the test is skipped instead
        // of failing.
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            SKIP_WITHOUT_DESKTOP("needs a session bus with an unlocked keyring (run through scripts/test.sh)");
        // Test processes run in parallel against one keyring: a storage key of their own.
        storageKey = std::string("sb-test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-"
            + std::to_string(getpid());
        // Every test starts with its own running hub; hub settings and faults posted in one test
        // do not reach another.
        startHub();
    }

    void TearDown() override
    {
        // The store goes first, so its pending work ends before its keyring items are removed and
        // the hub stops.
        store.reset();
        if (!storageKey.empty()) {
            session::KeychainStorage keychain;
            auto removed = awaitTask(keychain.removeItem(storageKey));
            auto verifierRemoved = awaitTask(keychain.removeItem(storageKey + "-code-verifier"));
            // Both the session and the code verifier item must be removed, also in tests that
            // signed out and left nothing stored.
            EXPECT_TRUE(removed && *removed && verifierRemoved && *verifierRemoved);
        }
        hub.stop();
    }

    void startHub(testsupport::DevhubOptions options = {})
    {
        auto urls = hub.start(options);
        // On failure the hub's error text is printed and the test ends before any client is built.
        ASSERT_TRUE(urls) << urls.error();
        backendURL = urls->backend;
    }

    // Every client shares the fixture's http session; a shorter timeout in seconds gives an
    // impatient client.
    std::unique_ptr<session::SupabaseClient> makeClient(unsigned timeoutSeconds = 5)
    {
        session::SupabaseClientOptions options;
        options.baseURL = backendURL;
        options.anonKey = hub.anonKey();
        options.timeoutSeconds = timeoutSeconds;
        return std::make_unique<session::SupabaseClient>(std::move(options), http.get());
    }

    // A store as the application builds it: a keychain storage, the client and the pool.
    // Waits until the restore at creation has ended.
    void createStore(std::unique_ptr<session::SecretStorage> storage = std::make_unique<session::KeychainStorage>(),
        std::unique_ptr<session::RemovalMark> mark = nullptr)
    {
        // The old store is dropped before the new one restores from the same keyring item, and the
        // pool is reset so it records only the new store's calls.
        store.reset();
        pool = testsupport::RecordingWebPool();
        session::SessionStoreOptions options;
        options.storageKey = storageKey;
        // The memory mark shares removalOwed with earlier stores, so a removal owed by one store
        // is seen by the next, as a later launch would see it.
        if (!mark)
            mark = std::make_unique<testsupport::MemoryRemovalMark>(removalOwed);
        store = std::make_unique<SessionStore>(
            std::move(options), std::move(storage), std::move(mark), makeClient(), pool);
        // The store restores as it is created; this waits until it has settled into another phase.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return store->phase() != Phase::loading; }));
    }

    // Requests a code, reads it from the hub's mailbox and enters it.
    void signIn(const std::string& email)
    {
        auto sent = awaitTask(store->sendCode(email));
        // sent is empty when the task did not finish, otherwise it holds the outcome, so both
        // layers are checked.
        ASSERT_TRUE(sent && *sent) << (sent ? sent->error().description() : "no answer");
        // The hub records the mailed code, which the test reads instead of a mailbox.
        auto code = hub.mailboxCode(email);
        ASSERT_TRUE(code);
        auto verified = awaitTask(store->verifyCode(email, *code));
        ASSERT_TRUE(verified && *verified) << (verified ? verified->error().description() : "no answer");
    }

    // Reads the keyring directly with its own storage, bypassing the store, so it shows what a
    // later launch would find.
    std::optional<BackendSession> keychainSession()
    {
        session::KeychainStorage keychain;
        auto item = awaitTask(keychain.retrieveItem(storageKey));
        // Returns nothing when the read did not finish, failed, or found no item.
        if (!item || !*item || !item->value())
            return std::nullopt;
        return session::parseStoredSession(*item->value());
    }

    int activeSessions(const std::string& email)
    {
        // Gives -1 when the hub's answer lacks the count, which fails every expectation here.
        return hub.get("sessions?email=" + email).json().value("active", -1);
    }

    base::GRef<SoupSession> http = session::makeHttpSession();
    // Whether a removal is still owed, outliving each store so successive stores share it.
    std::shared_ptr<bool> removalOwed = std::make_shared<bool>(false);
    testsupport::DevhubProcess hub;
    std::string backendURL;
    std::string storageKey;
    testsupport::RecordingWebPool pool;
    std::unique_ptr<SessionStore> store;
};

} // namespace

TEST_F(SessionDevhubTest, TheDiagnosticsOfARealSessionHoldNoSecret)
{
    createStore();
    signIn("office@veltan.test");
    ASSERT_EQ(store->phase(), Phase::signedIn);
    const auto held = store->session();
    ASSERT_TRUE(held);
    // A careless decision that names them must not carry them into the text either.
    base::logDecision("test", "held ", held->accessToken, " / ", held->refreshToken, " of ", *held->email);

    const std::string text = app::diagnosticText(app::gatherDiagnostics(
        *store, { { "prehled", web::PageProblem::none } }, desktop::RenderingChoice { .webAcceleration = false }));
    EXPECT_NE(text.find("přihlášen: ano"), std::string::npos);
    EXPECT_NE(text.find("platnost tokenu do (čas backendu)"), std::string::npos);
    EXPECT_NE(text.find("prehled: zobrazena"), std::string::npos);
    // Each secret in the logged decision is replaced by the same placeholder.
    EXPECT_NE(text.find("test: held [skryto] / [skryto] of [skryto]"), std::string::npos);
    // Compared without printing: a failure must not show what it found.
    EXPECT_TRUE(text.find(held->accessToken) == std::string::npos) << "the access token";
    EXPECT_TRUE(text.find(held->refreshToken) == std::string::npos) << "the refresh token";
    EXPECT_TRUE(text.find(held->userId) == std::string::npos) << "the user id";
    EXPECT_TRUE(text.find("office@veltan.test") == std::string::npos) << "the e-mail address";
    // No @ may appear at all, so no e-mail address of any kind leaks into the text.
    EXPECT_TRUE(text.find('@') == std::string::npos) << "an e-mail address";
}

TEST_F(SessionDevhubTest, SignsInWithTheMailedCode)
{
    // Finance is disabled for everyone and the profile disables provoz as well; the store reports
    // the union, and both drop out of the visible list.
    ASSERT_EQ(hub.post("settings", { { "disabled", { "finance" } } }).status, 204);
    ASSERT_LT(
        hub.post("profile", { { "email", "admin@veltan.test" }, { "disabled_sections", { "provoz", "finance" } } })
            .status,
        300);
    createStore();
    // Nothing was stored for this test's key, so the first restore ends signed out without a
    // notice.
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), std::nullopt);

    signIn("admin@veltan.test");
    EXPECT_EQ(store->phase(), Phase::signedIn);
    ASSERT_TRUE(store->profile());
    EXPECT_EQ(store->profile()->fullName, "Adam Šťastný");
    EXPECT_EQ(store->profile()->email, "admin@veltan.test");
    EXPECT_EQ(store->profile()->role, "admin");
    EXPECT_EQ(store->disabledSections(), (std::set<std::string> { "finance", "provoz" }));
    EXPECT_EQ(keys(store->visibleSections()),
        (std::vector<std::string> {
            "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "reporty", "nastaveni" }));
    EXPECT_EQ(store->notice(), std::nullopt);

    // The pages get the session the store holds, and the keyring keeps it.
    ASSERT_TRUE(store->session());
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print the document.
    EXPECT_TRUE(pool.document == session::makeSessionDocument(*store->session()));
    const json document = json::parse(pool.document);
    EXPECT_EQ(document["user"]["email"], "admin@veltan.test");
    EXPECT_EQ(document["user"]["id"], json(store->session()->userId));
    EXPECT_EQ(document["token_type"], "bearer");
    EXPECT_EQ(keychainSession(), store->session());
    // The sign-in left exactly one session open at the hub.
    EXPECT_EQ(activeSessions("admin@veltan.test"), 1);
}

TEST_F(SessionDevhubTest, EachRoleSeesItsSections)
{
    struct Case {
        const char* email;
        const char* name;
        std::vector<std::string> visible;
    };
    // The guest sees the same three sections a signed-out store shows; the superadmin sees finance
    // and provoz.
    const Case cases[] = {
        { "worker@veltan.test", "Václav Montér", { "prehled", "ukoly", "montaze", "nastaveni" } },
        { "guest@veltan.test", "Hana Hostová", { "prehled", "ukoly", "nastaveni" } },
        { "superadmin@veltan.test", "Sofie Adámková",
            { "prehled", "ukoly", "zakazky", "nabidky", "zakaznici", "montaze", "reporty", "finance", "provoz",
                "nastaveni" } },
    };
    createStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        signIn(c.email);
        ASSERT_EQ(store->phase(), Phase::signedIn);
        EXPECT_EQ(store->profile()->fullName, c.name);
        EXPECT_EQ(keys(store->visibleSections()), c.visible);
        // Signing out between cases lets each case sign in from signedOut on one store.
        ASSERT_TRUE(awaitDone(store->signOut()));
        EXPECT_EQ(keys(store->visibleSections()), (std::vector<std::string> { "prehled", "ukoly", "nastaveni" }));
    }
}

TEST_F(SessionDevhubTest, NewStoreRestoresTheStoredSession)
{
    createStore();
    signIn("office@veltan.test");
    const BackendSession signedIn = *store->session();

    // A new store stands for the next launch; it finds the session in the keyring and asks the hub
    // for the profile.
    createStore();
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_EQ(store->session(), signedIn);
    EXPECT_EQ(store->profile()->fullName, "Olga Kancelářová");
    EXPECT_TRUE(pool.document == session::makeSessionDocument(signedIn));
}

TEST_F(SessionDevhubTest, RestoreRefreshesASessionAboutToExpire)
{
    // Tokens that live five seconds are inside the refresh margin from the start.
    ASSERT_LT(hub.post("token-lifetime", { { "seconds", 5 } }).status, 300);
    createStore();
    signIn("sales@veltan.test");
    const BackendSession issued = *store->session();

    createStore();
    EXPECT_EQ(store->phase(), Phase::signedIn);
    ASSERT_TRUE(store->session());
    // The refresh rotates the refresh token, so a different one shows the restore refreshed.
    EXPECT_TRUE(store->session()->refreshToken != issued.refreshToken);
    int refreshes = 0;
    for (const auto& request : hub.get("requests").json()) {
        if (request.value("path", "") == "/auth/v1/token")
            ++refreshes;
    }
    // Exactly one call to the token endpoint appears in the hub's whole request log.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(store->session()->userId, issued.userId);
    EXPECT_EQ(keychainSession(), store->session());
    EXPECT_TRUE(pool.document == session::makeSessionDocument(*store->session()));

    // The rotated-away token is no use any more; the hub kept one session.
    EXPECT_EQ(activeSessions("sales@veltan.test"), 1);
}

TEST_F(SessionDevhubTest, InactiveAccountIsRefusedAndSignedOutEverywhere)
{
    createStore();
    signIn("inactive@veltan.test");
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), kInactive);
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(store->profile(), std::nullopt);
    // The pages get the literal null document, not an empty string, when no session is held.
    EXPECT_EQ(pool.document, "null");
    // The refusal also ended the session at the hub and left nothing in the keyring.
    EXPECT_EQ(activeSessions("inactive@veltan.test"), 0);
    EXPECT_EQ(keychainSession(), std::nullopt);

    // The next launch has nothing to restore.
    createStore();
    EXPECT_EQ(store->phase(), Phase::signedOut);
    // The notice belongs to the refused sign-in; a later launch starts without it.
    EXPECT_EQ(store->notice(), std::nullopt);
}

TEST_F(SessionDevhubTest, UnreadableProfileGivesTheConnectionNotice)
{
    // A profile without a role cannot be read: the connection notice, not the inactive one.
    createStore();
    // The profile cannot be read, yet the tokens were valid: the session is kept and stored though
    // the store stays signed out.
    signIn("norole@veltan.test");
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), kConnection);
    ASSERT_TRUE(store->session());
    EXPECT_TRUE(pool.document == session::makeSessionDocument(*store->session()));
    EXPECT_EQ(keychainSession(), store->session());
}

TEST_F(SessionDevhubTest, HubGoneWithAnUnexpiredSessionGivesTheConnectionNotice)
{
    createStore();
    signIn("worker@veltan.test");
    const BackendSession kept = *store->session();
    store.reset();
    // The store is dropped first, so the hub stops only once no store uses it.
    hub.stop();

    createStore();
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->notice(), kConnection);
    // The unexpired session is kept and still handed to the pages, so a later attempt can use it.
    EXPECT_EQ(store->session(), kept);
    EXPECT_TRUE(pool.document == session::makeSessionDocument(kept));
}

TEST_F(SessionDevhubTest, SignOutEndsTheSessionAtTheHub)
{
    createStore();
    signIn("office@veltan.test");
    ASSERT_EQ(activeSessions("office@veltan.test"), 1);
    ASSERT_TRUE(awaitDone(store->signOut()));
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(activeSessions("office@veltan.test"), 0);
    EXPECT_EQ(keychainSession(), std::nullopt);
    // Signing out ends with the pool's reset, the last event it records.
    EXPECT_EQ(pool.events.back(), "reset done");
}

TEST_F(SessionDevhubTest, SignOutWorksOffline)
{
    createStore();
    signIn("office@veltan.test");
    // With the hub gone the store still drops the session locally and in the keyring.
    hub.stop();
    ASSERT_TRUE(awaitDone(store->signOut()));
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->session(), std::nullopt);
    EXPECT_EQ(keychainSession(), std::nullopt);

    createStore();
    EXPECT_EQ(store->phase(), Phase::signedOut);
    // The offline sign-out leaves nothing to restore at the next launch.
    EXPECT_EQ(store->notice(), std::nullopt);
}

TEST_F(SessionDevhubTest, FollowsTokensAPageRefreshed)
{
    createStore();
    signIn("office@veltan.test");
    const BackendSession before = *store->session();

    // The page refreshes with the refresh token it was given. A longer token lifetime makes
    // sure the new access token differs even within the same second (and is newer: it
    // expires later).
    ASSERT_LT(hub.post("token-lifetime", { { "seconds", 7200 } }).status, 300);
    // The test plays a page refreshing on its own against the hub, outside the store.
    auto refreshed = testsupport::fetch({ "POST", backendURL + "/auth/v1/token?grant_type=refresh_token",
        { { "apikey", hub.anonKey() } }, json { { "refresh_token", before.refreshToken } }.dump() });
    ASSERT_EQ(refreshed.status, 200);
    const json tokens = refreshed.json();
    const std::string access = tokens["access_token"];
    const std::string refresh = tokens["refresh_token"];

    // The store takes over the page's tokens, keeps the same user and stores them.
    ASSERT_TRUE(awaitDone(store->adoptSession(access, refresh)));
    ASSERT_TRUE(store->session());
    EXPECT_TRUE(store->session()->accessToken == access);
    EXPECT_TRUE(store->session()->refreshToken == refresh);
    EXPECT_EQ(store->session()->userId, before.userId);
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_TRUE(pool.document == session::makeSessionDocument(*store->session()));
    EXPECT_EQ(keychainSession(), store->session());

    // Tokens the hub does not know leave the session as it is.
    ASSERT_TRUE(awaitDone(store->adoptSession("not.a.token", "nothing")));
    EXPECT_TRUE(store->session()->accessToken == access);
}

TEST_F(SessionDevhubTest, ClientFailuresDescribeTheHubsAnswers)
{
    auto client = makeClient();

    // A second request for the same address right after the first hits the hub's send rate limit.
    auto first = awaitTask(client->requestCode("guest@veltan.test", ""));
    ASSERT_TRUE(first && *first);
    auto again = awaitTask(client->requestCode("guest@veltan.test", ""));
    ASSERT_TRUE(again && !*again);
    const std::string limited = again->error().description();
    EXPECT_EQ(
        limited.rfind("429 over_email_send_rate_limit: For security purposes, you can only request this after ", 0), 0u)
        << limited;
    // The wait in seconds varies, so only the fixed start and end of the message are compared.
    EXPECT_EQ(limited.substr(limited.size() - 9), " seconds.") << limited;

    auto unknown = awaitTask(client->requestCode("nobody@veltan.test", ""));
    ASSERT_TRUE(unknown && !*unknown);
    EXPECT_EQ(unknown->error().description(), "422 otp_disabled: Signups not allowed for otp");

    auto wrong = awaitTask(client->checkCode("guest@veltan.test", "000000"));
    ASSERT_TRUE(wrong && !*wrong);
    EXPECT_EQ(wrong->error().description(), "403 otp_expired: Token has expired or is invalid");
    // The sign-in screen tells these real answers apart by their status and code.
    EXPECT_EQ(ui::classifySignInFailure(again->error()), ui::SignInFailure::rateLimited);
    EXPECT_EQ(ui::classifySignInFailure(unknown->error()), ui::SignInFailure::unknownAccount);
    EXPECT_EQ(ui::classifySignInFailure(wrong->error()), ui::SignInFailure::wrongCode);

    // A forced server error and a reply slower than the client waits.
    ASSERT_LT(
        hub.post("fault",
               { { "path", "/auth/v1/otp" }, { "status", 500 }, { "error_code", "unexpected_failure" },
                   { "message", "Unexpected failure, please check server logs for more information" }, { "times", 1 } })
            .status,
        300);
    auto failed = awaitTask(client->requestCode("admin@veltan.test", ""));
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().description(),
        "500 unexpected_failure: Unexpected failure, please check server logs for more information");

    // A one-second client against a three-second delay fails as a network error with its own
    // timeout code.
    ASSERT_LT(
        hub.post("fault", { { "path", "/rest/v1/app_settings" }, { "delay_ms", 3000 }, { "times", 1 } }).status, 300);
    auto impatient = makeClient(1);
    auto slow = awaitTask(impatient->readRows({ "app_settings", "value", { { "key", "sections" } }, {} }, ""));
    ASSERT_TRUE(slow && !*slow);
    EXPECT_EQ(slow->error().kind, BackendError::Kind::Network);
    EXPECT_EQ(slow->error().code, "request_timeout");
}

TEST_F(SessionDevhubTest, SessionTheKeyringRefusesIsSaidAndEndedAtQuit)
{
    auto refusals = std::make_shared<Refusals>();
    refusals->stores = true;
    // Stores are refused from the start, so the sign-in succeeds but nothing reaches the keyring.
    createStore(std::make_unique<RefusingKeychain>(refusals));
    signIn("office@veltan.test");
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_TRUE(store->signInUnsaved());
    EXPECT_EQ(keychainSession(), std::nullopt);
    ASSERT_EQ(activeSessions("office@veltan.test"), 1);

    // Nothing was stored, so ending the unsaved session closes it at the hub, leaving nothing for
    // a later launch to restore.
    ASSERT_TRUE(awaitDone(store->endUnsavedSession()));
    EXPECT_EQ(activeSessions("office@veltan.test"), 0);
}

TEST_F(SessionDevhubTest, KeyringThatTakesTheSessionLaterClearsTheNotice)
{
    auto refusals = std::make_shared<Refusals>();
    refusals->stores = true;
    createStore(std::make_unique<RefusingKeychain>(refusals));
    signIn("office@veltan.test");
    ASSERT_TRUE(store->signInUnsaved());

    // The flag is cleared before the retry, so the retried store reaches the real keyring.
    refusals->stores = false;
    store->retryStorage();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !store->signInUnsaved(); }));
    EXPECT_EQ(keychainSession(), store->session());
    // Stored now: the quit leaves it for the next launch.
    ASSERT_TRUE(awaitDone(store->endUnsavedSession()));
    // A stored session survives the quit: the hub still counts it as active.
    EXPECT_EQ(activeSessions("office@veltan.test"), 1);
}

TEST_F(SessionDevhubTest, SignOutWhoseRemovalFailsIsNotRestored)
{
    // A memory settings backend keeps the removal mark in GSettings, shared by both stores.
    auto backend = base::GRef<GSettingsBackend>::adopt(g_memory_settings_backend_new());
    auto settings = app::openPreferences(HUB_BUILD_DATA_DIR "/schemas", backend.get());
    ASSERT_TRUE(settings);
    auto refusals = std::make_shared<Refusals>();
    createStore(
        std::make_unique<RefusingKeychain>(refusals), std::make_unique<session::SettingsRemovalMark>(settings.get()));
    signIn("office@veltan.test");

    // The removal is refused: the hub session ends and the mark is set, but the item stays in the
    // keyring.
    refusals->removals = true;
    ASSERT_TRUE(awaitDone(store->signOut()));
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(activeSessions("office@veltan.test"), 0);
    EXPECT_TRUE(keychainSession());
    EXPECT_TRUE(g_settings_get_boolean(settings.get(), session::SettingsRemovalMark::kKey));

    // The next launch removes what it would otherwise have restored.
    createStore(
        std::make_unique<session::KeychainStorage>(), std::make_unique<session::SettingsRemovalMark>(settings.get()));
    EXPECT_EQ(store->phase(), Phase::signedOut);
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] { return g_settings_get_boolean(settings.get(), session::SettingsRemovalMark::kKey) == FALSE; }));
    EXPECT_EQ(keychainSession(), std::nullopt);
    EXPECT_EQ(store->session(), std::nullopt);
}
