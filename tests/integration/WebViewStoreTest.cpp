#include "support/gtk/AwaitTask.hpp"
#include "support/gtk/WebPoolFixture.hpp"
#include "support/gtk/WidgetTree.hpp"
#include "web/HubWebView.hpp"

#include <adwaita.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

class WebViewStore : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        if (IsSkipped())
            return;
        for (const char* path : { "/a", "/b", "/ukoly/projekty/42" })
            server->serveHtml(path, std::string("<p>") + path + "</p><script>window.__started = Date.now();</script>");
        server->hang("/never");
    }

    static std::vector<WebKitWebsiteData*> records(WebKitNetworkSession* session)
    {
        struct State {
            bool done = false;
            GList* list = nullptr;
        } state;
        webkit_website_data_manager_fetch(
            webkit_network_session_get_website_data_manager(session), WEBKIT_WEBSITE_DATA_ALL, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* state = static_cast<State*>(data);
                state->list
                    = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
                state->done = true;
            },
            &state);
        pumpUntil([&] { return state.done; });
        std::vector<WebKitWebsiteData*> out;
        for (GList* item = state.list; item; item = item->next) {
            out.push_back(static_cast<WebKitWebsiteData*>(item->data));
        }
        g_list_free(state.list);
        return out;
    }
    static std::size_t recordCount(WebKitNetworkSession* session)
    {
        auto list = records(session);
        for (auto* record : list)
            webkit_website_data_unref(record);
        return list.size();
    }
    // Each record as "name: types" (the engine's WebKitWebsiteDataTypes bits), "" when none:
    // a record left behind names what kind of data outlived a clearing.
    static std::string describeRecords(WebKitNetworkSession* session)
    {
        std::string described;
        for (auto* record : records(session)) {
            described += std::string(webkit_website_data_get_name(record)) + ": "
                + std::to_string(webkit_website_data_get_types(record)) + "; ";
            webkit_website_data_unref(record);
        }
        return described;
    }

    sections::AppSection a = section("a", "/a");
    sections::AppSection b = section("b", "/b");
};

// The engine's web processes this test process has started (under the sandbox's helpers).
int webProcessCount()
{
    std::map<int, int> parentOf;
    std::map<int, std::string> nameOf;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string file = entry.path().filename();
        if (file.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state ppid …"; the name may hold spaces and parentheses.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        const int pid = std::stoi(file);
        nameOf[pid] = stat.substr(open + 1, close - open - 1);
        parentOf[pid] = std::atoi(stat.c_str() + close + 4);
    }
    int count = 0;
    for (const auto& [pid, name] : nameOf) {
        if (name != "WebKitWebProces")
            continue;
        for (int up = parentOf[pid]; up > 1; up = parentOf[up]) {
            if (up == getpid()) {
                ++count;
                break;
            }
        }
    }
    return count;
}

base::Task<void> awaitReset(web::WebViewStore* pool, bool* done)
{
    co_await pool->resetWeb();
    *done = true;
}

} // namespace

TEST_F(WebViewStore, SwitchingSectionsMovesViewsWithoutReloading)
{
    WebKitWebView* viewA = show(a);
    LoadCounter loadsA(viewA);
    evaluate(viewA, "window.__mark = 'kept'; scrollTo(0, 0); true");
    GtkWidget* firstHostA = gtk_widget_get_parent(GTK_WIDGET(viewA));

    WebKitWebView* viewB = show(b);
    EXPECT_NE(viewA, viewB);
    GtkWidget* hostA = web::HubWebView::create(*views, a);
    window(hostA);
    EXPECT_EQ(views->webViewForSection(a), viewA);
    EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(viewA), hostA));
    EXPECT_EQ(adw_bin_get_child(ADW_BIN(firstHostA)), nullptr) << "never in two containers";
    EXPECT_EQ(pool->viewCount(), 2u);

    // An update with the view already in place changes nothing.
    web::HubWebView::from(hostA)->update();
    EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(viewA), hostA));
    EXPECT_EQ(evaluate(viewA, "window.__mark"), "\"kept\"");
    EXPECT_EQ(loadsA.finished(), 0);
    EXPECT_EQ(server->requestCount("/a"), 1);
}

