#include "web/WebViewStore.hpp"

#include "base/DecisionLog.hpp"
#include "base/SourceId.hpp"
#include "web/Downloads.hpp"
#include "web/GtkSystemOpener.hpp"
#include "web/HubAddress.hpp"
#include "web/PageSessionStorage.hpp"
#include "web/SectionPage.hpp"
#include "web/WindowViews.hpp"

#include <algorithm>
#include <utility>

namespace web {

WebViewStore::WebViewStore(base::Url hubURL, std::string version, std::string storageKey, WebPoolOptions options)
    : m_hubURL(std::move(hubURL))
    , m_hubHost(hostOf(m_hubURL))
    , m_storageKey(storageKey)
    , m_opener(options.opener ? std::move(options.opener) : std::make_shared<GtkSystemOpener>())
    , m_engine(version, std::move(options.engine))
    , m_channel(m_hubURL, version, std::move(storageKey))
    , m_downloads(std::make_unique<Downloads>(m_engine.networkSession(), m_opener, options.downloadsFolder))
{
    // Pages the hub could not be reached for are tried again as soon as the network is back.
    m_networkChanged = base::connectSignal<gboolean>(g_network_monitor_get_default(), "network-changed",
        [this](gboolean available) { onNetworkChanged(available != FALSE); });
}

WebViewStore::~WebViewStore()
{
    // The views may live on in containers; they must not call back into a pool that is gone.
    for (WindowViews* window : m_windows)
        window->dropPages();
}

DownloadList& WebViewStore::downloadList() { return m_downloads->list(); }

void WebViewStore::leave(WindowViews& window) { std::erase(m_windows, &window); }

std::size_t WebViewStore::viewCount() const
{
    std::size_t count = 0;
    for (WindowViews* window : m_windows)
        count += window->viewCount();
    return count;
}

base::GRef<WebKitWebView> WebViewStore::newView()
{
    // Any live view will do: they all share one web process.
    WebKitWebView* related = nullptr;
    for (WindowViews* window : m_windows) {
        window->forEachPage([&](SectionPage& page) {
            if (!related)
                related = page.view();
        });
    }
    // Before any section view, the storage view has the web process the sections are to share.
    if (!related)
        related = m_storageView.get();
    auto view = m_engine.createView(m_channel.contentManager(), related);
    if (m_storageViewUsers == 0) {
        m_storageView.reset();
        m_storageViewLoaded.reset();
    }
    const GdkRGBA transparent { 0, 0, 0, 0 };
    webkit_web_view_set_background_color(view.get(), &transparent);
    gtk_widget_set_hexpand(GTK_WIDGET(view.get()), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view.get()), TRUE);
    return view;
}

void WebViewStore::onNetworkChanged(bool available)
{
    if (!available)
        return;
    for (WindowViews* window : m_windows)
        window->forEachPage([](SectionPage& page) { page.recovery().networkBack(); });
}

std::vector<base::GRef<WebKitWebView>> WebViewStore::liveHubPages()
{
    std::vector<base::GRef<WebKitWebView>> pages;
    for (WindowViews* window : m_windows) {
        window->forEachPage([&](SectionPage& page) {
            const char* uri = webkit_web_view_get_uri(page.view());
            auto url = uri ? base::Url::parse(uri) : std::nullopt;
            if (url && page.problem() == PageProblem::none && isHubOrigin(*url, m_hubURL))
                pages.push_back(base::GRef<WebKitWebView>::retain(page.view()));
        });
    }
    return pages;
}

base::Task<session::PageSessionRead> WebViewStore::readPageSession()
{
    // Every hub page shares the one storage: the first that answers speaks for all.
    auto cancellable = m_cancel.ref();
    const std::string key = m_storageKey;
    const auto pages = liveHubPages();
    // One deadline for the whole read: the pages share one web process, so when one stalls
    // (an open alert), the others are likely to stall with it.
    const auto end = std::chrono::steady_clock::now() + kPageScriptDeadline;
    for (const auto& page : pages) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            base::logDecision("pages", "no hub page answered in time: their storage is skipped");
            break;
        }
        auto text = co_await readPageStorage(page, key, cancellable, left);
        if (g_cancellable_is_cancelled(cancellable.get()))
            co_return session::PageSessionRead {};
        if (text)
            co_return session::PageSessionRead { true, text->empty() ? std::nullopt : std::move(text) };
    }
    co_return session::PageSessionRead {};
}

