/*
 * Assembles the desktop features around the shared pool of web views. Zoom memory and spell
 * checking are members, the launcher count follows the pool's unread reports, and notification
 * clicks are passed on as sectionRequested. Each new view goes to zoom, notifications and spelling
 * in turn. It also owns the stateful start-at-login action.
 */
#include "desktop/DesktopServices.hpp"

#include "desktop/Autostart.hpp"
#include "web/WebViewStore.hpp"

namespace desktop {

DesktopServices::DesktopServices(
    GtkApplication* application, GSettings* settings, const std::string& hubURL, web::WebViewStore& webViews)
    : m_application(application)
    , m_zoom(settings)
    , m_spelling(webViews.engine().context())
{
    m_launcher = std::make_unique<LauncherEntry>(
        g_application_get_dbus_connection(G_APPLICATION(application)), webViews.reports().unread);
    m_notifications = std::make_unique<DesktopNotifications>(
        G_APPLICATION(application), settings, hubURL, [this](const std::string& key) { sectionRequested.emit(key); });
    // The lambda uses this, so the destructor disconnects it first.
    m_viewCreated = webViews.viewCreated.connect([this](const std::string& key, WebKitWebView* view) {
        m_zoom.restore(key, view);
        m_notifications->watch(key, view);
        m_spelling.watch(view);
    });

    // An entry written by an earlier version (or for an executable since moved) is written
    // anew, so that a start at login is always known as one.
    if (startsAtLogin())
        setStartAtLogin(true);
    auto startAtLogin = base::GRef<GSimpleAction>::adopt(
        g_simple_action_new_stateful("start-at-login", nullptr, g_variant_new_boolean(startsAtLogin())));
    GSimpleAction* action = startAtLogin.get();
    // The state changes only when writing or removing the entry succeeded, so after a failure the
    // toggle still shows the real state.
    m_startAtLoginChanged = base::connectSignal<GVariant*>(action, "change-state", [action](GVariant* state) {
        if (setStartAtLogin(g_variant_get_boolean(state)))
            g_simple_action_set_state(action, state);
    });
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
}

DesktopServices::~DesktopServices()
{
    m_viewCreated.disconnect();
    g_action_map_remove_action(G_ACTION_MAP(m_application), "start-at-login");
}

} // namespace desktop