TEST_F(WebViewStore, EachWindowShowsItsOwnPageOfASectionAndReleasesItWhenItCloses)
{
    WebKitWebView* first = show(a);
    GtkWidget* firstSlot = gtk_widget_get_parent(GTK_WIDGET(first));

    // A second window showing the same section gets a page of its own, loaded afresh; the
    // first keeps its page where it is.
    auto second = std::make_unique<web::WindowViews>(*pool);
    GtkWidget* secondHost = web::HubWebView::create(*second, a);
    WebKitWebView* other = second->existingWebView("a");
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    LoadCounter loads(other);
    GtkWindow* secondWindow = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(secondWindow, secondHost);
    gtk_window_present(secondWindow);
    ASSERT_TRUE(loads.waitFor(1));
    // The load's own address report is sent from an idle callback, which may still be queued.
    testsupport::pumpQueuedWork();
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(first)), firstSlot);
    EXPECT_EQ(views->existingWebView("a"), first);
    EXPECT_EQ(server->requestCount("/a"), 2);
    EXPECT_EQ(webkit_web_view_get_network_session(other), pool->engine().networkSession());
    EXPECT_EQ(pool->viewCount(), 2u);

    // What happens in one window's page reaches that window only.
    std::vector<std::string> firstAddresses;
    std::vector<std::string> secondAddresses;
    auto firstWatch = views->addressChanged.connect(
        [&](const std::string& key, const std::string& path) { firstAddresses.push_back(key + path); });
    auto secondWatch = second->addressChanged.connect(
        [&](const std::string& key, const std::string& path) { secondAddresses.push_back(key + path); });
    evaluate(other, "history.pushState({}, '', '/a/dalsi'), true");
    ASSERT_TRUE(pumpUntil([&] { return !secondAddresses.empty(); }));
    EXPECT_EQ(secondAddresses, std::vector<std::string> { "a/a/dalsi" });
    EXPECT_TRUE(firstAddresses.empty());
    firstWatch.disconnect();
    secondWatch.disconnect();

    for (WebKitWebView* view : { first, other })
        evaluate(view, "window.__veltanCommand = function (c) { window.__got = c.type; }, true");
    second->sendCommand({ { "type", "search" } }, a);
    EXPECT_TRUE(waitForScript(other, "window.__got === 'search'"));
    EXPECT_EQ(evaluate(first, "String(window.__got)"), "\"undefined\"");

    // Closing the second window closes its page; the first one's stays and keeps working.
    g_object_add_weak_pointer(G_OBJECT(other), reinterpret_cast<gpointer*>(&other));
    gtk_window_destroy(secondWindow);
    second.reset();
    EXPECT_TRUE(pumpUntil([&] { return other == nullptr; })) << "the closed window's view is still alive";
    if (other)
        g_object_remove_weak_pointer(G_OBJECT(other), reinterpret_cast<gpointer*>(&other));
    EXPECT_EQ(pool->viewCount(), 1u);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(first)), firstSlot);
    EXPECT_EQ(evaluate(first, "document.querySelector('p').textContent"), "\"/a\"");
}

TEST_F(WebViewStore, AllViewsShareTheNetworkSessionAndOneWebProcess)
{
    WebKitWebView* viewA = show(a);
    WebKitWebView* viewB = show(b);
    EXPECT_EQ(webkit_web_view_get_network_session(viewA), pool->engine().networkSession());
    EXPECT_EQ(webkit_web_view_get_network_session(viewB), pool->engine().networkSession());
    EXPECT_EQ(webkit_web_view_get_user_content_manager(viewB), pool->channel().contentManager());
    // The application's own context, never the engine's default one.
    EXPECT_EQ(webkit_web_view_get_context(viewA), pool->engine().context());
    EXPECT_EQ(webkit_web_view_get_context(viewB), pool->engine().context());

    // One process: ending A's ends B's as well, and both reload their current page.
    LoadCounter loadsA(viewA);
    LoadCounter loadsB(viewB);
    evaluate(viewB, "history.pushState({}, '', '/b?moved'), true");
    webkit_web_view_terminate_web_process(viewA);
    EXPECT_TRUE(loadsA.waitFor(1));
    EXPECT_TRUE(loadsB.waitFor(1));
    EXPECT_EQ(views->existingWebView("a"), viewA);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(viewB)), server->hubURL("/b?moved"));
    EXPECT_EQ(server->requestCount("/b"), 2);
}

