#include "web/WebEngine.hpp"

#include "base/DecisionLog.hpp"

#include <gdk/gdk.h>
#include <glib/gstdio.h>

namespace web {
namespace {

    constexpr const char* kUserAgentName = "VELTANHubApp";

    std::filesystem::path appFolder(const char* base) { return std::filesystem::path(base) / HUB_APP_ID / "webkit"; }

    // The pages' local storage holds the session document, and the engine writes its files
    // readable by all: the folders around them are the user's alone, also when an older
    // version made them open.
    void makePrivateFolder(const std::filesystem::path& folder)
    {
        g_mkdir_with_parents(folder.c_str(), 0700);
        g_chmod(folder.c_str(), 0700);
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

    // The display's default seat; none without a display, and on a compositor that offers no
    // seat at all (a headless one).
    GdkSeat* defaultSeat()
    {
        GdkDisplay* display = gdk_display_get_default();
        return display ? gdk_display_get_default_seat(display) : nullptr;
    }

    base::GRef<WebKitWebView> newView(const char* firstProperty, gpointer firstValue, WebKitWebContext* context,
        WebKitUserContentManager* scripts, WebKitSettings* settings)
    {
        // With a related view the engine takes the context and the network session from it and
        // refuses them as properties; without one both are given, so that no view ever lands
        // in the engine's default context.
        GObject* object = context ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, firstProperty, firstValue,
                              "web-context", context, "user-content-manager", scripts, "settings", settings, nullptr))
                                  : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, firstProperty, firstValue,
                                      "user-content-manager", scripts, "settings", settings, nullptr));
        g_object_ref_sink(object);
        return base::GRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(object));
    }

} // namespace

WebEngine::WebEngine(const std::string& version, WebEngineOptions options)
    : m_notificationOrigins(std::move(options.notificationOrigins))
    , m_context(base::GRef<WebKitWebContext>::adopt(webkit_web_context_new()))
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
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    m_networkSession = base::GRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    // A persistent session keeps cookies only in a store it is given.
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(m_networkSession.get()),
        (data / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // The pages go through the desktop's proxy settings (GNOME's, the environment's or a PAC
    // file, as GLib's default resolver reads them), as the client's own requests do, and
    // trust what the system's certificate store trusts: both are the engine's defaults, set
    // here so that no later default of the engine changes them unnoticed.
    webkit_network_session_set_proxy_settings(m_networkSession.get(), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    webkit_network_session_set_tls_errors_policy(m_networkSession.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    base::logDecision("network", "pages use the system's proxy settings (",
        G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default()), ") and certificate store");

    m_settings = base::GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_user_agent_with_application_details(m_settings.get(), kUserAgentName, version.c_str());
    webkit_settings_set_enable_developer_extras(m_settings.get(), options.developerTools);
    if (!options.webAcceleration)
        webkit_settings_set_hardware_acceleration_policy(m_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    watchSeat();

    // The engine asks each new web process which origins may notify; the listed ones may,
    // without first asking the user, as the pages of an installed web application do.
    allowNotifications();
    m_initialPermissions
        = base::connectSignal(m_context.get(), "initialize-notification-permissions", [this] { allowNotifications(); });
}

void WebEngine::allowNotifications()
{
    GList* allowed = nullptr;
    for (const auto& address : m_notificationOrigins) {
        // Only an address with a host names an origin the engine accepts.
        WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(address.c_str());
        if (origin && webkit_security_origin_get_host(origin))
            allowed = g_list_prepend(allowed, origin);
        else if (origin)
            webkit_security_origin_unref(origin);
    }
    if (allowed)
        webkit_web_context_initialize_notification_permissions(m_context.get(), allowed, nullptr);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void WebEngine::startWebProcess()
{
    if (m_starter || m_madeViews)
        return;
    m_starter = newView("network-session", m_networkSession.get(), m_context.get(), nullptr, m_settings.get());
    webkit_web_view_load_uri(m_starter.get(), "about:blank");
}

base::GRef<WebKitWebView> WebEngine::createView(WebKitUserContentManager* scripts, WebKitWebView* related)
{
    // Every view after the first shares the first one's web process (and with it the
    // network session): one process for all sections of all windows instead of one each.
    if (!related)
        related = m_starter.get();
    auto view = related
        ? newView("related-view", related, nullptr, scripts, m_settings.get())
        : newView("network-session", m_networkSession.get(), m_context.get(), scripts, m_settings.get());
    m_madeViews = true;
    m_starter.reset();
    return view;
}

void WebEngine::watchSeat()
{
    // A touchpad plugged in later makes the swipe available from then on; so does a seat
    // that appears later on a compositor that started without one.
    m_seatSignals.clear();
    if (m_displaySignals.empty()) {
        if (GdkDisplay* display = gdk_display_get_default()) {
            for (const char* signal : { "seat-added", "seat-removed" })
                m_displaySignals.push_back(
                    base::connectSignal<GdkSeat*>(display, signal, [this](GdkSeat*) { watchSeat(); }));
        }
    }
    if (GdkSeat* seat = defaultSeat()) {
        for (const char* signal : { "device-added", "device-removed" })
            m_seatSignals.push_back(
                base::connectSignal<GdkDevice*>(seat, signal, [this](GdkDevice*) { updateSwipeGestures(); }));
    }
    updateSwipeGestures();
}

void WebEngine::updateSwipeGestures()
{
    // With the gesture on, the engine keeps a picture of every page a view leaves, for the
    // swipe to slide in, in this process (up to hundreds of megabytes over a day: about 30 MiB
    // after a dozen projects in one section). Where no device can swipe, nothing would ever
    // show them.
    GdkSeat* seat = defaultSeat();
    webkit_settings_set_enable_back_forward_navigation_gestures(m_settings.get(), seat && canSwipe(seat));
}

} // namespace web
