/*
 * Builds a modal preferences window with one page of three groups: running (the background key and
 * the start-at-login action), the notifications master switch, and one switch per section that
 * edits a list of muted section keys. Rows for plain boolean keys are bound to their keys through
 * g_settings_bind. The section switches are kept in step by hand, through signal handlers held in
 * a PreferencesState attached to the window and dropped when the window is destroyed. A key that
 * is not writable shows as an insensitive row whose subtitle and tooltip give the administrator
 * notice.
 */
#include "app/PreferencesWindow.hpp"

#include "app/Preferences.hpp"
#include "base/GRef.hpp"
#include "base/GUnique.hpp"
#include "base/SignalConnection.hpp"
#include "desktop/DesktopNotifications.hpp"
#include "ui/AccessibleNames.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace app {
namespace {

    // What the window keeps while it lives: the settings and the handlers that keep the rows
    // in step with them.
    struct PreferencesState {
        // Holds a reference, so the raw `settings` pointer that the handlers capture stays valid
        // as long as this state lives.
        base::GRef<GSettings> settings;
        std::vector<base::SignalConnection> signals;
    };

    // An action row with a vertically centred switch as its suffix; activating the row toggles the
    // switch. `toggle` receives the switch so that the caller can bind or watch it, and `subtitle`
    // may be null.
    GtkWidget* switchRow(const char* title, const char* subtitle, GtkWidget** toggle)
    {
        GtkWidget* row = adw_action_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
        if (subtitle)
            adw_action_row_set_subtitle(ADW_ACTION_ROW(row), subtitle);
        *toggle = gtk_switch_new();
        gtk_widget_set_valign(*toggle, GTK_ALIGN_CENTER);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), *toggle);
        adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), *toggle);
        // After the row has tied the switch to its title: a name of its own instead of the
        // title's label, which a screen reader would otherwise read after it a second time.
        ui::setAccessibleName(*toggle, title);
        return row;
    }

    // A row of a key the administrator locked cannot be changed, and says why.
    void showLocked(GtkWidget* row, const char* subtitle, bool locked)
    {
        // Unlocking makes the row sensitive again, so a caller that also gates the row on another
        // setting must apply that after this call, as followMaster does.
        gtk_widget_set_sensitive(row, !locked);
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), locked ? kManagedByAdministrator : (subtitle ? subtitle : ""));
        gtk_widget_set_tooltip_text(row, locked ? kManagedByAdministrator : nullptr);
    }

    // Binds the switch to a boolean key in both directions. The lock is read only once, when the
    // row is made, so a lock that changes while the window is open is not shown.
    GtkWidget* keyRow(GSettings* settings, const char* key, const char* title, const char* subtitle)
    {
        GtkWidget* toggle = nullptr;
        GtkWidget* row = switchRow(title, subtitle, &toggle);
        // The row, not the switch alone, carries the lock: the whole row is insensitive.
        g_settings_bind(settings, key, toggle, "active",
            GSettingsBindFlags(G_SETTINGS_BIND_DEFAULT | G_SETTINGS_BIND_NO_SENSITIVITY));
        showLocked(row, subtitle, !g_settings_is_writable(settings, key));
        gtk_widget_set_name(row, key);
        return row;
    }

    // Copies the string array into owned strings; the `key &&` test makes a null array give an
    // empty vector.
    std::vector<std::string> mutedSections(GSettings* settings)
    {
        base::GUnique<gchar*> keys(g_settings_get_strv(settings, desktop::DesktopNotifications::kMutedSectionsKey));
        std::vector<std::string> muted;
        for (gchar** key = keys.get(); key && *key; ++key)
            muted.emplace_back(*key);
        return muted;
    }

    // Rewrites the whole list. When the key is already in the wanted state it returns without
    // writing, so no changed signal fires. Otherwise it appends the key, or erases every copy of
    // it. E.g. with [chat], muting mail gives [chat, mail], and unmuting chat gives [].
    void setMuted(GSettings* settings, const std::string& key, bool muted)
    {
        auto keys = mutedSections(settings);
        const bool listed = std::find(keys.begin(), keys.end(), key) != keys.end();
        if (listed == muted)
            return;
        if (muted)
            keys.push_back(key);
        else
            std::erase(keys, key);
        // The pointers borrow from `keys`, which outlives the write below.
        std::vector<const char*> values;
        for (const auto& each : keys)
            values.push_back(each.c_str());
        // g_settings_set_strv reads the array up to this null terminator.
        values.push_back(nullptr);
        g_settings_set_strv(settings, desktop::DesktopNotifications::kMutedSectionsKey, values.data());
    }

} // namespace