TEST_F(WebViewStore, TheSectionsJoinTheWebProcessStartedAhead)
{
    pool->engine().startWebProcess();
    ASSERT_TRUE(pumpUntil([] { return webProcessCount() == 1; }));
    for (WebKitWebView* view : { show(a), show(b) }) {
        EXPECT_EQ(webkit_web_view_get_context(view), pool->engine().context());
        EXPECT_EQ(webkit_web_view_get_network_session(view), pool->engine().networkSession());
    }
    EXPECT_EQ(webProcessCount(), 1);
}

TEST_F(WebViewStore, TheUserAgentNamesTheApplication)
{
    WebKitWebView* view = show(a);
    auto agent = evaluate(view, "navigator.userAgent").value_or("");
    EXPECT_NE(agent.find(" VELTANHubApp/9.9\""), std::string::npos) << agent;
    EXPECT_NE(server->requests().front().userAgent.find("VELTANHubApp/9.9"), std::string::npos);
}

TEST_F(WebViewStore, TheInspectorIsOfferedOnlyWhenDeveloperToolsAreOn)
{
    // The pool as every user gets it: no "Inspect Element" in the page menu.
    WebKitWebView* view = views->webViewForSection(a);
    ASSERT_TRUE(view);
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));

    // A developer's pool, over folders of its own.
    web::WebPoolOptions options;
    options.engine.dataDirectory = dir->path() / "developer-data";
    options.engine.cacheDirectory = dir->path() / "developer-cache";
    options.opener = opener;
    options.engine.developerTools = true;
    web::WebViewStore developers(*base::Url::parse(server->hubURL("/")), kVersion, kStorageKey, std::move(options));
    web::WindowViews developerWindow(developers);
    WebKitWebView* developerView = developerWindow.webViewForSection(a);
    ASSERT_TRUE(developerView);
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(developerView)));
}

TEST_F(WebViewStore, LoadSectionHomeMakesNoView)
{
    views->loadSectionHome(a);
    EXPECT_EQ(pool->viewCount(), 0u);
    EXPECT_EQ(views->existingWebView("a"), nullptr);
    views->focusSection(a);
    EXPECT_EQ(pool->viewCount(), 0u);
}

TEST_F(WebViewStore, LoadSectionPathMakesTheViewAndEndsOnThePath)
{
    WebKitWebView* view = views->webViewForSection(a);
    ASSERT_TRUE(view);
    views->loadSectionPath(b, "/ukoly/projekty/42");
    WebKitWebView* viewB = views->existingWebView("b");
    ASSERT_TRUE(viewB);
    LoadCounter loads(viewB);
    window(web::HubWebView::create(*views, b));
    ASSERT_TRUE(pumpUntil([&] {
        return !webkit_web_view_is_loading(viewB)
            && std::string(webkit_web_view_get_uri(viewB)) == server->hubURL("/ukoly/projekty/42");
    }));
    EXPECT_EQ(evaluate(viewB, "document.querySelector('p').textContent"), "\"/ukoly/projekty/42\"");

    // Back home in the existing view.
    views->loadSectionHome(b);
    ASSERT_TRUE(pumpUntil([&] { return std::string(webkit_web_view_get_uri(viewB)) == server->hubURL("/b"); }));
}

