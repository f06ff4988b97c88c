// The web view pool with the development hub's real pages, which keep their session with the
// real Supabase browser client.
#include "app/AppConfig.hpp"
#include "sections/AppSection.hpp"
#include "support/core/RecordingOpener.hpp"
#include "support/core/RecordingPageRequests.hpp"
#include "support/gtk/DevhubProcess.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"
#include "support/gtk/WebTestKit.hpp"
#include "web/DownloadList.hpp"
#include "web/HubWebView.hpp"
#include "web/WebViewStore.hpp"
#include "web/WindowViews.hpp"

#include <adwaita.h>
#include <chrono>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The user id placed in the session document and compared with what the page and its own client
// report.
constexpr const char* kUserId = "5f0c2a8e-3b1d-4c7e-9a2f-6d8e1b4c7a90";

// Runs the pool against a started development hub process rather than the fixture's test server.
class WebDevhub : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        // When the hub cannot start, SetUp fails with its error and the test body does not run.
        auto started = hub.start();
        ASSERT_TRUE(started) << started.error();
        dir = std::make_unique<TempDir>();
        web::WebPoolOptions options;
        options.engine.dataDirectory = dir->path() / "data";
        options.engine.cacheDirectory = dir->path() / "cache";
        options.opener = opener;
        // The key the hub's own client derives from the backend's address.
        storageKey = app::storageKeyFor(*base::Url::parse(hub.urls().backend));
        // Built with version 9.9, which the page shows back as "V aplikaci VELTAN Hub 9.9".
        pool = std::make_unique<web::WebViewStore>(
            *base::Url::parse(hub.urls().hub + "/"), "9.9", storageKey, std::move(options));
        // Records sign-outs and sessions coming from the pool's reports, for the checks on
        // link.sessions and link.signOuts.
        link.listenTo(pool->reports());
        views = std::make_unique<web::WindowViews>(*pool);
    }

    // Dialogs and the window go first, then views, which hold a reference to *pool, before the
    // pool itself; the temporary directory holding the engine's data goes last.
    void TearDown() override
    {
        destroyMessageDialogs();
        if (window)
            gtk_window_destroy(window);
        views.reset();
        pool.reset();
        dir.reset();
    }

    // Builds a section for the key and path, places its host in a 1000 by 800 window and returns
    // that section's view.
    WebKitWebView* show(const std::string& key, const std::string& path)
    {
        sections::AppSection section { key, key, path, "", std::nullopt };
        GtkWidget* host = web::HubWebView::create(*views, section);
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 1000, 800);
        gtk_window_set_child(window, host);
        gtk_window_present(window);
        return views->existingWebView(key);
    }

    // The session document a signed-in client hands to pages: valid for another hour.
    static std::string sessionDocument()
    {
        // Seconds since the epoch; expires_at is set one hour ahead, matching expires_in of 3600.
        auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                       .count();
        nlohmann::json document = {
            { "access_token", "not-a-real-token" },
            { "refresh_token", "not-a-real-refresh-token" },
            { "token_type", "bearer" },
            { "expires_in", 3600 },
            { "expires_at", now + 3600 },
            { "user",
                { { "id", kUserId }, { "email", "office@veltan.test" }, { "aud", "authenticated" },
                    { "role", "authenticated" }, { "app_metadata", nlohmann::json::object() },
                    { "user_metadata", nlohmann::json::object() }, { "created_at", "2024-01-02T03:04:05Z" } } },
        };
        return document.dump();
    }

    // What the pages reported to the hub so far.
    nlohmann::json reports() { return hub.get("reports").json(); }
    // Polls the hub's report list for up to 20000 ms until an entry with this event appears.
    bool waitForReport(const std::string& event)
    {
        return pumpUntil(
            [&] {
                for (const auto& report : reports()) {
                    if (report.value("event", "") == event)
                        return true;
                }
                return false;
            },
            20000);
    }

    DevhubProcess hub;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    RecordingPageRequests link;
    std::unique_ptr<TempDir> dir;
    std::string storageKey;
    std::unique_ptr<web::WebViewStore> pool;
    std::unique_ptr<web::WindowViews> views;
    GtkWindow* window = nullptr;
};

} // namespace

