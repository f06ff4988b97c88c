// The pool of section web views: one kept web view per hub section in each window (see
// WindowViews), the script channel all pages share, the answers to the pages' navigation,
// dialog and download questions, and what the pages report, as observable state.
#pragma once

#include "base/GRef.hpp"
#include "base/GioAwait.hpp"
#include "base/Lifetime.hpp"
#include "base/Observable.hpp"
#include "base/SignalConnection.hpp"
#include "base/Url.hpp"
#include "sections/AppSection.hpp"
#include "session/WebPool.hpp"
#include "web/CommandMap.hpp"
#include "web/HubProject.hpp"
#include "web/PageProblem.hpp"
#include "web/PageReports.hpp"
#include "web/SystemOpener.hpp"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sigc++/signal.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <webkit/webkit.h>

namespace web {

class DownloadList;
class Downloads;
class MessageProxy;
class WindowViews;

struct WebPoolOptions {
    // Where the engine keeps website data and its cache; empty means the application's own
    // folders under the XDG data and cache directories.
    std::filesystem::path dataDirectory;
    std::filesystem::path cacheDirectory;
    // Where finished downloads go; empty means the user's Downloads folder.
    std::filesystem::path downloadsFolder;
    // Opens addresses and shows files; none means the desktop's (GtkSystemOpener).
    std::shared_ptr<SystemOpener> opener;
    // Whether pages are composited with OpenGL; off where OpenGL is only emulated in software.
    bool webAcceleration = true;
    // Whether the pages offer the engine's inspector ("Inspect Element"): for developers only.
    bool developerTools = false;
};

class WebViewStore final : public session::WebPool {
public:
    // `hubURL`, `version` and `storageKey` are the application's configuration (AppConfig).
    WebViewStore(base::Url hubURL, std::string version, std::string storageKey, WebPoolOptions options = {});
    ~WebViewStore() override;
    WebViewStore(const WebViewStore&) = delete;
    WebViewStore& operator=(const WebViewStore&) = delete;

    // What the pages report, and what they ask of the session.
    PageReports& reports() { return m_reports; }

    // Raised with the section's key and its new view each time the pool makes a view, in any
    // window, before the view starts loading: the desktop side adds its own handlers and
    // settings there.
    sigc::signal<void(const std::string&, WebKitWebView*)> viewCreated;

    void installSession(std::string document) override;
    base::Task<session::PageSessionRead> readPageSession() override;
    base::Task<void> writePageSession(std::string document) override;
    base::Task<void> resetWeb() override;

    // Queues one bridge message (the JSON text of its body) for the reports, which act on
    // it from the main loop.
    void queueMessage(std::string_view bodyJson);

    // Starts the engine's web process with a blank page, which the first section's view then
    // joins: the process takes about half a second to start, mostly in processes of its own,
    // so begun before the window is built it runs beside that and the keyring's and the
    // profile's answers instead of after them. Nothing when a view exists already.
    void startWebProcess();
    // Every window's views together.
    std::size_t viewCount() const { return m_views.size(); }
    // Visits every live view of every window with its section's key.
    void forEachView(const std::function<void(const std::string& key, WebKitWebView* view)>& visit) const;
    const std::string& sessionJSON() const { return m_sessionJSON; }
    WebKitNetworkSession* networkSession() const { return m_networkSession.get(); }
    WebKitUserContentManager* contentController() const { return m_contentController.get(); }
    const Downloads& downloads() const { return *m_downloads; }
    // This run's downloads, as the window lists them.
    DownloadList& downloadList();

    // A load the pool starts and that has not committed within this time is stopped (60
    // seconds unless changed); applies to loads started from now on.
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_loadTimeout = timeout; }

private:
    friend class WindowViews;
    struct SectionView;
    // A view belongs to one window's section.
    using ViewKey = std::pair<const WindowViews*, std::string>;

    // What a WindowViews asks for its own views.
    WebKitWebView* existingWebView(const WindowViews& window, const std::string& key) const;
    WebKitWebView* webViewForSection(WindowViews& window, const sections::AppSection& section);
    void loadSectionHome(const WindowViews& window, const sections::AppSection& section);
    void loadSectionPath(WindowViews& window, const sections::AppSection& section, const std::string& path);
    void focusSection(const WindowViews& window, const sections::AppSection& section);
    void sendCommand(const WindowViews& window, const CommandMap& command, const sections::AppSection& section);
    PageProblem problemOf(const WindowViews& window, const std::string& key) const;
    void retrySection(const WindowViews& window, const std::string& key);
    std::size_t viewCountOf(const WindowViews& window) const;
    void addWindow(WindowViews& window);
    void dropWindow(WindowViews& window);

    SectionView& makeSectionView(WindowViews& window, const std::string& key);
    // The views showing a page of the hub's origin, which share its storage.
    std::vector<base::GRef<WebKitWebView>> liveHubPages() const;
    void startLoad(SectionView& sectionView, const std::string& uri);
    void setProblem(SectionView& sectionView, PageProblem problem);
    void scheduleRetry(SectionView& sectionView);
    static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer pool);
    // The back/forward swipe, and the page pictures it needs, only where a device can swipe.
    void updateSwipeGestures();
    void installScripts();
    void replaceContentController();

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer sectionView);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer sectionView);
    static gboolean onLoadTimeout(gpointer sectionView);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer sectionView);
    static gboolean onDecidePolicy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer sectionView);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer sectionView);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer);
    static gboolean onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer);

    base::Url m_hubURL;
    std::optional<std::string> m_hubHost;
    std::string m_version;
    std::string m_storageKey;
    std::chrono::milliseconds m_loadTimeout { std::chrono::seconds(60) };
    std::shared_ptr<SystemOpener> m_opener;
    std::string m_sessionJSON = "null";
    // No bootstrap script before the first installSession: there is nothing to publish yet.
    bool m_sessionInstalled = false;

    base::GRef<WebKitNetworkSession> m_networkSession;
    base::GRef<WebKitSettings> m_settings;
    // The blank page of `startWebProcess`, until the first section's view has joined its process.
    base::GRef<WebKitWebView> m_starter;
    base::GRef<WebKitUserContentManager> m_contentController;
    std::unique_ptr<MessageProxy> m_messageProxy;
    std::unique_ptr<Downloads> m_downloads;
    std::map<ViewKey, std::unique_ptr<SectionView>> m_views;
    std::set<WindowViews*> m_windows;
    PageReports m_reports;
    std::deque<std::string> m_pendingMessages;
    guint m_drainSource = 0;
    base::SignalConnection m_networkChanged;
    std::vector<base::SignalConnection> m_seatSignals;
    base::CancelScope m_cancel;
    base::Lifetime m_lifetime;
};

} // namespace web