TEST_F(WebViewStore, ALoadThatDoesNotCommitInTimeIsStoppedAndTheSectionSaysSo)
{
    WebKitWebView* view = show(a);
    pool->setLoadTimeout(std::chrono::milliseconds(200));
    views->loadSectionPath(a, "/never");
    ASSERT_TRUE(pumpUntil([&] { return views->problemOf("a") == web::PageProblem::unreachable; }));
    EXPECT_FALSE(webkit_web_view_is_loading(view));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), server->hubURL("/a")) << "the page it had stays";
}

TEST_F(WebViewStore, ResetWebDropsViewsStateAndEveryRecord)
{
    // The engine writes a finished response to its disk cache about a second later, and a
    // clearing does not cancel a write still waiting: a page loaded just before would land in
    // the cache after the clearing (seen on loaded machines). These pages are not stored, so
    // every record the test counts is one the pages wrote before the reset.
    for (const char* path : { "/a", "/b" }) {
        testsupport::WebTestResponse response;
        response.body = std::string("<p>") + path + "</p>";
        response.headers = { { "Cache-Control", "no-store" } };
        server->serve(path, std::move(response));
    }
    pool->installSession(R"({"access_token":"at","refresh_token":"rt","expires_at":1})");
    WebKitWebView* view = show(a);
    show(b);
    web::WindowViews otherWindow(*pool);
    LoadCounter otherLoads(otherWindow.webViewForSection(a));
    ASSERT_TRUE(otherLoads.waitFor(1));
    evaluate(view, "document.cookie = 'c=1; max-age=3600'; localStorage.setItem('x', '1'); true");
    post(view, "{type:'unread', count:5}");
    post(view, "{type:'projects', items:[{id:'p', name:'P'}]}");
    ASSERT_TRUE(roundTrip(view));
    int searches = pool->reports().searchDone.get();
    ASSERT_TRUE(pumpUntil([&] { return recordCount(pool->engine().networkSession()) > 0; }));

    bool done = false;
    base::spawn(awaitReset(pool.get(), &done));
    EXPECT_EQ(pool->viewCount(), 0u) << "dropped at once";
    EXPECT_EQ(otherWindow.existingWebView("a"), nullptr) << "in every window";
    EXPECT_EQ(pool->reports().unread.get(), 0);
    EXPECT_TRUE(pool->reports().projects.get().empty());
    EXPECT_EQ(pool->reports().searchDone.get(), searches);
    EXPECT_EQ(pool->channel().sessionJSON(), "null");
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(describeRecords(pool->engine().networkSession()), "");

    // The dropped page can no longer report to the store.
    post(view, "{type:'unread', count:8}");
    post(view, "{type:'signOut'}");
    WebKitWebView* fresh = show(a);
    EXPECT_NE(fresh, view);
    ASSERT_TRUE(roundTrip(fresh));
    EXPECT_EQ(pool->reports().unread.get(), 0);
    EXPECT_EQ(link.signOuts, 0);
    // New pages get the global but no session.
    EXPECT_EQ(evaluate(fresh, "window.__VELTAN_APP__.platform"), "\"linux\"");
    EXPECT_EQ(evaluate(fresh, "localStorage.getItem('" + std::string(kStorageKey) + "')"), "null");
}

TEST_F(WebViewStore, WebsiteDataFoldersAreTheUsersAlone)
{
    // The pages' local storage holds the session: folders an older version left open are
    // closed again when the pool starts.
    pool.reset();
    std::filesystem::create_directories(dir->path() / "data");
    std::filesystem::permissions(dir->path() / "data", std::filesystem::perms(0755));
    makePool();
    WebKitWebView* view = show(a);
    evaluate(view, "localStorage.setItem('k', 'v'), 1");
    for (const char* folder : { "data", "cache" }) {
        auto mode = std::filesystem::status(dir->path() / folder).permissions();
        EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all) << folder;
    }
}

