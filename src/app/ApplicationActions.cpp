// The application's own actions (the primary menu's and their shortcuts) and the dialogs they
// open.
#include "app/Application.hpp"
#include "app/ApplicationParts.hpp"
#include "app/Diagnostics.hpp"
#include "app/InstallPaths.hpp"
#include "app/Preferences.hpp"
#include "app/PreferencesWindow.hpp"
#include "app/UpdateChecker.hpp"
#include "base/AppName.hpp"
#include "base/SignalConnection.hpp"

namespace app {

// Registers the application's actions on the GApplication. Each table entry's static handler gets
// `this` as its user data and casts it back to reach the application. Two further actions come
// from GSettings keys, so their state lives in the settings rather than here. Keyboard
// accelerators are then bound to the registered action names.
void Application::installActions()
{
    // Every entry has no parameter type and no state, so each action is activated without an
    // argument; the table is static because GLib reads it only while registering.
    static const GActionEntry entries[] = {
        { "new-window", &Application::onNewWindow, nullptr, nullptr, nullptr, {} },
        { "about", &Application::onAbout, nullptr, nullptr, nullptr, {} },
        { "check-updates", &Application::onCheckUpdates, nullptr, nullptr, nullptr, {} },
        { "clear-site-data", &Application::onClearSiteData, nullptr, nullptr, nullptr, {} },
        { "quit", &Application::onQuit, nullptr, nullptr, nullptr, {} },
        { "preferences", &Application::onPreferences, nullptr, nullptr, nullptr, {} },
    };
    g_action_map_add_action_entries(G_ACTION_MAP(m_app.get()), entries, G_N_ELEMENTS(entries), this);
    // The appearance choice as a stateful action, so menus can offer it as radio items.
    auto appearance = base::GRef<GAction>::adopt(g_settings_create_action(m_settings.get(), "appearance"));
    g_action_map_add_action(G_ACTION_MAP(m_app.get()), appearance.get());
    // A second settings-bound action: activating it flips the run-in-background key itself, and
    // the key's current value is the action's state.
    auto background = base::GRef<GAction>::adopt(g_settings_create_action(m_settings.get(), kRunInBackgroundKey));
    g_action_map_add_action(G_ACTION_MAP(m_app.get()), background.get());

    static const char* const newWindowAccels[] = { "<Control>n", nullptr };
    // The accelerators name the action with the "app." prefix, because the actions live on the
    // application's action map rather than on a window's.
    gtk_application_set_accels_for_action(GTK_APPLICATION(m_app.get()), "app.new-window", newWindowAccels);
    static const char* const preferencesAccels[] = { "<Control>comma", nullptr };
    gtk_application_set_accels_for_action(GTK_APPLICATION(m_app.get()), "app.preferences", preferencesAccels);
    installShortcutKeys(GTK_APPLICATION(m_app.get()));
}

void Application::onNewWindow(GSimpleAction*, GVariant*, gpointer self)
{
    // Opens another window over the shared state and presents it, since `shown` defaults to true.
    static_cast<Application*>(self)->openWindow();
}

void Application::onQuit(GSimpleAction*, GVariant*, gpointer self)
{
    g_application_quit(G_APPLICATION(static_cast<Application*>(self)->m_app.get()));
}

void Application::onPreferences(GSimpleAction*, GVariant*, gpointer self)
{
    auto* app = static_cast<Application*>(self);
    // The preferences window is given the active window as its parent (null when none is active)
    // and the sections the store currently lets the user see.
    GtkWidget* window = createPreferencesWindow(gtk_application_get_active_window(GTK_APPLICATION(app->m_app.get())),
        app->m_settings.get(), app->m_services->hub.store().visibleSections());
    gtk_window_present(GTK_WINDOW(window));
}

void Application::onAbout(GSimpleAction*, GVariant*, gpointer self)
{
    auto* app = static_cast<Application*>(self);
    GtkWidget* about = adw_about_window_new();
    gtk_window_set_transient_for(
        GTK_WINDOW(about), gtk_application_get_active_window(GTK_APPLICATION(app->m_app.get())));
    gtk_window_set_modal(GTK_WINDOW(about), TRUE);
    adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), base::kAppName);
    adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), kWindowIconName);
    adw_about_window_set_version(ADW_ABOUT_WINDOW(about), AppConfig::version().c_str());
    adw_about_window_set_developer_name(ADW_ABOUT_WINDOW(about), "VELTAN");
    adw_about_window_set_comments(ADW_ABOUT_WINDOW(about), "Firemní hub v samostatném okně.");
    // What the help desk is handed: libadwaita's own page for it has the copy and save buttons.
    if (app->m_services) {
        const std::string diagnostics = diagnosticText(gatherDiagnostics(
            app->m_services->hub.store(), app->m_services->hub.webViews().pageProblems(), app->m_rendering));
        adw_about_window_set_debug_info(ADW_ABOUT_WINDOW(about), diagnostics.c_str());
        // Sets the file name that libadwaita's save button suggests for the diagnostics text.
        adw_about_window_set_debug_info_filename(ADW_ABOUT_WINDOW(about), "veltan-hub-diagnostika.txt");
    }
    gtk_window_present(GTK_WINDOW(about));
}

void Application::onClearSiteData(GSimpleAction*, GVariant*, gpointer self)
{
    auto* app = static_cast<Application*>(self);
    GtkWindow* parent = gtk_application_get_active_window(GTK_APPLICATION(app->m_app.get()));
    GtkWidget* dialog = adw_message_dialog_new(parent, "Vymazat data webu?",
        "Stránky hubu zapomenou mezipaměť a data uložená v prohlížeči a načtou se znovu. Zůstanete přihlášeni.");
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "cancel", "Zrušit", "clear", "Vymazat", nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "clear", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    // The handler lives as long as the dialog does, and it checks `m_services` when the answer
    // arrives rather than when the dialog opened. "cancel" or closing the dialog does nothing;
    // only "clear" starts the clearing task.
    base::connectSignalForInstanceLifetime<const char*>(dialog, "response", [app](const char* response) {
        if (g_strcmp0(response, "clear") == 0 && app->m_services)
            base::spawn(app->m_services->hub.webViews().clearSiteData());
    });
    gtk_window_present(GTK_WINDOW(dialog));
}
void Application::onCheckUpdates(GSimpleAction*, GVariant*, gpointer self)
{
    // The task runs detached; the handler returns at once, and the dialog appears whenever the
    // check finishes.
    base::spawn(static_cast<Application*>(self)->checkForUpdatesNow());
}

base::Task<void> Application::checkForUpdatesNow()
{
    // The token is taken before the await, so if the application dies while the check is in
    // flight, the task ends without touching freed members or showing a dialog.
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
    // The two-button layout needs both a button label and a known newest release, since the
    // download page comes from that release; otherwise a single OK answer is offered.
    if (text.downloadButton && result.newest) {
        adw_message_dialog_add_responses(
            ADW_MESSAGE_DIALOG(dialog), "later", "Později", "download", text.downloadButton->c_str(), nullptr);
        adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "download", ADW_RESPONSE_SUGGESTED);
        adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "download");
        adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "later");
        // The page address is copied onto the dialog and freed with it, because `result` is only a
        // reference that the response handler may outlive.
        g_object_set_data_full(
            G_OBJECT(dialog), "download-page", g_strdup(result.newest->downloadPage.c_str()), g_free);
        base::connectSignalForInstanceLifetime<const char*>(dialog, "response", [dialog](const char* response) {
            if (g_strcmp0(response, "download") != 0)
                return;
            auto* page = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), "download-page"));
            GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
            // The page opens relative to the dialog's parent window.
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
