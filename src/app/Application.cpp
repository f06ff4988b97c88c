#include "app/Application.hpp"

#include "app/AppConfig.hpp"
#include "app/Appcast.hpp"
#include "app/DesktopServices.hpp"
#include "app/HubServices.hpp"
#include "app/InstallPaths.hpp"
#include "app/Preferences.hpp"
#include "app/RootView.hpp"
#include "app/UpdateChecker.hpp"
#include "app/WindowActions.hpp"
#include "base/GLibDecisionSink.hpp"
#include "base/GUnique.hpp"
#include "desktop/AppearanceBinding.hpp"
#include "desktop/WindowState.hpp"
#include "session/HttpSession.hpp"
#include "ui/SidebarLayout.hpp"

#include <cstdlib>
#include <utility>

extern "C" void hub_resources_register_resource(void);

namespace app {
namespace {
    void loadStyles()
    {
        auto provider = base::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_resource(provider.get(), "/cz/veltan/Hub/style.css");
        gtk_style_context_add_provider_for_display(
            gdk_display_get_default(), GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_icon_theme_add_resource_path(
            gtk_icon_theme_get_for_display(gdk_display_get_default()), "/cz/veltan/Hub/icons");
    }
} // namespace

Application::Application()
    : m_app(base::GRef<AdwApplication>::adopt(adw_application_new(kAppId, G_APPLICATION_HANDLES_OPEN)))
{
    base::installGLibDecisionSink();
    addCommandLineOptions();
    m_appSignals.emplace_back(
        m_app.get(), "handle-local-options", G_CALLBACK(&Application::onHandleLocalOptions), this);
    m_appSignals.emplace_back(m_app.get(), "startup", G_CALLBACK(&Application::onStartup), this);
    m_appSignals.emplace_back(m_app.get(), "activate", G_CALLBACK(&Application::onActivate), this);
    m_appSignals.emplace_back(m_app.get(), "open", G_CALLBACK(&Application::onOpen), this);
}

Application::~Application()
{
    // The desktop side refers to the shared state; it goes first.
    m_desktop.reset();
}

int Application::run(int argc, char** argv) { return g_application_run(G_APPLICATION(m_app.get()), argc, argv); }

void Application::addCommandLineOptions()
{
    // GLib prints the help: its own headings in the user's language, our descriptions in Czech.
    static const GOptionEntry entries[] = {
        { "version", 'v', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, "Vypíše verzi aplikace a skončí", nullptr },
        // The client's own: how the display's OpenGL is checked after a start that left it alone.
        { "check-rendering", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr },
        {},
    };
    GApplication* application = G_APPLICATION(m_app.get());
    g_application_add_main_option_entries(application, entries);
    g_application_set_option_context_parameter_string(application, "[ADRESA…]");
    g_application_set_option_context_summary(application, "VELTAN Hub – firemní hub v samostatném okně.");
    g_application_set_option_context_description(application,
        "Adresu hubu určuje soubor Info.plist instalace, ne příkazová řádka. Další spuštění "
        "přenese do popředí okno již běžící aplikace. Zadaná adresa na hubu se v něm otevře v sekci, "
        "pod kterou patří; jinou adresu otevře výchozí prohlížeč.");
}

gint Application::onHandleLocalOptions(GApplication*, GVariantDict* options, gpointer self)
{
    if (g_variant_dict_contains(options, "version")) {
        // Answered here, in the process that was started: no display and no running instance needed.
        g_print("VELTAN Hub %s\n", AppConfig::version().c_str());
        return EXIT_SUCCESS;
    }
    if (g_variant_dict_contains(options, "check-rendering"))
        return desktop::checkRenderingForNextStart() ? EXIT_SUCCESS : EXIT_FAILURE;
    // How to draw is settled before anything is drawn (GTK would initialise itself at startup
    // anyway; doing it here first is what lets the choice reach the first window). This runs
    // before the application registers on the bus, while the process has no threads of its own.
    static_cast<Application*>(self)->m_rendering = desktop::initRendering();
    return -1;
}

void Application::onStartup(GApplication*, gpointer self) { static_cast<Application*>(self)->startup(); }

void Application::startup()
{
    hub_resources_register_resource();
    loadStyles();
    gtk_window_set_default_icon_name(kAppId);

    m_settings = openPreferences(installDataDir() / "schemas");
    m_appearance = std::make_unique<desktop::AppearanceBinding>(m_settings.get());

    installActions();

    // One HTTP session for the application's own requests: the update feed and the backend.
    m_http = session::makeHttpSession();
    m_updater = std::make_unique<UpdateChecker>(AppConfig::feedURL(), AppConfig::version(), m_http.get());
    m_updater->start([this](const UpdateCheckResult& result) { showUpdateDialog(result); });
}

void Application::installActions()
{
    static const GActionEntry entries[] = {
        { "new-window", &Application::onNewWindow, nullptr, nullptr, nullptr, {} },
        { "about", &Application::onAbout, nullptr, nullptr, nullptr, {} },
        { "check-updates", &Application::onCheckUpdates, nullptr, nullptr, nullptr, {} },
        { "quit", &Application::onQuit, nullptr, nullptr, nullptr, {} },
    };
    g_action_map_add_action_entries(G_ACTION_MAP(m_app.get()), entries, G_N_ELEMENTS(entries), this);
    // The appearance choice as a stateful action, so menus can offer it as radio items.
    auto appearance = base::GRef<GAction>::adopt(g_settings_create_action(m_settings.get(), "appearance"));
    g_action_map_add_action(G_ACTION_MAP(m_app.get()), appearance.get());

    static const char* const newWindowAccels[] = { "<Control>n", nullptr };
    gtk_application_set_accels_for_action(GTK_APPLICATION(m_app.get()), "app.new-window", newWindowAccels);
    installShortcutKeys(GTK_APPLICATION(m_app.get()));
}

void Application::onActivate(GApplication* application, gpointer self)
{
    // A second launch brings the existing window forward rather than opening another.
    if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application))) {
        gtk_window_present(window);
        return;
    }
    static_cast<Application*>(self)->openWindow();
}