TEST_F(WebDevhub, ThePageStartsSignedInWithItsOwnClientAndNoNetworkCall)
{
    // The session is installed before the view exists, so the page finds it as it starts.
    pool->installSession(sessionDocument());
    WebKitWebView* view = show("ukoly", "/ukoly");
    ASSERT_TRUE(waitForReport("loaded"));

    EXPECT_EQ(evaluate(view, "document.getElementById('signed-in-as').dataset.signedIn"), "\"true\"");
    EXPECT_EQ(
        evaluate(view, "document.getElementById('signed-in-as').dataset.userId"), "\"" + std::string(kUserId) + "\"");
    // The page's own client, asked again, has the same session.
    EXPECT_TRUE(waitForScript(view, "window.supabase !== undefined"));
    evaluate(view,
        "window.supabase.createClient(window.DEVHUB.supabaseUrl, window.DEVHUB.anonKey)"
        ".auth.getSession().then(function (r) { window.__again = r.data.session.user.id; }), true");
    EXPECT_TRUE(waitForScript(view, "window.__again === '" + std::string(kUserId) + "'"));

    // No request went to the backend host, so the signed-in state came from the installed session
    // alone.
    for (const auto& request : hub.get("requests").json())
        EXPECT_NE(request.value("host", ""), "backend") << request.dump();

    // The page reported through the bridge as it started.
    EXPECT_EQ(pool->reports().projects.get().size(), 14u);
    EXPECT_EQ(pool->reports().unread.get(), 3);
    EXPECT_EQ(evaluate(view, "document.getElementById('host-info').textContent"), "\"V aplikaci VELTAN Hub 9.9\"");
}

TEST_F(WebDevhub, WithoutASessionThePageIsSignedOut)
{
    // A "null" document leaves the page signed out with nothing stored under the storage key.
    pool->installSession("null");
    WebKitWebView* view = show("ukoly", "/ukoly");
    ASSERT_TRUE(waitForReport("loaded"));
    EXPECT_EQ(evaluate(view, "document.getElementById('signed-in-as').dataset.signedIn"), "\"false\"");
    EXPECT_EQ(evaluate(view, "localStorage.getItem('" + storageKey + "')"), "null");
}

TEST_F(WebDevhub, TheHostileFrameReachesNothing)
{
    pool->installSession(sessionDocument());
    WebKitWebView* view = show("ukoly", "/ukoly");
    ASSERT_TRUE(waitForReport("frame"));
    nlohmann::json attempts;
    for (const auto& report : reports()) {
        if (report.value("event", "") == "frame")
            attempts = report["attempts"];
    }
    ASSERT_FALSE(attempts.empty());
    for (const auto& attempt : attempts) {
        // Only attempts via parent-postMessage may report sent; every other route must fail.
        if (attempt.value("via", "") != "parent-postMessage") {
            EXPECT_NE(attempt.value("result", ""), "sent") << attempt.dump();
        }
    }
    // Whatever did get out has been handled by now: a search round trip comes after it.
    int searches = pool->reports().searchDone.get();
    // The search is sent after the frame's attempts, so once searchDone grows, anything those
    // attempts posted has been handled too.
    views->sendCommand(
        { { "type", "search" }, { "query", "škola" } }, sections::AppSection { "ukoly", "", "", "", {} });
    ASSERT_TRUE(pumpUntil([&] { return pool->reports().searchDone.get() == searches + 1; }));
    pumpQueuedWork();
    EXPECT_EQ(link.signOuts, 0);
    EXPECT_TRUE(link.sessions.empty());
    EXPECT_EQ(evaluate(view, "document.getElementById('last-command').textContent.length > 0"), "true");
}

TEST_F(WebDevhub, TheBrokenDownloadIsListedWithItsCzechReason)
{
    WebKitWebView* view = show("ukoly", "/ukoly");
    ASSERT_TRUE(waitForReport("loaded"));
    evaluate(view, "document.getElementById('dl-broken').click(), true");
    const auto& items = pool->downloadList().items;
    ASSERT_TRUE(
        pumpUntil([&] { return !items().empty() && items().front().state == web::DownloadState::failed; }, 20000));
    // The failure is listed with its Czech reason and no message dialog is shown.
    EXPECT_EQ(items().front().failure, "Soubor „prerusene.bin“ se nepodařilo stáhnout: spojení se přerušilo.");
    EXPECT_EQ(findMessageDialog(), nullptr);
}
