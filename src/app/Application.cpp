#include "app/Application.hpp"
#include "app/ApplicationParts.hpp"

#include "app/AppConfig.hpp"
#include "app/AppStyles.hpp"
#include "app/Appcast.hpp"
#include "app/HubServices.hpp"
#include "app/InstallPaths.hpp"
#include "app/Preferences.hpp"
#include "app/RootView.hpp"
#include "app/UpdateChecker.hpp"
#include "app/WindowActions.hpp"
#include "base/AppName.hpp"
#include "base/DecisionLog.hpp"
#include "base/GLibDecisionSink.hpp"
#include "base/GUnique.hpp"
#include "desktop/AppearanceBinding.hpp"
#include "desktop/DesktopServices.hpp"
#include "desktop/WindowState.hpp"
#include "session/HttpSession.hpp"
#include "session/KeychainStorage.hpp"
#include "session/ProxyAuthentication.hpp"
#include "ui/SidebarLayout.hpp"
#include "web/AddressRoute.hpp"
#include "web/CredentialsDialog.hpp"
#include "web/GtkSystemOpener.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <glib-unix.h>
#include <utility>

extern "C" void hub_resources_register_resource(void);

namespace app {
namespace {
    // Every window is brought forward from inside the handler GTK called for the request (a
    // second start with an address, a launcher, a notification click, an action on the bus).
    // Before calling it, GTK puts the token the requesting process handed over (its
    // xdg-activation token on Wayland, its startup id on X11) on the display, and the first
    // present spends it: that is what lets a Wayland compositor raise and focus the window
    // instead of only marking it as wanting attention. So a request presents exactly one
    // window, once, and never later from an idle or a timer, when the token is gone.
    void presentWithActivation(GtkWindow* window)
    {
        const char* token = gdk_display_get_startup_notification_id(gtk_widget_get_display(GTK_WIDGET(window)));
        base::logDecision("window",
            token && *token ? "presenting the window with the activation token the desktop handed over"
                            : "presenting the window without an activation token");
        gtk_window_present(window);
    }
} // namespace

Application::Application()
    : m_app(base::GRef<AdwApplication>::adopt(adw_application_new(kAppId, G_APPLICATION_HANDLES_OPEN)))
{
    base::installGLibDecisionSink();
    addCommandLineOptions();
    GApplication* application = G_APPLICATION(m_app.get());
    m_appSignals.push_back(base::connectSignal<gint(GVariantDict*)>(
        application, "handle-local-options", [this](GVariantDict* options) { return handleLocalOptions(options); }));
    m_appSignals.push_back(base::connectSignal(application, "startup", [this] { startup(); }));
    m_appSignals.push_back(base::connectSignal(application, "activate", [this] { activate(); }));
    m_appSignals.push_back(base::connectSignal<GFile**, gint, const gchar*>(
        application, "open", [this](GFile** files, gint count, const gchar*) {
            for (gint i = 0; i < count; ++i) {
                if (base::GUnique<char> uri(g_file_get_uri(files[i])); uri)
                    openAddress(uri.get());
            }
        }));
    m_appSignals.push_back(base::connectSignal(application, "shutdown", [this] { shutdown(); }));
    // Registered with the session manager, whose end of the session (a logout, a shutdown)
    // then quits the application like Ctrl+Q: the quit steps run while the pages still live.
    g_object_set(m_app.get(), "register-session", TRUE, nullptr);
    m_appSignals.push_back(base::connectSignal(
        application, "query-end", [] { base::logDecision("quit", "the desktop session is about to end"); }));
    m_appSignals.push_back(base::connectSignal<GtkWindow*>(
        application, "window-removed", [this](GtkWindow* window) { forgetWindow(window); }));
}

Application::~Application() = default;

int Application::run(int argc, char** argv) { return g_application_run(G_APPLICATION(m_app.get()), argc, argv); }

void Application::addCommandLineOptions()
{
    // GLib prints the help: its own headings in the user's language, our descriptions in Czech.
    static const GOptionEntry entries[] = {
        { "version", 'v', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, "Vypíše verzi aplikace a skončí", nullptr },
        { "autostart", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr,
            "Spuštění po přihlášení: s volbou „Nechat běžet po zavření okna“ bez okna", nullptr },
        // The client's own: how the display's OpenGL is checked after a start that left it alone.
        { "check-rendering", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr },
        {},
    };
    GApplication* application = G_APPLICATION(m_app.get());
    g_application_add_main_option_entries(application, entries);
    g_application_set_option_context_parameter_string(application, "[ADRESA…]");
    g_application_set_option_context_summary(
        application, (std::string(base::kAppName) + " – firemní hub v samostatném okně.").c_str());
    g_application_set_option_context_description(application,
        "Adresu hubu určuje soubor Info.plist instalace, ne příkazová řádka. Další spuštění "
        "přenese do popředí okno již běžící aplikace. Zadaná adresa na hubu se v něm otevře v sekci, "
        "pod kterou patří; jinou adresu otevře výchozí prohlížeč.");
}

gint Application::handleLocalOptions(GVariantDict* options)
{
    if (g_variant_dict_contains(options, "version")) {
        // Answered here, in the process that was started: no display and no running instance needed.
        g_print("%s %s\n", base::kAppName, AppConfig::version().c_str());
        return EXIT_SUCCESS;
    }
    if (g_variant_dict_contains(options, "check-rendering"))
        return desktop::checkRenderingForNextStart() ? EXIT_SUCCESS : EXIT_FAILURE;
    // How to draw is settled before anything is drawn (GTK would initialise itself at startup
    // anyway; doing it here first is what lets the choice reach the first window). This runs
    // before the application registers on the bus, while the process has no threads of its own.
    m_rendering = desktop::initRendering();
    if (g_variant_dict_contains(options, "autostart")) {
        // A start at login finds a client already running only when the user was quicker: it
        // leaves that one as it is instead of bringing its window forward.
        GApplication* application = G_APPLICATION(m_app.get());
        if (!g_application_register(application, nullptr, nullptr) || g_application_get_is_remote(application))
            return EXIT_SUCCESS;
        m_startedAtLogin = true;
    }
    return -1;
}

void Application::startup()
{
    hub_resources_register_resource();
    installAppStyles(gdk_display_get_default());
    gtk_window_set_default_icon_name(kWindowIconName);

    m_settings = openPreferences(installDataDir() / "schemas");
    m_appearance = std::make_unique<desktop::AppearanceBinding>(m_settings.get());
    installActions();

    // One HTTP session for the application's own requests: the update feed and the backend.
    m_http = session::makeHttpSession();
    // A proxy that wants a password gets the dialog the pages' proxy gets, over whichever window
    // the user has (the sign-in or the main window); before the first window nobody is asked and
    // the request fails, to be tried again by the session's own retries.
    m_proxyAuthentication = std::make_unique<session::ProxyAuthentication>(
        m_http.get(), std::make_unique<session::KeychainStorage>(session::ProxyAuthentication::kService));
    m_proxyAuthentication->setAsker([this](const session::ProxyQuestion& question, session::ProxyAnswer answer) {
        GtkWindow* parent = gtk_application_get_active_window(GTK_APPLICATION(m_app.get()));
        if (!parent) {
            answer(std::nullopt);
            return;
        }
        web::askForProxyCredentials(parent, question, std::move(answer));
    });
    m_services = std::make_unique<Services>(GTK_APPLICATION(m_app.get()), m_settings.get(), m_http.get(),
        web::WebPoolOptions {
            .engine = web::WebEngineOptions { .webAcceleration = m_rendering.webAcceleration,
                .developerTools = g_settings_get_boolean(m_settings.get(), "developer-tools") != FALSE,
                // The hub's pages may notify without asking first, as the pages of an installed web
                // application do.
                .notificationOrigins = { AppConfig::hubURL().toString() } } });
    m_services->desktop.sectionRequested.connect([this](const std::string& key) { showSection(key); });
    m_phase = m_services->hub.store().phase.observe([this](session::SessionStore::Phase phase) {
        if (phase == session::SessionStore::Phase::signedOut)
            showHiddenWindowToSignIn();
        if (phase != session::SessionStore::Phase::signedIn || !m_pendingAddress)
            return;
        // After the windows have made their signed-in screens for the same change.
        base::runOnceAfter(m_pendingOpen, 0, [this] {
            if (auto address = std::exchange(m_pendingAddress, std::nullopt)) {
                auto shown = std::find_if(m_windows.begin(), m_windows.end(),
                    [this](const auto& window) { return window->window == m_pendingWindow; });
                routeAddress(*address, shown != m_windows.end() ? shown->get() : nullptr);
            }
        });
    });

    // A stop asked of the process (a desktop session ending without a session manager,
    // systemd, Ctrl+C in a terminal) quits like Ctrl+Q, instead of ending it where it stands.
    for (int signal : { SIGTERM, SIGINT }) {
        m_quitSignals.emplace_back(g_unix_signal_add(
            signal,
            +[](gpointer self) -> gboolean {
                base::logDecision("quit", "asked to stop: quitting");
                g_application_quit(G_APPLICATION(static_cast<Application*>(self)->m_app.get()));
                return G_SOURCE_CONTINUE;
            },
            this));
    }

    m_updater = std::make_unique<UpdateChecker>(AppConfig::feedURL(), AppConfig::version(), m_http.get());
    m_updater->start([this](const UpdateCheckResult& result) { showUpdateDialog(result); });
}

void Application::shutdown()
{
    m_quitSignals.clear();
    m_phase.reset();
    m_pendingOpen.remove();
    // The session is settled while the windows still show their pages, and before anything
    // it needs goes.
    if (m_services)
        m_services->hub.settleSessionAtQuit();
    // The windows go before the state they show.
    while (!m_windows.empty()) {
        GtkWindow* window = m_windows.back()->window;
        gtk_window_destroy(window);
        forgetWindow(window);
    }
    m_services.reset();
}

// A second launch brings the existing window forward rather than opening another.
void Application::activate()
{
    if (std::exchange(m_startedAtLogin, false) && g_settings_get_boolean(m_settings.get(), kRunInBackgroundKey)) {
        // Started at login to run in the background: the window is made, so that the pages
        // sign in and notify, but shown only once the user asks for it.
        base::logDecision("quit", "started at login to run in the background: the window stays hidden");
        openWindow(false);
        if (m_services->hub.store().phase.get() == session::SessionStore::Phase::signedOut)
            showHiddenWindowToSignIn();
        return;
    }
    presentWindow();
}

void Application::showHiddenWindowToSignIn()
{
    // Running in the background without a session notifies nobody: the user is asked to sign in.
    const bool anyShown = std::any_of(m_windows.begin(), m_windows.end(),
        [](const auto& window) { return gtk_widget_get_visible(GTK_WIDGET(window->window)); });
    if (m_windows.empty() || anyShown)
        return;
    base::logDecision("quit", "running in the background without a session: the window is shown for the sign-in");
    presentWindow();
}

Application::Window& Application::presentWindow()
{
    // The most recently focused of our windows (a dialog may be the active one); a new one
    // only when there is none.
    for (GList* item = gtk_application_get_windows(GTK_APPLICATION(m_app.get())); item; item = item->next) {
        auto found = std::find_if(
            m_windows.begin(), m_windows.end(), [item](const auto& window) { return window->window == item->data; });
        if (found != m_windows.end()) {
            presentWithActivation((*found)->window);
            return **found;
        }
    }
    return openWindow();
}

Application::Window& Application::openWindow(bool shown)
{
    GtkWidget* widget = adw_application_window_new(GTK_APPLICATION(m_app.get()));
    auto window = std::make_unique<Window>();
    window->window = GTK_WINDOW(widget);
    gtk_window_set_title(window->window, base::kAppName);
    // No narrower than the compact layout, in which the sidebar folds over the page.
    gtk_widget_set_size_request(widget, ui::SidebarLayout::kCompactWidth, -1);
    desktop::rememberWindowState(window->window, m_settings.get());
    // Closing the last window (its close button, Ctrl+W) ends the application: it quits like
    // Ctrl+Q, so the quit steps run while the window's pages still live. Closing any other
    // window only closes it. To run in the background the last window is hidden instead: its
    // pages go on notifying and counting, the session is kept up, and the next launch or a
    // notification's click shows the same window again.
    base::connectSignalForInstanceLifetime<gboolean()>(widget, "close-request", [this, widget]() -> gboolean {
        if (m_windows.size() > 1)
            return GDK_EVENT_PROPAGATE;
        if (g_settings_get_boolean(m_settings.get(), kRunInBackgroundKey)) {
            base::logDecision("quit", "the last window is closing: hidden, the client runs in the background");
            gtk_widget_set_visible(widget, FALSE);
            return GDK_EVENT_STOP;
        }
        base::logDecision("quit", "the last window is closing: quitting");
        g_application_quit(G_APPLICATION(m_app.get()));
        return GDK_EVENT_STOP;
    });
    window->root = std::make_unique<RootView>(m_services->hub);
    window->actions
        = std::make_unique<WindowActions>(ADW_APPLICATION_WINDOW(widget), *window->root, m_services->desktop.zoom());
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(widget), window->root->widget());
    m_windows.push_back(std::move(window));
    if (shown)
        presentWithActivation(GTK_WINDOW(widget));
    if (std::exchange(m_rendering.checkLater, false))
        desktop::checkRenderingLater(m_renderingCheck);
    m_heap.watch(widget);
    // A closed window that something still holds keeps its widgets, menus and pages for as long
    // as the client runs; the log says when one is really gone.
    g_object_weak_ref(
        G_OBJECT(widget), [](gpointer, GObject*) { base::logDecision("window", "a closed window was freed"); },
        nullptr);
    return *m_windows.back();
}

