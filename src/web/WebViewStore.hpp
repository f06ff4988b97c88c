// The pool of section web views: the engine and the script channel every page shares, the
// windows whose section views they are (see WindowViews), the downloads, and the pages as the
// session store sees them (session::WebPool).
#pragma once

#include "base/GioAwait.hpp"
#include "base/Lifetime.hpp"
#include "base/SignalConnection.hpp"
#include "base/Url.hpp"
#include "session/WebPool.hpp"
#include "web/PageChannel.hpp"
#include "web/PageProblem.hpp"
#include "web/PageReports.hpp"
#include "web/SystemOpener.hpp"
#include "web/WebEngine.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sigc++/signal.h>
#include <string>
#include <utility>
#include <vector>
#include <webkit/webkit.h>

namespace web {

class DownloadList;
class Downloads;
class WindowViews;

struct WebPoolOptions {
    // The engine's folders, settings and what its web process takes when it starts.
    WebEngineOptions engine;
    // Where finished downloads go; empty means the user's Downloads folder.
    std::filesystem::path downloadsFolder;
    // Opens addresses and shows files; none means the desktop's (GtkSystemOpener).
    std::shared_ptr<SystemOpener> opener;
};

class WebViewStore final : public session::WebPool {
public:
    // `hubURL`, `version` and `storageKey` are the application's configuration (AppConfig).
    WebViewStore(base::Url hubURL, std::string version, std::string storageKey, WebPoolOptions options = {});
    ~WebViewStore() override;
    WebViewStore(const WebViewStore&) = delete;
    WebViewStore& operator=(const WebViewStore&) = delete;

    WebEngine& engine() { return m_engine; }
    PageChannel& channel() { return m_channel; }
    // What the pages report, and what they ask of the session.
    PageReports& reports() { return m_channel.reports(); }
    const Downloads& downloads() const { return *m_downloads; }
    // This run's downloads, as the window lists them.
    DownloadList& downloadList();

    // Raised with the section's key and its new view each time a view is made, in any
    // window, before the view starts loading: the desktop side adds its own handlers and
    // settings there.
    sigc::signal<void(const std::string&, WebKitWebView*)> viewCreated;

    void installSession(std::string document) override { m_channel.installSession(std::move(document)); }
    base::Task<session::PageSessionRead> readPageSession() override;
    // From a live hub page when one answers, else from a blank document of the hub's origin
    // in a view of the same network session that no window shows and that runs none of the
    // pages' scripts.
    base::Task<session::PageSessionRead> readKeptPageSession() override;
    base::Task<bool> removePageSession(std::string refreshToken) override;
    base::Task<void> writePageSession(std::string document) override;
    base::Task<void> resetWeb() override;

    // Every window's views together.
    std::size_t viewCount() const;
    // What keeps each page from being shown, by section key, for every page of every window.
    std::vector<std::pair<std::string, PageProblem>> pageProblems() const;

    // Forgets what the pages keep in the engine (caches, local and session storage,
    // IndexedDB, service workers) without signing out: every page loads again and gets the
    // session document the pages held (or, when none answers, the one they are given) from
    // its bootstrap script.
    base::Task<void> clearSiteData();

    // A load a page starts and that has not committed within this time is stopped (60
    // seconds unless changed); applies to loads started from now on.
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_loadTimeout = timeout; }

    // What a window's pages are made with.
    const base::Url& hubURL() const { return m_hubURL; }
    const std::optional<std::string>& hubHost() const { return m_hubHost; }
    SystemOpener& opener() { return *m_opener; }
    std::chrono::milliseconds loadTimeout() const { return m_loadTimeout; }
    // A new view for a section page: made in the engine with the channel's scripts, in the
    // web process every live view shares.
    base::GRef<WebKitWebView> newView();
    // A window's views enter the pool when made and leave it when they go; while the pool
    // lives (this token), it resets and finally drops them with its own.
    void enter(WindowViews& window) { m_windows.push_back(&window); }
    void leave(WindowViews& window);
    base::LifetimeToken lifetime() const { return m_lifetime.token(); }

private:
    // The views showing a page of the hub's origin, which share its storage.
    std::vector<base::GRef<WebKitWebView>> liveHubPages();
    void onNetworkChanged(bool available);
    // The view of storageView(), made and loaded on first use; none when its document did not
    // load in time or the pool went meanwhile.
    base::Task<base::GRef<WebKitWebView>> storageView();

    base::Url m_hubURL;
    std::optional<std::string> m_hubHost;
    std::string m_storageKey;
    std::chrono::milliseconds m_loadTimeout { std::chrono::seconds(60) };
    std::shared_ptr<SystemOpener> m_opener;
    WebEngine m_engine;
    PageChannel m_channel;
    std::unique_ptr<Downloads> m_downloads;
    std::vector<WindowViews*> m_windows;
    base::SignalConnection m_networkChanged;
    // A view no window shows, with a blank document of the hub's origin and no scripts of
    // ours: it reaches the origin's storage while no hub page is live. Kept until the first
    // section view has joined its web process, so the two share one.
    base::GRef<WebKitWebView> m_storageView;
    std::optional<base::Deferred<bool>> m_storageViewLoaded;
    std::chrono::milliseconds m_storageViewDeadline { 0 };
    int m_storageViewUsers = 0;
    base::CancelScope m_cancel;
    base::Lifetime m_lifetime;
};

} // namespace web
