#include "web/WebViewStore.hpp"

#include "base/GUnique.hpp"
#include "base/RetryDelay.hpp"
#include "web/Downloads.hpp"
#include "web/GtkSystemOpener.hpp"
#include "web/HubAddress.hpp"
#include "web/MessageProxy.hpp"
#include "web/NavigationPolicy.hpp"
#include "web/PageDialogs.hpp"
#include "web/PageScripts.hpp"
#include "web/PageSessionStorage.hpp"
#include "web/WindowViews.hpp"

#include <algorithm>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <type_traits>

namespace web {
namespace {

    constexpr const char* kUserAgentName = "VELTANHubApp";
    // A page whose web process keeps dying is not reloaded more often than this.
    constexpr std::size_t kMaxReloadsPerWindow = 3;
    constexpr auto kReloadWindow = std::chrono::seconds(60);

    std::filesystem::path appFolder(const char* base) { return std::filesystem::path(base) / HUB_APP_ID / "webkit"; }

    // The pages' local storage holds the session document, and the engine writes its files
    // readable by all: the folders around them are the user's alone, also when an older
    // version made them open.
    void makePrivateFolder(const std::filesystem::path& folder)
    {
        g_mkdir_with_parents(folder.c_str(), 0700);
        g_chmod(folder.c_str(), 0700);
    }

    bool isAttachment(WebKitURIResponse* response)
    {
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        if (!headers)
            return false;
        char* disposition = nullptr;
        GHashTable* parameters = nullptr;
        if (!soup_message_headers_get_content_disposition(headers, &disposition, &parameters))
            return false;
        bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
        g_free(disposition);
        if (parameters)
            g_hash_table_destroy(parameters);
        return attachment;
    }

    std::optional<std::string> uriOf(WebKitURIRequest* request)
    {
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!uri || !*uri)
            return std::nullopt;
        return std::string(uri);
    }

    NavigationFacts factsOf(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
    {
        NavigationFacts facts;
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
            facts.stage = NavigationStage::Response;
            const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
            if (uri && *uri)
                facts.url = uri;
            else
                facts.url = uriOf(webkit_response_policy_decision_get_request(responseDecision));
            facts.frame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)
                ? TargetFrame::Main
                : TargetFrame::Sub;
            facts.canShowMimeType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
            facts.attachment = response && isAttachment(response);
            return facts;
        }
        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        facts.stage = NavigationStage::Action;
        // WebKitGTK does not tell main-frame from sub-frame navigations before the response.
        facts.frame = TargetFrame::Unknown;
        facts.url = uriOf(action ? webkit_navigation_action_get_request(action) : nullptr);
        return facts;
    }

    // Whether one of the seat's devices can make the two-finger swipe: a touchpad or a
    // touchscreen. A mouse and a keyboard go back and forward with buttons and keys only.
    bool canSwipe(GdkSeat* seat)
    {
        GList* devices = gdk_seat_get_devices(seat, GDK_SEAT_CAPABILITY_ALL_POINTING);
        bool found = false;
        for (GList* item = devices; item && !found; item = item->next) {
            GdkInputSource source = gdk_device_get_source(GDK_DEVICE(item->data));
            found = source == GDK_SOURCE_TOUCHPAD || source == GDK_SOURCE_TOUCHSCREEN;
        }
        g_list_free(devices);
        return found;
    }

} // namespace

struct WebViewStore::SectionView {
    WebViewStore* pool = nullptr;
    WindowViews* window = nullptr;
    std::string key;
    base::GRef<WebKitWebView> view;
    std::vector<base::SignalConnection> signals;
    // The address the pool last asked the view to load, for a retry.
    std::string requestedURI;
    guint loadTimer = 0;
    // The pool stopped the current load because it did not commit in time.
    bool timedOut = false;
    std::deque<std::chrono::steady_clock::time_point> reloads;
    PageProblem problem = PageProblem::none;
    unsigned retries = 0;
    guint retryTimer = 0;
    // A report of the page's address waits for the main loop, so that a load that replaces
    // another at once (a new view's home page, then a project) reports only where it ends.
    guint addressIdle = 0;