base::Task<base::GRef<WebKitWebView>> WebViewStore::storageView()
{
    auto alive = m_lifetime.token();
    if (!m_storageView) {
        WebKitWebView* related = nullptr;
        for (WindowViews* window : m_windows) {
            window->forEachPage([&](SectionPage& page) {
                if (!related)
                    related = page.view();
            });
        }
        // No scripts of ours: neither the session nor the bridge belong in this document,
        // and the hub's own page (whose client renews the session by itself) never loads.
        auto scripts = base::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        m_storageView = m_engine.createView(scripts.get(), related);
        base::Deferred<bool> loaded;
        m_storageViewLoaded = loaded;
        // Beside a section's page the web process runs already, and a document that does not
        // open in a page's time means the process stalled; alone (at launch) it may first have
        // to start.
        m_storageViewDeadline = related ? kPageScriptDeadline : kStorageViewDeadline;
        WebKitWebView* view = m_storageView.get();
        // The view and its handlers go together; the handlers keep only the shared state.
        base::connectSignalForInstanceLifetime<WebKitLoadEvent>(view, "load-changed", [loaded](WebKitLoadEvent event) {
            if (event == WEBKIT_LOAD_FINISHED)
                base::Deferred<bool>(loaded).resolve(true);
        });
        base::connectSignalForInstanceLifetime<gboolean(WebKitLoadEvent, const char*, GError*)>(
            view, "load-failed", [loaded](WebKitLoadEvent, const char*, GError*) {
                base::Deferred<bool>(loaded).resolve(false);
                return FALSE;
            });
        // The document's address alone makes it the hub origin's, with that origin's storage.
        const std::string base = originText(m_hubURL) + "/";
        webkit_web_view_load_html(view, "<!doctype html><title></title>", base.c_str());
    }
    auto view = m_storageView;
    auto loaded = *m_storageViewLoaded;
    if (!loaded.resolved()) {
        base::SourceId deadline;
        base::runOnceAfter(
            deadline, static_cast<guint>(m_storageViewDeadline.count()), [loaded]() mutable { loaded.resolve(false); });
        co_await loaded;
    }
    if (!alive || !co_await loaded) {
        if (alive && m_storageView == view) {
            // Made again on the next use.
            base::logDecision("pages", "the hub origin's storage could not be opened in time");
            m_storageView.reset();
            m_storageViewLoaded.reset();
        }
        co_return base::GRef<WebKitWebView>();
    }
    co_return view;
}

base::Task<session::PageSessionRead> WebViewStore::readKeptPageSession()
{
    auto alive = m_lifetime.token();
    if (!liveHubPages().empty()) {
        auto read = co_await readPageSession();
        if (!alive || read.answered)
            co_return read;
    }
    ++m_storageViewUsers;
    auto cancellable = m_cancel.ref();
    const std::string key = m_storageKey;
    auto view = co_await storageView();
    std::optional<std::string> text;
    if (alive && view)
        text = co_await readPageStorage(view, key, cancellable);
    if (!alive)
        co_return session::PageSessionRead {};
    --m_storageViewUsers;
    if (!text || g_cancellable_is_cancelled(cancellable.get()))
        co_return session::PageSessionRead {};
    co_return session::PageSessionRead { true, text->empty() ? std::nullopt : std::move(text) };
}

base::Task<bool> WebViewStore::removePageSession(std::string refreshToken)
{
    auto alive = m_lifetime.token();
    auto cancellable = m_cancel.ref();
    const std::string key = m_storageKey;
    // Every hub page shares the one storage: one that runs the script removes it for all.
    for (const auto& page : liveHubPages()) {
        auto removed = co_await removePageSessionDocument(page, key, refreshToken, cancellable);
        if (!alive || g_cancellable_is_cancelled(cancellable.get()))
            co_return false;
        if (removed)
            co_return *removed;
    }
    ++m_storageViewUsers;
    auto view = co_await storageView();
    std::optional<bool> removed;
    if (alive && view)
        removed = co_await removePageSessionDocument(view, key, std::move(refreshToken), cancellable);
    if (!alive)
        co_return false;
    --m_storageViewUsers;
    co_return removed.value_or(false);
}