void Application::forgetWindow(GtkWindow* window)
{
    // The window is being destroyed and still whole: its root view goes before its widgets.
    std::erase_if(m_windows, [window](const auto& entry) { return entry->window == window; });
    if (m_pendingWindow == window)
        m_pendingWindow = nullptr;
}

void Application::openAddress(const std::string& address)
{
    if (m_services->hub.store().phase.get() != session::SessionStore::Phase::signedIn) {
        m_pendingWindow = presentWindow().window;
        m_pendingAddress = address;
        return;
    }
    routeAddress(address, nullptr);
}

void Application::routeAddress(const std::string& address, Window* shown)
{
    auto& store = m_services->hub.store();
    auto route = web::routeAddress(address, AppConfig::hubURL(), store.visibleSections());
    switch (route.kind) {
    case web::AddressRoute::Kind::section:
        (shown ? *shown : presentWindow()).root->showSection(*route.section, route.path);
        break;
    case web::AddressRoute::Kind::windowOnly:
        if (!shown)
            presentWindow();
        break;
    case web::AddressRoute::Kind::elsewhere:
        // Not ours to show: the browser opens it, and the window stays where it is.
        if (!shown && !gtk_application_get_active_window(GTK_APPLICATION(m_app.get())))
            presentWindow();
        web::GtkSystemOpener().openURI(address);
        break;
    }
}

void Application::showSection(const std::string& key)
{
    Window& window = presentWindow();
    if (const auto* section = sections::AppSection::find(key))
        window.root->showSection(*section);
}

} // namespace app