TEST_F(WebViewStore, AnUnreachableHubShowsTheCzechNoticeAndThePageComesBackByItself)
{
    server->refuse("/flaky");
    GtkWidget* host = web::HubWebView::create(*views, section("flaky", "/flaky"));
    window(host);
    ASSERT_TRUE(pumpUntil([&] { return views->problemOf("flaky") == web::PageProblem::unreachable; }));
    GtkWidget* notice = findByName(host, "page-notice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(gtk_widget_get_visible(notice));
    EXPECT_STREQ(adw_status_page_get_title(ADW_STATUS_PAGE(notice)), "Hub není dostupný");
    // Spoken as it appears, like the window's banners.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(notice)), GTK_ACCESSIBLE_ROLE_ALERT);
    // The engine's own error page is never drawn underneath.
    WebKitWebView* view = views->existingWebView("flaky");
    EXPECT_EQ(evaluate(view, "document.body ? document.body.innerText.indexOf('Could not') : -1"), "-1");

    // The hub answers again: the backed-off retry loads the page without the user.
    server->serveHtml("/flaky", "<p>zpět</p>");
    ASSERT_TRUE(pumpUntil([&] { return views->problemOf("flaky") == web::PageProblem::none; }, 20000));
    EXPECT_FALSE(gtk_widget_get_visible(notice));
    EXPECT_TRUE(waitForScript(view, "document.body && document.body.innerText === 'zpět'"));

    // And a button asks at once.
    server->refuse("/flaky");
    views->retrySection("flaky");
    ASSERT_TRUE(pumpUntil([&] { return views->problemOf("flaky") == web::PageProblem::unreachable; }));
    server->serveHtml("/flaky", "<p>znovu</p>");
    const int before = server->requestCount("/flaky");
    g_signal_emit_by_name(findByName(host, "page-notice-action"), "clicked");
    ASSERT_TRUE(pumpUntil([&] { return views->problemOf("flaky") == web::PageProblem::none; }));
    EXPECT_EQ(server->requestCount("/flaky"), before + 1);
}

TEST_F(WebViewStore, APageThatKeepsCrashingIsReplacedByANoticeAndItsBadgeCleared)
{
    GtkWidget* host = web::HubWebView::create(*views, a);
    window(host);
    WebKitWebView* view = views->existingWebView("a");
    ASSERT_TRUE(LoadCounter(view).waitFor(1));
    post(view, R"({"type":"unread","count":5})");
    ASSERT_TRUE(pumpUntil([&] { return pool->reports().unread.get() == 5; }));

    // Three reloads a minute, then no more: the fourth end leaves the notice.
    for (int crash = 0; crash < 3; ++crash) {
        LoadCounter loads(view);
        webkit_web_view_terminate_web_process(view);
        ASSERT_TRUE(loads.waitFor(1)) << crash;
    }
    webkit_web_view_terminate_web_process(view);
    ASSERT_TRUE(pumpUntil([&] { return views->problemOf("a") == web::PageProblem::crashedRepeatedly; }));
    EXPECT_EQ(pool->reports().unread.get(), 0);
    GtkWidget* notice = findByName(host, "page-notice");
    ASSERT_TRUE(notice && gtk_widget_get_visible(notice));
    EXPECT_STREQ(adw_status_page_get_title(ADW_STATUS_PAGE(notice)), "Stránka se opakovaně nepodařilo zobrazit");

    LoadCounter loads(view);
    g_signal_emit_by_name(findByName(host, "page-notice-action"), "clicked");
    ASSERT_TRUE(loads.waitFor(1));
    EXPECT_EQ(views->problemOf("a"), web::PageProblem::none);
    EXPECT_FALSE(gtk_widget_get_visible(notice));
}

TEST_F(WebViewStore, TheKeptSessionIsReachedWithNoLivePageAndNoneOfTheHubsScripts)
{
    // What a hub page kept in the origin's storage before the last view went.
    const std::string key = "'" + std::string(kStorageKey) + "'";
    const std::string kept = R"({"access_token":"a1","refresh_token":"r-kept","expires_at":1})";
    WebKitWebView* page = show(a);
    evaluate(page, "localStorage.setItem(" + key + ", " + nlohmann::json(kept).dump() + "), 1");
    for (GtkWindow* shown : windows)
        gtk_window_destroy(shown);
    windows.clear();
    views.reset();
    ASSERT_EQ(pool->viewCount(), 0u);
    const int loadsOfA = server->requestCount("/a");
    // The bootstrap script, were it to run in the reading document, would store this one.
    pool->installSession(R"({"access_token":"other","refresh_token":"r-other","expires_at":2})");

    auto read = awaitTask(pool->readKeptPageSession());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->answered);
    EXPECT_EQ(read->document, kept);
    // Only the pages' storage is read: no hub page loads, whose own client would renew.
    EXPECT_EQ(server->requestCount("/a"), loadsOfA);
    EXPECT_EQ(server->requestCount("/"), 0);

    // A document with another refresh token than the one kept elsewhere stays; the kept one goes.
    EXPECT_EQ(awaitTask(pool->removePageSession("r-other")), false);
    EXPECT_EQ(awaitTask(pool->readKeptPageSession())->document, kept);
    EXPECT_EQ(awaitTask(pool->removePageSession("r-kept")), true);
    read = awaitTask(pool->readKeptPageSession());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->answered);
    EXPECT_EQ(read->document, std::nullopt);

    // The next section page shares the origin's storage.
    views = std::make_unique<web::WindowViews>(*pool);
    WebKitWebView* again = show(b);
    evaluate(again, "localStorage.setItem(" + key + ", " + nlohmann::json(kept).dump() + "), 1");
    EXPECT_EQ(awaitTask(pool->readKeptPageSession())->document, kept);
}