base::Task<void> WebViewStore::writePageSession(std::string document)
{
    auto cancellable = m_cancel.ref();
    const std::string key = m_storageKey;
    const auto pages = liveHubPages();
    const auto end = std::chrono::steady_clock::now() + kPageScriptDeadline;
    for (const auto& page : pages) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const bool ran = co_await writePageSessionDocument(page, key, document, cancellable, left);
        if (ran || g_cancellable_is_cancelled(cancellable.get()))
            co_return;
    }
}

base::Task<void> WebViewStore::resetWeb()
{
    for (WindowViews* window : m_windows) {
        window->forEachPage([](SectionPage& page) {
            webkit_web_view_stop_loading(page.view());
            // The view may stay in its container until that goes; it takes no more input.
            gtk_widget_set_sensitive(GTK_WIDGET(page.view()), FALSE);
        });
        window->dropPages();
    }
    // Pages left in containers keep running until their containers go; new views get a
    // fresh channel, whose bootstrap script carries no session.
    m_channel.reset();
    if (m_storageViewUsers == 0) {
        m_storageView.reset();
        m_storageViewLoaded.reset();
    }

    auto cancellable = m_cancel.ref();
    auto manager = base::GRef<WebKitWebsiteDataManager>::retain(
        webkit_network_session_get_website_data_manager(m_engine.networkSession()));
    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        webkit_website_data_manager_clear(manager.get(), WEBKIT_WEBSITE_DATA_ALL, 0, cancellable.get(), callback, data);
    });
    webkit_website_data_manager_clear_finish(manager.get(), done.result.get(), nullptr);
}

std::vector<std::pair<std::string, PageProblem>> WebViewStore::pageProblems() const
{
    std::vector<std::pair<std::string, PageProblem>> problems;
    for (WindowViews* window : m_windows)
        window->forEachPage([&](SectionPage& page) { problems.emplace_back(page.key(), page.problem()); });
    return problems;
}

base::Task<void> WebViewStore::clearSiteData()
{
    auto alive = m_lifetime.token();
    auto cancellable = m_cancel.ref();
    // The session the pages hold now: theirs may be newer than the one they were given (a
    // page renews its session on its own at times), and its refresh token the only live one.
    auto held = co_await readPageSession();
    if (!alive || g_cancellable_is_cancelled(cancellable.get()))
        co_return;
    std::string document = held.document ? std::move(*held.document) : m_channel.sessionJSON();
    // Cookies stay: the hub keeps no session in them, and other sites' consent choices would
    // be lost for nothing.
    constexpr auto kTypes
        = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE
            | WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE
            | WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES
            | WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS | WEBKIT_WEBSITE_DATA_DOM_CACHE);
    auto manager = base::GRef<WebKitWebsiteDataManager>::retain(
        webkit_network_session_get_website_data_manager(m_engine.networkSession()));
    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        webkit_website_data_manager_clear(manager.get(), kTypes, 0, cancellable.get(), callback, data);
    });
    GError* error = nullptr;
    const bool cleared = webkit_website_data_manager_clear_finish(manager.get(), done.result.get(), &error) != FALSE;
    if (!alive || g_cancellable_is_cancelled(cancellable.get())) {
        g_clear_error(&error);
        co_return;
    }
    base::logDecision("pages", cleared ? "site data cleared" : "site data not cleared: ",
        cleared ? "" : (error ? error->message : "no reason given"));
    g_clear_error(&error);
    // The pages get the session back from their bootstrap script as they load again, before
    // any script of theirs runs. Writing it into the live documents instead is not enough: a
    // page's engine may still hold the cleared values and skip a write of the same one.
    if (document != "null")
        m_channel.installSession(std::move(document));
    for (WindowViews* window : m_windows)
        window->forEachPage([](SectionPage& page) { webkit_web_view_reload_bypass_cache(page.view()); });
}

} // namespace web