    void stopLoadTimer()
    {
        if (loadTimer)
            g_source_remove(loadTimer);
        loadTimer = 0;
    }
    void stopRetryTimer()
    {
        if (retryTimer)
            g_source_remove(retryTimer);
        retryTimer = 0;
    }
    ~SectionView()
    {
        stopLoadTimer();
        stopRetryTimer();
        if (addressIdle)
            g_source_remove(addressIdle);
    }
};

WebViewStore::WebViewStore(base::Url hubURL, std::string version, std::string storageKey, WebPoolOptions options)
    : m_hubURL(std::move(hubURL))
    , m_hubHost(hostOf(m_hubURL))
    , m_version(std::move(version))
    , m_storageKey(std::move(storageKey))
    , m_opener(options.opener ? std::move(options.opener) : std::make_shared<GtkSystemOpener>())
{
    std::filesystem::path data
        = options.dataDirectory.empty() ? appFolder(g_get_user_data_dir()) : options.dataDirectory;
    std::filesystem::path cache
        = options.cacheDirectory.empty() ? appFolder(g_get_user_cache_dir()) : options.cacheDirectory;
    for (const auto& folder : { data, cache }) {
        // The application's own folder too, when the engine's folder is the default one in it.
        if (folder.filename() == "webkit" && folder.parent_path().filename() == HUB_APP_ID)
            makePrivateFolder(folder.parent_path());
        makePrivateFolder(folder);
    }
    // The pages are one site's documents kept open side by side, not the open web: the
    // document browser's caches hold less that no page uses any more (a quarter of a smaller
    // object cache rather than half) and keep tens of megabytes on disk rather than a gigabyte.
    webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    m_networkSession = base::GRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    // A persistent session keeps cookies only in a store it is given.
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(m_networkSession.get()),
        (data / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    m_settings = base::GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_user_agent_with_application_details(m_settings.get(), kUserAgentName, m_version.c_str());
    webkit_settings_set_enable_developer_extras(m_settings.get(), options.developerTools);
    updateSwipeGestures();
    if (!options.webAcceleration)
        webkit_settings_set_hardware_acceleration_policy(m_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    replaceContentController();
    m_downloads = std::make_unique<Downloads>(m_networkSession.get(), m_opener, options.downloadsFolder);
    // A touchpad plugged in later makes the swipe available from then on.
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkSeat* seat = gdk_display_get_default_seat(display);
        for (const char* signal : { "device-added", "device-removed" })
            m_seatSignals.push_back(
                base::connectSignal<GdkDevice*>(seat, signal, [this](GdkDevice*) { updateSwipeGestures(); }));
    }
    // Pages the hub could not be reached for are tried again as soon as the network is back.
    m_networkChanged = base::SignalConnection(
        g_network_monitor_get_default(), "network-changed", G_CALLBACK(&WebViewStore::onNetworkChanged), this);
}

WebViewStore::~WebViewStore()
{
    // The views may live on in containers; they must not call back into a pool that is gone.
    m_views.clear();
    for (WindowViews* window : m_windows)
        window->m_pool = nullptr;
    if (m_drainSource)
        g_source_remove(m_drainSource);
}

void WebViewStore::startWebProcess()
{
    if (m_starter || !m_views.empty())
        return;
    GObject* starter = static_cast<GObject*>(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "network-session", m_networkSession.get(), "settings", m_settings.get(), nullptr));
    g_object_ref_sink(starter);
    m_starter = base::GRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(starter));
    webkit_web_view_load_uri(m_starter.get(), "about:blank");
}

DownloadList& WebViewStore::downloadList() { return m_downloads->list(); }

void WebViewStore::replaceContentController()
{
    m_messageProxy.reset();
    m_contentController = base::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    m_messageProxy = std::make_unique<MessageProxy>(
        m_contentController.get(), [this](std::string_view body) { queueMessage(body); });
    installScripts();
}

