#include "app/DesktopServices.hpp"

#include "app/AppConfig.hpp"
#include "app/HubServices.hpp"
#include "app/RootView.hpp"
#include "base/GUnique.hpp"
#include "desktop/Autostart.hpp"
#include "web/AddressRoute.hpp"
#include "web/GtkSystemOpener.hpp"
#include "web/HubAddress.hpp"

namespace app {

DesktopServices::DesktopServices(
    GtkApplication* application, HubServices& services, std::function<GtkWindow*()> presentWindow)
    : m_application(application)
    , m_services(services)
    , m_presentWindow(std::move(presentWindow))
    , m_zoom(services.settings())
    , m_spelling(webkit_web_context_get_default())
{
    m_launcher = std::make_unique<desktop::LauncherEntry>(
        g_application_get_dbus_connection(G_APPLICATION(application)), services.webViews().reports().unread);
    m_notifications = std::make_unique<desktop::DesktopNotifications>(G_APPLICATION(application), services.settings(),
        AppConfig::hubURL().toString(), [this](const std::string& key) { showSection(key); });
    m_viewCreated = services.webViews().viewCreated.connect([this](const std::string& key, WebKitWebView* view) {
        m_zoom.restore(key, view);
        m_notifications->watch(key, view);
        m_spelling.watch(view);
    });

    auto startAtLogin = base::GRef<GSimpleAction>::adopt(
        g_simple_action_new_stateful("start-at-login", nullptr, g_variant_new_boolean(desktop::startsAtLogin())));
    m_startAtLoginChanged = base::SignalConnection(
        startAtLogin.get(), "change-state", G_CALLBACK(&DesktopServices::onStartAtLogin), this);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(startAtLogin.get()));

    m_phase = services.store().phase.observe([this](session::SessionStore::Phase phase) {
        if (phase != session::SessionStore::Phase::signedIn || !m_pendingAddress || m_pendingSource)
            return;
        // After the window has made its signed-in screen for the same change.
        m_pendingSource = g_idle_add(
            +[](gpointer self) -> gboolean {
                auto* desktop = static_cast<DesktopServices*>(self);
                desktop->m_pendingSource = 0;
                if (auto address = std::exchange(desktop->m_pendingAddress, std::nullopt))
                    desktop->openNow(*address);
                return G_SOURCE_REMOVE;
            },
            this);
    });
}

DesktopServices::~DesktopServices()
{
    if (m_pendingSource)
        g_source_remove(m_pendingSource);
    m_phase.reset();
    m_viewCreated.disconnect();
    g_action_map_remove_action(G_ACTION_MAP(m_application), "start-at-login");
}

void DesktopServices::onStartAtLogin(GSimpleAction* action, GVariant* state, gpointer)
{
    const bool wanted = g_variant_get_boolean(state);
    if (desktop::setStartAtLogin(wanted))
        g_simple_action_set_state(action, state);
}

void DesktopServices::openAddress(const std::string& address)
{
    if (m_services.store().phase.get() != session::SessionStore::Phase::signedIn) {
        m_presentWindow();
        m_pendingAddress = address;
        return;
    }
    openNow(address);
}

void DesktopServices::openNow(const std::string& address)
{
    auto route = web::routeAddress(address, AppConfig::hubURL(), m_services.store().visibleSections());
    switch (route.kind) {
    case web::AddressRoute::Kind::section:
        if (RootView* root = RootView::of(m_presentWindow()))
            root->showSection(*route.section, route.path);
        break;
    case web::AddressRoute::Kind::windowOnly:
        m_presentWindow();
        break;
    case web::AddressRoute::Kind::elsewhere:
        // Not ours to show: the browser opens it, and the window stays where it is.
        if (!gtk_application_get_active_window(m_application))
            m_presentWindow();
        web::GtkSystemOpener().openURI(address);
        break;
    }
}

void DesktopServices::showSection(const std::string& key)
{
    const auto* section = sections::AppSection::find(key);
    RootView* root = RootView::of(m_presentWindow());
    if (section && root)
        root->showSection(*section);
}

} // namespace app