GtkWidget* createPreferencesWindow(
    GtkWindow* parent, GSettings* settings, const std::vector<sections::AppSection>& sections)
{
    GtkWidget* window = adw_preferences_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Předvolby");
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    adw_preferences_window_set_search_enabled(ADW_PREFERENCES_WINDOW(window), FALSE);
    // Owned by the window: the destroy notify given to g_object_set_data_full deletes it when the
    // window object is freed.
    auto* state = new PreferencesState { base::GRef<GSettings>::retain(settings), {} };
    g_object_set_data_full(
        G_OBJECT(window), "veltan-preferences", state,
        +[](gpointer data) { delete static_cast<PreferencesState*>(data); });

    GtkWidget* page = adw_preferences_page_new();
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "Obecné");
    adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), "preferences-system-symbolic");

    GtkWidget* running = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(running), "Spouštění");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(running),
        keyRow(settings, kRunInBackgroundKey, "Nechat běžet po zavření okna",
            "Oznámení a přihlášení pokračují i bez okna; ukončí ji Ctrl+Q."));
    // This switch names an application action instead of a settings key, so its state comes from
    // app.start-at-login.
    GtkWidget* atLogin = nullptr;
    GtkWidget* atLoginRow = switchRow("Spouštět po přihlášení", nullptr, &atLogin);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(atLogin), "app.start-at-login");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(running), atLoginRow);
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(running));

    GtkWidget* notifications = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(notifications), "Oznámení");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(notifications),
        keyRow(settings, "notifications", "Oznámení na ploše", "Oznámení stránek hubu se zobrazují na ploše."));
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(notifications));

    GtkWidget* perSection = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(perSection), "Oznámení podle sekcí");
    adw_preferences_group_set_description(
        ADW_PREFERENCES_GROUP(perSection), "Oznámení vypnuté sekce zůstávají jen v seznamu oznámení na její stránce.");
    std::vector<std::pair<std::string, GtkWidget*>> sectionRows;
    for (const auto& section : sections) {
        GtkWidget* toggle = nullptr;
        GtkWidget* row = switchRow(section.label.c_str(), nullptr, &toggle);
        gtk_widget_set_name(row, ("section-" + section.key).c_str());
        // The list is read again for each section; a section key absent from it means
        // notifications on.
        const auto muted = mutedSections(settings);
        // Set before the handler is connected, so this initial state is never written back to the
        // settings.
        gtk_switch_set_active(GTK_SWITCH(toggle), std::find(muted.begin(), muted.end(), section.key) == muted.end());
        state->signals.push_back(base::connectSignal<GParamSpec*>(
            toggle, "notify::active", [settings, toggle, key = section.key](GParamSpec*) {
                // Switch off means muted: e.g. turning a section's switch off adds its key to the
                // list.
                setMuted(settings, key, !gtk_switch_get_active(GTK_SWITCH(toggle)));
            }));
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(perSection), row);
        sectionRows.emplace_back(section.key, row);
    }
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(perSection));

    // The sections follow the master switch and their own key's lock.
    auto followMaster = [settings, sectionRows] {
        const bool locked = !g_settings_is_writable(settings, desktop::DesktopNotifications::kMutedSectionsKey);
        const bool on = g_settings_get_boolean(settings, "notifications");
        for (const auto& [key, row] : sectionRows) {
            showLocked(row, nullptr, locked);
            if (!locked)
                gtk_widget_set_sensitive(row, on);
        }
    };
    // Applied once now, so the rows open in the right state before any change arrives.
    followMaster();
    // Only changes of the master key rerun followMaster; a change in the lock of the muted list
    // does not.
    state->signals.push_back(base::connectSignal<const char*>(
        settings, "changed::notifications", [followMaster](const char*) { followMaster(); }));

    // Closed from the keyboard as a dialog is.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape|<Control>w"), gtk_named_action_new("window.close")));
    gtk_widget_add_controller(window, keys);
    // The window's own search entry, unused here, is named all the same.
    ui::forEachDescendant(window, [](GtkWidget* widget) {
        if (GTK_IS_SEARCH_ENTRY(widget))
            ui::setAccessibleName(widget, "Hledat v předvolbách");
    });

    // The handlers touch the rows: they go with the window's widgets, not when it is freed.
    base::connectSignalForInstanceLifetime(window, "destroy", [state] { state->signals.clear(); });

    adw_preferences_window_add(ADW_PREFERENCES_WINDOW(window), ADW_PREFERENCES_PAGE(page));
    return window;
}

} // namespace app