void WebViewStore::installScripts()
{
    WebKitUserContentManager* manager = m_contentController.get();
    webkit_user_content_manager_remove_all_scripts(manager);

    // The bridge scripts run only in documents of the hub's host (the allow list cannot
    // name a port, which plays no part here anyway); the relay checks the host again.
    std::string host = m_hubHost.value_or("");
    std::string httpPattern = "http://" + host + "/*";
    std::string httpsPattern = "https://" + host + "/*";
    const char* allow[] = { httpPattern.c_str(), httpsPattern.c_str(), nullptr };
    // An IPv6 literal cannot be named in a pattern; the relay's own check then stands alone.
    const char* const* allowList = m_hubHost && host.front() != '[' ? allow : nullptr;

    auto* shim = webkit_user_script_new(bridgeShimSource().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
    webkit_user_content_manager_add_script(manager, shim);
    webkit_user_script_unref(shim);

    auto* relay
        = webkit_user_script_new_for_world(bridgeRelaySource(host).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allowList, nullptr);
    webkit_user_content_manager_add_script(manager, relay);
    webkit_user_script_unref(relay);

    if (!m_sessionInstalled)
        return;
    auto* bootstrap = webkit_user_script_new(bootstrapScriptSource(m_version, m_sessionJSON, m_storageKey).c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, bootstrap);
    webkit_user_script_unref(bootstrap);
}

void WebViewStore::installSession(std::string document)
{
    m_sessionJSON = std::move(document);
    m_sessionInstalled = true;
    installScripts();
}

void WebViewStore::updateSwipeGestures()
{
    // With the gesture on, the engine keeps a picture of every page a view leaves, for the
    // swipe to slide in, in this process (up to hundreds of megabytes over a day: about 30 MiB
    // after a dozen projects in one section). Where no device can swipe, nothing would ever
    // show them.
    GdkDisplay* display = gdk_display_get_default();
    bool swipe = display && canSwipe(gdk_display_get_default_seat(display));
    webkit_settings_set_enable_back_forward_navigation_gestures(m_settings.get(), swipe);
}

std::vector<base::GRef<WebKitWebView>> WebViewStore::liveHubPages() const
{
    std::vector<base::GRef<WebKitWebView>> pages;
    for (const auto& [key, sectionView] : m_views) {
        const char* uri = webkit_web_view_get_uri(sectionView->view.get());
        auto url = uri ? base::Url::parse(uri) : std::nullopt;
        if (url && sectionView->problem == PageProblem::none && isHubOrigin(*url, m_hubURL))
            pages.push_back(sectionView->view);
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

void WebViewStore::addWindow(WindowViews& window) { m_windows.insert(&window); }

void WebViewStore::dropWindow(WindowViews& window)
{
    // The window's pages close with their views, and their memory goes back.
    std::erase_if(m_views, [&](const auto& entry) { return entry.first.first == &window; });
    m_windows.erase(&window);
}

std::size_t WebViewStore::viewCountOf(const WindowViews& window) const
{
    return static_cast<std::size_t>(
        std::count_if(m_views.begin(), m_views.end(), [&](const auto& entry) { return entry.first.first == &window; }));
}

void WebViewStore::forEachView(const std::function<void(const std::string& key, WebKitWebView* view)>& visit) const
{
    for (const auto& [key, sectionView] : m_views)
        visit(sectionView->key, sectionView->view.get());
}

WebKitWebView* WebViewStore::existingWebView(const WindowViews& window, const std::string& key) const
{
    auto found = m_views.find(ViewKey(&window, key));
    return found == m_views.end() ? nullptr : found->second->view.get();
}

WebViewStore::SectionView& WebViewStore::makeSectionView(WindowViews& window, const std::string& key)
{
    // Every view after the first shares the first one's web process (and with it the
    // network session): one process for all sections of all windows instead of one each.
    WebKitWebView* related = m_views.empty() ? m_starter.get() : m_views.begin()->second->view.get();
    GObject* object = related
        ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
            m_contentController.get(), "settings", m_settings.get(), nullptr))
        : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", m_networkSession.get(),
            "user-content-manager", m_contentController.get(), "settings", m_settings.get(), nullptr));
    g_object_ref_sink(object);

    auto sectionView = std::make_unique<SectionView>();
    sectionView->pool = this;
    sectionView->window = &window;
    sectionView->key = key;
    sectionView->view = base::GRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(object));
    WebKitWebView* view = sectionView->view.get();
    const GdkRGBA transparent { 0, 0, 0, 0 };
    webkit_web_view_set_background_color(view, &transparent);
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);

    SectionView* data = sectionView.get();
    auto& signals = sectionView->signals;
    signals.emplace_back(view, "load-changed", G_CALLBACK(&WebViewStore::onLoadChanged), data);
    signals.emplace_back(view, "load-failed", G_CALLBACK(&WebViewStore::onLoadFailed), data);
    signals.emplace_back(view, "web-process-terminated", G_CALLBACK(&WebViewStore::onWebProcessTerminated), data);
    signals.emplace_back(view, "decide-policy", G_CALLBACK(&WebViewStore::onDecidePolicy), data);
    signals.emplace_back(view, "create", G_CALLBACK(&WebViewStore::onCreate), data);
    signals.emplace_back(view, "script-dialog", G_CALLBACK(&WebViewStore::onScriptDialog), nullptr);
    signals.emplace_back(view, "run-file-chooser", G_CALLBACK(&WebViewStore::onRunFileChooser), nullptr);
    signals.push_back(base::connectSignal<GParamSpec*>(view, "notify::uri", [data](GParamSpec*) {
        if (data->addressIdle)
            return;
        data->addressIdle = g_idle_add(
            +[](gpointer self) -> gboolean {
                auto* sectionView = static_cast<SectionView*>(self);
                sectionView->addressIdle = 0;
                const char* uri = webkit_web_view_get_uri(sectionView->view.get());
                const auto url = uri ? base::Url::parse(uri) : std::nullopt;
                if (url && (url->scheme() == "http" || url->scheme() == "https")
                    && isHubHost(*url, sectionView->pool->m_hubHost)) {
                    const std::string key = sectionView->key;
                    sectionView->window->addressChanged.emit(key, url->path().empty() ? "/" : url->path());
                }
                return G_SOURCE_REMOVE;
            },
            data);
    }));

    auto& slot = m_views[ViewKey(&window, key)];
    slot = std::move(sectionView);
    m_starter.reset();
    viewCreated.emit(key, view);
    return *slot;
}

