#include "app/HubServices.hpp"

#include "app/AppConfig.hpp"
#include "base/DecisionLog.hpp"
#include "base/SourceId.hpp"
#include "session/KeychainStorage.hpp"
#include "session/SettingsRemovalMark.hpp"
#include "session/SupabaseClient.hpp"

namespace app {

namespace {
    // How long the quit waits for each of its session steps: a little, never for long.
    constexpr guint kQuitStepWaitMs = 3000;

    base::Task<void> removeKeptDocument(session::WebPool& pool, std::string refreshToken)
    {
        const bool none = co_await pool.removePageSession(std::move(refreshToken));
        base::logDecision(
            "quit", none ? "the pages' storage keeps no session" : "the pages' storage still keeps a session");
    }

    base::Task<void> markDone(base::Task<void> task, std::shared_ptr<bool> done)
    {
        co_await task;
        *done = true;
    }

    // Runs `task` on the main context until it completes or `waitMs` passed. Only for the
    // shutdown, when the application's main loop has ended and nothing else runs it.
    void runBriefly(base::Task<void> task, guint waitMs)
    {
        auto done = std::make_shared<bool>(false);
        base::spawn(markDone(std::move(task), done));
        bool late = false;
        base::SourceId deadline;
        base::runOnceAfter(deadline, waitMs, [&late] { late = true; });
        while (!*done && !late)
            g_main_context_iteration(nullptr, TRUE);
    }

    // The store over the keychain (service cz.veltan.Hub.auth), keeping the session under
    // the pages' storage key, and the configured backend.
    std::unique_ptr<session::SessionStore> makeSessionStore(
        GSettings* settings, SoupSession* http, session::WebPool& webViews)
    {
        session::SupabaseClientOptions clientOptions;
        clientOptions.baseURL = AppConfig::supabaseURL().toString();
        clientOptions.anonKey = AppConfig::supabaseAnonKey();
        auto client = std::make_unique<session::SupabaseClient>(std::move(clientOptions), http);
        session::SessionStoreOptions options;
        options.storageKey = AppConfig::storageKey();
        return std::make_unique<session::SessionStore>(std::move(options), std::make_unique<session::KeychainStorage>(),
            std::make_unique<session::SettingsRemovalMark>(settings), std::move(client), webViews);
    }
} // namespace

HubServices::HubServices(GSettings* settings, SoupSession* http, web::WebPoolOptions poolOptions)
    : m_settings(base::GRef<GSettings>::retain(settings))
    , m_webViews(std::make_unique<web::WebViewStore>(
          AppConfig::hubURL(), AppConfig::version(), AppConfig::storageKey(), std::move(poolOptions)))
    , m_store(makeSessionStore(settings, http, *m_webViews))
    , m_keyringRetry(std::make_unique<session::KeyringRetry>(*m_store))
    , m_upkeep(std::make_unique<session::SessionUpkeep>(*m_store))
    , m_signIn(std::make_unique<SignInAdapter>(*m_store))
{
    // What the pages ask of the session goes to the store. The connections end with the
    // pool's reports, which the store outlives (declared below the pool, it goes first, and
    // the connections are cut in the destructor before that).
    auto& reports = m_webViews->reports();
    m_pageRequests.push_back(reports.signOutRequested.connect([this] { m_store->pageRequestedSignOut(); }));
    m_pageRequests.push_back(
        reports.tokensHandedOver.connect([this](std::string accessToken, std::string refreshToken) {
            m_store->pageRefreshedSession(std::move(accessToken), std::move(refreshToken));
        }));
}

HubServices::~HubServices()
{
    // The pages must not reach a store that is going away.
    for (auto& connection : m_pageRequests)
        connection.disconnect();
}

void HubServices::settleSessionAtQuit()
{
    for (auto& connection : m_pageRequests)
        connection.disconnect();
    m_upkeep.reset();
    // A page may have renewed the session without handing it over; the next launch must
    // start from those tokens, as the ones held here may have been spent.
    runBriefly(m_store->keepNewestFromPages(), kQuitStepWaitMs);
    // A session the keyring never took would stay open at the backend after the last window.
    if (m_store->signInUnsaved())
        runBriefly(m_store->endUnsavedSession(), kQuitStepWaitMs);
    // Once the secret storage holds the newest tokens, it is their only copy at rest: the
    // document goes from the hub origin's storage on disk. Only the document with the refresh
    // token the storage took goes; one with any other may be the only copy of a page's renewal.
    if (auto kept = m_store->storedRefreshToken())
        runBriefly(removeKeptDocument(*m_webViews, std::move(*kept)), kQuitStepWaitMs);
}

} // namespace app
