#include "web/WebViewStore.hpp"

#include "web/Downloads.hpp"
#include "web/GtkSystemOpener.hpp"
#include "web/HubAddress.hpp"
#include "web/PageSessionStorage.hpp"
#include "web/SectionPage.hpp"
#include "web/WindowViews.hpp"

#include <algorithm>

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
    for (const WindowViews* window : m_windows)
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
    auto view = m_engine.createView(m_channel.contentManager(), related);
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
    for (const auto& page : pages) {
        auto text = co_await readPageStorage(page, key, cancellable);
        if (g_cancellable_is_cancelled(cancellable.get()))
            co_return session::PageSessionRead {};
        if (text)
            co_return session::PageSessionRead { true, text->empty() ? std::nullopt : std::move(text) };
    }
    co_return session::PageSessionRead {};
}

base::Task<void> WebViewStore::writePageSession(std::string document)
{
    auto cancellable = m_cancel.ref();
    const std::string key = m_storageKey;
    const auto pages = liveHubPages();
    for (const auto& page : pages) {
        const bool ran = co_await writePageSessionDocument(page, key, document, cancellable);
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

    auto cancellable = m_cancel.ref();
    auto manager = base::GRef<WebKitWebsiteDataManager>::retain(
        webkit_network_session_get_website_data_manager(m_engine.networkSession()));
    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        webkit_website_data_manager_clear(manager.get(), WEBKIT_WEBSITE_DATA_ALL, 0, cancellable.get(), callback, data);
    });
    webkit_website_data_manager_clear_finish(manager.get(), done.result.get(), nullptr);
}

} // namespace web