WebKitWebView* WebViewStore::webViewForSection(WindowViews& window, const sections::AppSection& section)
{
    if (auto* view = existingWebView(window, section.key))
        return view;
    SectionView& sectionView = makeSectionView(window, section.key);
    startLoad(sectionView, hubURLForPath(m_hubURL, section.path).toString());
    return sectionView.view.get();
}

void WebViewStore::loadSectionHome(const WindowViews& window, const sections::AppSection& section)
{
    auto found = m_views.find(ViewKey(&window, section.key));
    if (found == m_views.end())
        return;
    startLoad(*found->second, hubURLForPath(m_hubURL, section.path).toString());
}

void WebViewStore::loadSectionPath(WindowViews& window, const sections::AppSection& section, const std::string& path)
{
    webViewForSection(window, section);
    startLoad(*m_views.at(ViewKey(&window, section.key)), hubURLForPath(m_hubURL, path).toString());
}

void WebViewStore::focusSection(const WindowViews& window, const sections::AppSection& section)
{
    WebKitWebView* view = existingWebView(window, section.key);
    if (!view)
        return;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    if (root && GTK_IS_WINDOW(root))
        gtk_widget_grab_focus(GTK_WIDGET(view));
}

void WebViewStore::sendCommand(
    const WindowViews& window, const CommandMap& command, const sections::AppSection& section)
{
    WebKitWebView* view = existingWebView(window, section.key);
    if (!view)
        return;
    auto script = commandScript(command);
    if (!script)
        return;
    // Evaluated in the main frame; neither the result nor a script error is looked at.
    webkit_web_view_evaluate_javascript(view, script->c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebViewStore::startLoad(SectionView& sectionView, const std::string& uri)
{
    sectionView.requestedURI = uri;
    sectionView.timedOut = false;
    sectionView.stopRetryTimer();
    auto request = base::GRef<WebKitURIRequest>::adopt(webkit_uri_request_new(uri.c_str()));
    // The engine has no timeout per request: a load that has not committed in time is
    // stopped instead.
    sectionView.stopLoadTimer();
    auto milliseconds = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(m_loadTimeout.count(), 0));
    sectionView.loadTimer = g_timeout_add(milliseconds, &WebViewStore::onLoadTimeout, &sectionView);
    webkit_web_view_load_request(sectionView.view.get(), request.get());
}

void WebViewStore::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* sectionView = static_cast<SectionView*>(data);
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
        sectionView->stopLoadTimer();
    if (event == WEBKIT_LOAD_COMMITTED) {
        sectionView->retries = 0;
        sectionView->pool->setProblem(*sectionView, PageProblem::none);
    }
}

