// The preferences over the user's key file with an administrator's defaults and locks, and the
// preferences window showing what is locked.
#include "app/Preferences.hpp"
#include "app/PreferencesWindow.hpp"
#include "base/GUnique.hpp"
#include "sections/AppSection.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"
#include "support/gtk/WidgetTree.hpp"

#include <adwaita.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using testsupport::findByName;

namespace {

// Each test gets a fresh temporary directory with the user's settings.ini and a managed directory
// for the administrator's defaults and locks files. open() builds a backend over both and opens
// the schema's settings on it, so files must be written before open() is called.
class ManagedPreferences : public testing::Test {
protected:
    void SetUp() override
    {
        // Both tests build a preferences window, so a display is needed before the directory is
        // made.
        REQUIRE_DISPLAY();
        // g_dir_make_tmp fills in the XXXXXX and creates the directory, giving null on failure;
        // the path is copied into dir before the string is freed.
        base::GUnique<gchar> made(g_dir_make_tmp("veltan-preferences-XXXXXX", nullptr));
        ASSERT_TRUE(made);
        dir = made.get();
        std::filesystem::create_directories(dir / "managed");
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code error;
        if (!dir.empty())
            std::filesystem::remove_all(dir, error);
    }

    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before open() reads it.
    static void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

    base::GRef<GSettings> open()
    {
        // The backend is kept in a member beside the settings that open() returns.
        backend = app::makePreferencesBackend(dir / "settings.ini", dir / "managed");
        return app::openPreferences(HUB_BUILD_DATA_DIR "/schemas", backend.get());
    }

    std::filesystem::path dir;
    base::GRef<GSettingsBackend> backend;
};

TEST_F(ManagedPreferences, DefaultsAndLocksOfTheAdministratorOverTheUsersOwnChoices)
{
    // The user chose before the administrator did; a stored choice of an unlocked key stays.
    write(dir / "settings.ini", "[Hub]\nappearance='dark'\nrun-in-background=false\nnotifications=true\n");
    // Values use GVariant text, so strings carry quotes and the list is written in brackets.
    write(dir / "managed/defaults",
        "[Hub]\nappearance='light'\nrun-in-background=true\nnotifications=false\n"
        "muted-sections=['zakazky']\n");
    // Each locked key is named by its full schema path, one per line, after a comment line.
    write(dir / "managed/locks", "# the firm's\n/cz/veltan/Hub/notifications\n/cz/veltan/Hub/muted-sections\n");
    auto settings = open();

    base::GUnique<gchar> appearance(g_settings_get_string(settings.get(), "appearance"));
    EXPECT_STREQ(appearance.get(), "dark") << "the user's stored choice was lost";
    EXPECT_FALSE(g_settings_get_boolean(settings.get(), app::kRunInBackgroundKey)) << "the user's choice";
    // Keys the locks file does not name stay writable.
    EXPECT_TRUE(g_settings_is_writable(settings.get(), app::kRunInBackgroundKey));
    // Locked: the administrator's value, whatever the user stored, and no writing it.
    EXPECT_FALSE(g_settings_get_boolean(settings.get(), "notifications"));
    EXPECT_FALSE(g_settings_is_writable(settings.get(), "notifications"));
    // A locked key refuses the write, and g_settings_set_boolean reports that by returning FALSE.
    EXPECT_FALSE(g_settings_set_boolean(settings.get(), "notifications", TRUE));
    // A default the user never changed holds.
    base::GUnique<gchar> untouched(g_settings_get_string(settings.get(), "last-email"));
    EXPECT_STREQ(untouched.get(), "");

    // find is dereferenced without a check, so both section keys must exist.
    const auto sections = std::vector<sections::AppSection> { *sections::AppSection::find("ukoly"),
        *sections::AppSection::find("zakazky") };
    GtkWidget* window = app::createPreferencesWindow(nullptr, settings.get(), sections);
    gtk_window_present(GTK_WINDOW(window));
    struct Row {
        const char* name;
        bool locked;
    };
    // Both section rows count as locked although only zakazky is muted, because the whole
    // muted-sections key is locked; run-in-background is the unlocked case.
    for (const auto& row : { Row { "notifications", true }, Row { "section-ukoly", true },
             Row { "section-zakazky", true }, Row { app::kRunInBackgroundKey, false } }) {
        GtkWidget* widget = findByName(window, row.name);
        ASSERT_TRUE(widget) << row.name;
        EXPECT_EQ(gtk_widget_get_sensitive(widget), !row.locked) << row.name;
        // An unlocked row must have no tooltip at all, so null is compared, not an empty string.
        EXPECT_STREQ(gtk_widget_get_tooltip_text(widget), row.locked ? app::kManagedByAdministrator : nullptr)
            << row.name;
        if (row.locked) {
            // Locked rows are expected to be action rows, whose subtitle also carries the notice.
            EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(widget)), app::kManagedByAdministrator) << row.name;
        }
    }
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(ManagedPreferences, TheSectionSwitchesWriteTheMutedSections)
{
    // Nothing is written first, so the schema's defaults apply and no key is locked.
    auto settings = open();
    const auto sections = std::vector<sections::AppSection> { *sections::AppSection::find("ukoly"),
        *sections::AppSection::find("montaze") };
    GtkWidget* window = app::createPreferencesWindow(nullptr, settings.get(), sections);
    auto toggleOf = [&](const char* name) {
        GtkWidget* row = findByName(window, name);
        return row ? GTK_SWITCH(testsupport::findByType(row, GTK_TYPE_SWITCH)) : nullptr;
    };
    GtkSwitch* tasks = toggleOf("section-ukoly");
    ASSERT_TRUE(tasks);
    // The switch is on at first because no section is muted by default.
    EXPECT_TRUE(gtk_switch_get_active(tasks));
    gtk_switch_set_active(tasks, FALSE);
    // Turning the switch off writes at once: the list holds exactly ukoly, ended by the
    // terminating null.
    base::GUnique<gchar*> muted(g_settings_get_strv(settings.get(), "muted-sections"));
    ASSERT_TRUE(muted && muted.get()[0]);
    EXPECT_STREQ(muted.get()[0], "ukoly");
    EXPECT_EQ(muted.get()[1], nullptr);
    // The master switch off leaves the sections' switches out of reach, not changed.
    g_settings_set_boolean(settings.get(), "notifications", FALSE);
    EXPECT_FALSE(gtk_widget_get_sensitive(findByName(window, "section-montaze")));
    g_settings_set_boolean(settings.get(), "notifications", TRUE);
    EXPECT_TRUE(gtk_widget_get_sensitive(findByName(window, "section-montaze")));
    gtk_window_destroy(GTK_WINDOW(window));
}

} // namespace
