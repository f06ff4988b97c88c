// The pool of section web views: one kept web view per hub section, the script channel all
// pages share, the answers to the pages' navigation, dialog and download questions, and
// what the pages report, as observable state.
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
#include <map>
#include <memory>
#include <optional>
#include <sigc++/signal.h>
#include <string>
#include <string_view>
#include <vector>
#include <webkit/webkit.h>

namespace web {

class DownloadList;
class Downloads;
class MessageProxy;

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

    // What keeps a section's page from being shown (none for a section without a view).
    PageProblem problemOf(const std::string& key) const;
    // Raised with the section's key whenever its problem changes.
    sigc::signal<void(const std::string&)> problemChanged;
    // Raised with the section's key and the hub path its page shows whenever the page's
    // address changed (a load, a link, history.pushState, going back), once per turn of the
    // main loop with the address it settled on. Addresses off the hub are not reported.
    sigc::signal<void(const std::string& key, const std::string& path)> addressChanged;
    // Loads the section's page again (the address it was last asked to load), now.
    void retrySection(const std::string& key);
    // Raised with the section's key and its new view each time the pool makes a view, before
    // the view starts loading: the desktop side adds its own handlers and settings there.
    sigc::signal<void(const std::string&, WebKitWebView*)> viewCreated;

    // The section's view, made and started on its home page on first use. The pool keeps it.
    WebKitWebView* webViewForSection(const sections::AppSection& section);
    // Loads the section's home page again in its view; nothing when it has no view.
    void loadSectionHome(const sections::AppSection& section);
    // Loads a hub path in the section's view, making the view first when needed.
    void loadSectionPath(const sections::AppSection& section, const std::string& path);
    // Gives the section's view the keyboard focus when it is in a window.
    void focusSection(const sections::AppSection& section);
    // Hands `command` to the page of the section's view; lost when the section has no view.
    void sendCommand(const CommandMap& command, const sections::AppSection& section);

    void installSession(std::string document) override;
    base::Task<void> resetWeb() override;

    // Queues one bridge message (the JSON text of its body) for the reports, which act on
    // it from the main loop.
    void queueMessage(std::string_view bodyJson);

    // The section's view when it has one; never makes one.
    WebKitWebView* existingWebView(const std::string& key) const;
    std::size_t viewCount() const { return m_views.size(); }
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
    struct SectionView;

    SectionView& makeSectionView(const std::string& key);
    void startLoad(SectionView& sectionView, const std::string& uri);
    void setProblem(SectionView& sectionView, PageProblem problem);
    void scheduleRetry(SectionView& sectionView);
    static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer pool);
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
    base::GRef<WebKitUserContentManager> m_contentController;
    std::unique_ptr<MessageProxy> m_messageProxy;
    std::unique_ptr<Downloads> m_downloads;
    std::map<std::string, std::unique_ptr<SectionView>> m_views;
    PageReports m_reports;
    std::deque<std::string> m_pendingMessages;
    guint m_drainSource = 0;
    base::SignalConnection m_networkChanged;
    base::CancelScope m_cancel;
    base::Lifetime m_lifetime;
};

} // namespace web