gboolean WebViewStore::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data)
{
    auto* sectionView = static_cast<SectionView*>(data);
    sectionView->stopLoadTimer();
    // A load turned into a download, handed to the system or replaced by another one is no
    // failure; a load the pool stopped for taking too long is.
    const bool replaced
        = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) && !sectionView->timedOut;
    if (replaced || (error && error->domain == WEBKIT_POLICY_ERROR))
        return FALSE;
    // The section shows its own notice and tries again by itself; never the engine's
    // (English) error page over a stale one.
    sectionView->pool->setProblem(*sectionView, PageProblem::unreachable);
    sectionView->pool->scheduleRetry(*sectionView);
    return TRUE;
}

gboolean WebViewStore::onLoadTimeout(gpointer data)
{
    auto* sectionView = static_cast<SectionView*>(data);
    sectionView->loadTimer = 0;
    if (webkit_web_view_is_loading(sectionView->view.get())) {
        sectionView->timedOut = true;
        webkit_web_view_stop_loading(sectionView->view.get());
    }
    return G_SOURCE_REMOVE;
}

PageProblem WebViewStore::problemOf(const WindowViews& window, const std::string& key) const
{
    auto found = m_views.find(ViewKey(&window, key));
    return found == m_views.end() ? PageProblem::none : found->second->problem;
}

void WebViewStore::setProblem(SectionView& sectionView, PageProblem problem)
{
    if (sectionView.problem == problem)
        return;
    sectionView.problem = problem;
    sectionView.window->problemChanged.emit(sectionView.key);
}

void WebViewStore::scheduleRetry(SectionView& sectionView)
{
    sectionView.stopRetryTimer();
    const auto delay = base::retryDelay(sectionView.retries++);
    sectionView.retryTimer = g_timeout_add(
        static_cast<guint>(delay.count()),
        +[](gpointer data) -> gboolean {
            auto* sectionView = static_cast<SectionView*>(data);
            sectionView->retryTimer = 0;
            sectionView->pool->startLoad(*sectionView, sectionView->requestedURI);
            return G_SOURCE_REMOVE;
        },
        &sectionView);
}

void WebViewStore::retrySection(const WindowViews& window, const std::string& key)
{
    auto found = m_views.find(ViewKey(&window, key));
    if (found == m_views.end())
        return;
    SectionView& sectionView = *found->second;
    // Asked for by the user: the crash limit starts afresh.
    sectionView.reloads.clear();
    sectionView.retries = 0;
    startLoad(sectionView, sectionView.requestedURI);
}

void WebViewStore::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer data)
{
    if (!available)
        return;
    auto* pool = static_cast<WebViewStore*>(data);
    for (auto& [key, sectionView] : pool->m_views) {
        if (sectionView->problem == PageProblem::unreachable) {
            sectionView->retries = 0;
            pool->startLoad(*sectionView, sectionView->requestedURI);
        }
    }
}