void Application::onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer self)
{
    // Addresses handed over by the desktop (the desktop file's %U) or typed after the command.
    auto* app = static_cast<Application*>(self);
    app->presentWindow();
    for (gint i = 0; i < count; ++i) {
        base::GUnique<char> uri(g_file_get_uri(files[i]));
        if (uri)
            app->m_desktop->openAddress(uri.get());
    }
}

GtkWindow* Application::presentWindow()
{
    if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(m_app.get()))) {
        gtk_window_present(window);
        return window;
    }
    return openWindow();
}

GtkWindow* Application::openWindow()
{
    GtkWidget* window = adw_application_window_new(GTK_APPLICATION(m_app.get()));
    gtk_window_set_title(GTK_WINDOW(window), "VELTAN Hub");
    // No narrower than the compact layout, in which the sidebar folds over the page.
    gtk_widget_set_size_request(window, ui::SidebarLayout::kCompactWidth, -1);
    desktop::rememberWindowState(GTK_WINDOW(window), m_settings.get());
    // The shared state is made with the first window; every window shows the same.
    if (!m_services)
        m_services = std::make_unique<HubServices>(m_settings.get(), m_http.get(),
            web::WebPoolOptions { .webAcceleration = m_rendering.webAcceleration,
                .developerTools = g_settings_get_boolean(m_settings.get(), "developer-tools") != FALSE });
    if (!m_desktop) {
        m_desktop = std::make_unique<DesktopServices>(
            GTK_APPLICATION(m_app.get()), *m_services, [this] { return presentWindow(); });
        // Started while the window is built, and only now: a web process takes the origins
        // allowed to notify when it starts, and the desktop services have just granted the hub's.
        m_services->webViews().startWebProcess();
    }
    installWindowActions(ADW_APPLICATION_WINDOW(window), m_desktop->zoom());
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), RootView::create(*m_services));
    gtk_window_present(GTK_WINDOW(window));
    if (std::exchange(m_rendering.checkLater, false))
        desktop::checkRenderingLater();
    m_heap.watch(window);
    return GTK_WINDOW(window);
}

void Application::onNewWindow(GSimpleAction*, GVariant*, gpointer self)
{
    static_cast<Application*>(self)->openWindow();
}

void Application::onQuit(GSimpleAction*, GVariant*, gpointer self)
{
    g_application_quit(G_APPLICATION(static_cast<Application*>(self)->m_app.get()));
}

void Application::onAbout(GSimpleAction*, GVariant*, gpointer self)
{
    auto* app = static_cast<Application*>(self);
    GtkWidget* about = adw_about_window_new();
    gtk_window_set_transient_for(
        GTK_WINDOW(about), gtk_application_get_active_window(GTK_APPLICATION(app->m_app.get())));
    gtk_window_set_modal(GTK_WINDOW(about), TRUE);
    adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), "VELTAN Hub");
    adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), kAppId);
    adw_about_window_set_version(ADW_ABOUT_WINDOW(about), AppConfig::version().c_str());
    adw_about_window_set_developer_name(ADW_ABOUT_WINDOW(about), "VELTAN");
    adw_about_window_set_comments(ADW_ABOUT_WINDOW(about), "Firemní hub v samostatném okně.");
    gtk_window_present(GTK_WINDOW(about));
}

void Application::onCheckUpdates(GSimpleAction*, GVariant*, gpointer self)
{
    base::spawn(static_cast<Application*>(self)->checkForUpdatesNow());
}

base::Task<void> Application::checkForUpdatesNow()
{
    auto alive = m_lifetime.token();
    UpdateCheckResult result = co_await m_updater->check();
    if (!alive)
        co_return;
    showUpdateDialog(result);
}

void Application::showUpdateDialog(const UpdateCheckResult& result)
{
    UpdateDialogText text = updateDialogText(result, AppConfig::version());
    GtkWindow* parent = gtk_application_get_active_window(GTK_APPLICATION(m_app.get()));
    GtkWidget* dialog = adw_message_dialog_new(parent, text.heading.c_str(), text.body.c_str());
    if (text.downloadButton && result.newest) {
        adw_message_dialog_add_responses(
            ADW_MESSAGE_DIALOG(dialog), "later", "Později", "download", text.downloadButton->c_str(), nullptr);
        adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "download", ADW_RESPONSE_SUGGESTED);
        adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "download");
        adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "later");
        g_object_set_data_full(
            G_OBJECT(dialog), "download-page", g_strdup(result.newest->downloadPage.c_str()), g_free);
        base::connectSignalForInstanceLifetime<const char*>(dialog, "response", [dialog](const char* response) {
            if (g_strcmp0(response, "download") != 0)
                return;
            auto* page = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), "download-page"));
            GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
            gtk_show_uri(owner, page, GDK_CURRENT_TIME);
        });
    } else {
        adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", "OK");
        adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "ok");
        adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "ok");
    }
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace app