TEST_F(WebViewStore, APageThatDoesNotAnswerIsSkippedWhenThePagesStorageIsUsed)
{
    // A page behind an open alert runs no script until the alert is answered; its web process,
    // which every page shares, waits with it.
    WebKitWebView* page = show(a);
    evaluate(page, "setTimeout(function () { alert('Uloženo.'); }, 0), 1");
    ASSERT_TRUE(waitForMessageDialog("Uloženo."));

    const auto started = std::chrono::steady_clock::now();
    auto read = awaitTask(pool->readPageSession());
    ASSERT_TRUE(read) << "the read never completed";
    EXPECT_FALSE(read->answered);
    EXPECT_TRUE(awaitDone(pool->writePageSession(R"({"access_token":"a1"})")));
    EXPECT_TRUE(awaitTask(pool->removePageSession("r1")).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST_F(WebViewStore, ClearingSiteDataKeepsThePagesSignedInWithTheirNewestSession)
{
    const std::string key = "'" + std::string(kStorageKey) + "'";
    pool->installSession(R"({"access_token":"given","refresh_token":"r-given","expires_at":1})");
    WebKitWebView* page = show(a);
    // The page renewed on its own since, and left data of its own behind.
    const std::string renewed = R"({"access_token":"renewed","refresh_token":"r-renewed","expires_at":2})";
    evaluate(page,
        "localStorage.setItem(" + key + ", " + nlohmann::json(renewed).dump()
            + "); localStorage.setItem('stale', '1'); sessionStorage.setItem('stale', '1');"
              " document.cookie = 'consent=1; max-age=3600'; 1");
    const auto started = evaluate(page, "window.__started");
    ASSERT_TRUE(started);

    ASSERT_TRUE(awaitDone(pool->clearSiteData()));
    // The same view loads again: the window keeps its pages.
    ASSERT_TRUE(pumpUntil([&] {
        auto now = evaluate(page, "window.__started || 0");
        return now && *now != "0" && *now != *started;
    }));
    EXPECT_EQ(pool->viewCount(), 1u);
    EXPECT_EQ(evaluate(page, "localStorage.getItem('stale')"), "null");
    EXPECT_EQ(evaluate(page, "sessionStorage.getItem('stale')"), "null");
    EXPECT_EQ(evaluate(page, "document.cookie.indexOf('consent=1') >= 0"), "true");
    EXPECT_EQ(evaluate(page, "localStorage.getItem(" + key + ")"), nlohmann::json(renewed).dump());
}