void WebViewStore::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data)
{
    auto* sectionView = static_cast<SectionView*>(data);
    auto now = std::chrono::steady_clock::now();
    auto& reloads = sectionView->reloads;
    while (!reloads.empty() && now - reloads.front() > kReloadWindow)
        reloads.pop_front();
    // A page that brings its process down again and again is left as it is rather than
    // reloaded in a loop, with a notice in its place; what it reported is stale now.
    if (reloads.size() >= kMaxReloadsPerWindow) {
        sectionView->pool->m_reports.unread.set(0);
        sectionView->pool->setProblem(*sectionView, PageProblem::crashedRepeatedly);
        return;
    }
    reloads.push_back(now);
    webkit_web_view_reload(view);
}

gboolean WebViewStore::onDecidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    // New windows are refused in "create", which also sees script-opened windows.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebViewStore* pool = static_cast<SectionView*>(data)->pool;
    NavigationFacts facts = factsOf(decision, type);
    switch (decideNavigation(facts, pool->m_hubHost)) {
    case NavigationDecision::Allow:
        webkit_policy_decision_use(decision);
        break;
    case NavigationDecision::Download:
        webkit_policy_decision_download(decision);
        break;
    case NavigationDecision::OpenExternally:
        webkit_policy_decision_ignore(decision);
        if (facts.url)
            pool->m_opener->openURI(*facts.url);
        break;
    case NavigationDecision::Drop:
    case NavigationDecision::LoadInView:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

GtkWidget* WebViewStore::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto* sectionView = static_cast<SectionView*>(data);
    WebViewStore* pool = sectionView->pool;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    NavigationFacts facts;
    facts.stage = NavigationStage::NewWindow;
    facts.url = uriOf(request);
    switch (decideNavigation(facts, pool->m_hubHost)) {
    case NavigationDecision::LoadInView:
        pool->startLoad(*sectionView, *facts.url);
        break;
    case NavigationDecision::OpenExternally:
        pool->m_opener->openURI(*facts.url);
        break;
    default:
        break;
    }
    // No new view, ever: hub content stays in the section's own view.
    return nullptr;
}

gboolean WebViewStore::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer)
{
    return runScriptDialog(view, dialog);
}

gboolean WebViewStore::onRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer)
{
    return runFileChooser(view, request);
}

void WebViewStore::queueMessage(std::string_view bodyJson)
{
    // Messages are acted on from the main loop, not from inside the engine's message signal:
    // a sign-out drops the very views the message came from. One idle source drains them
    // in the order they arrived.
    m_pendingMessages.emplace_back(bodyJson);
    if (m_drainSource)
        return;
    m_drainSource = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer self) -> gboolean {
            auto* pool = static_cast<WebViewStore*>(self);
            pool->m_drainSource = 0;
            auto alive = pool->m_lifetime.token();
            while (alive && !pool->m_pendingMessages.empty()) {
                std::string body = std::move(pool->m_pendingMessages.front());
                pool->m_pendingMessages.pop_front();
                pool->m_reports.handleMessage(body);
            }
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

base::Task<void> WebViewStore::resetWeb()
{
    for (auto& [key, sectionView] : m_views) {
        WebKitWebView* view = sectionView->view.get();
        webkit_web_view_stop_loading(view);
        // The view may stay in its container until that goes; it takes no more input.
        gtk_widget_set_sensitive(GTK_WIDGET(view), FALSE);
    }
    m_views.clear();
    m_pendingMessages.clear();
    m_reports.clear();
    // Pages left in containers keep running until their containers go. With a content
    // controller of their own they can no longer report to the store; new views get a
    // fresh one, whose bootstrap script carries no session.
    m_sessionJSON = "null";
    m_sessionInstalled = true;
    replaceContentController();

    auto cancellable = m_cancel.ref();
    auto manager = base::GRef<WebKitWebsiteDataManager>::retain(
        webkit_network_session_get_website_data_manager(m_networkSession.get()));
    base::GioCompletion done = co_await base::gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
        webkit_website_data_manager_clear(manager.get(), WEBKIT_WEBSITE_DATA_ALL, 0, cancellable.get(), callback, data);
    });
    webkit_website_data_manager_clear_finish(manager.get(), done.result.get(), nullptr);
}

} // namespace web
