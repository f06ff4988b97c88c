/*
 * Integration tests that drive real GTK and libadwaita objects and need a display, which the
 * fixture's SetUp requires before each test. They check that every icon the window uses resolves
 * to a PNG at scales 1 and 2. They check that the appearance preference sets the style manager's
 * color scheme whichever settings object writes it. They check that the loading screen and primary
 * menu build as expected and paint without any shared library whose path contains "svg", which
 * mappedLibraries finds by reading /proc/self/maps. They also check that SignalConnection
 * disconnects whether it or its object goes first.
 */
#include "app/InstallPaths.hpp"
#include "app/Preferences.hpp"
#include "app/PrimaryMenu.hpp"
#include "app/RootView.hpp"
#include "base/GRef.hpp"
#include "base/GUnique.hpp"
#include "base/SignalConnection.hpp"
#include "desktop/AppearanceBinding.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"
#include "support/gtk/WidgetTree.hpp"
#include "ui/SymbolIcons.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <adwaita.h>
#include <fstream>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using base::GRef;
using testsupport::findByName;
using testsupport::findByType;

namespace {

class Foundation : public testing::Test {
protected:
    void SetUp() override { REQUIRE_DISPLAY(); }
};

// The file names of every library mapped into this process, one a line.
std::string mappedLibraries()
{
    std::ifstream maps("/proc/self/maps");
    std::string line, libraries;
    // Keeps only shared-object lines, both unversioned ones ending in ".so" and versioned ones
    // containing ".so.", and cuts each from its first slash so only the path remains.
    while (std::getline(maps, line))
        if (line.ends_with(".so") || line.find(".so.") != std::string::npos)
            libraries += line.substr(line.find('/')) + "\n";
    return libraries;
}

} // namespace

// Every icon and picture the window draws resolves to a rendering made in advance: an SVG among
// them would load an SVG renderer into the process for as long as it runs.
TEST_F(Foundation, EveryIconTheWindowDrawsIsThereAndPrerendered)
{
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // Looks the icon up at the given size and scale with no lookup flags and returns the URI of
    // the file the theme chose, or "(none)" when the paintable has no backing file; both
    // references are adopted so they are released on return.
    auto pictureOf = [theme](const std::string& icon, int size, int scale) {
        auto paintable = GRef<GtkIconPaintable>::adopt(gtk_icon_theme_lookup_icon(
            theme, icon.c_str(), nullptr, size, scale, GTK_TEXT_DIR_LTR, GtkIconLookupFlags {}));
        auto file = GRef<GFile>::adopt(gtk_icon_paintable_get_file(paintable.get()));
        return file ? std::string(base::GUnique<char>(g_file_get_uri(file.get())).get()) : std::string("(none)");
    };
    struct Use {
        std::string icon;
        int size;
    };
    std::vector<Use> uses { { app::kWindowIconName, 16 }, { app::kWindowIconName, 32 }, { app::kWindowIconName, 48 },
        { app::kWindowIconName, 72 }, { app::kWindowIconName, 128 } };
    // Each known symbol is checked at 16 px only, the size the window draws it at.
    for (auto symbol : ui::knownSymbols())
        uses.push_back({ ui::iconNameForSymbol(symbol), 16 });
    // The spinners: the sign-in button's and the loading screen's.
    uses.push_back({ "veltan-process-working-symbolic", 16 });
    uses.push_back({ "veltan-process-working-symbolic", 24 });
    for (const Use& use : uses) {
        EXPECT_TRUE(gtk_icon_theme_has_icon(theme, use.icon.c_str())) << use.icon;
        // Both scales are checked because the theme may pick a different file for the doubled
        // size.
        for (int scale : { 1, 2 }) {
            const std::string picture = pictureOf(use.icon, use.size, scale);
            EXPECT_TRUE(picture.ends_with(".png")) << use.icon << " at " << use.size << "@" << scale << ": " << picture;
        }
    }
    // The logo is not looked up through the icon theme, so it is checked separately in the
    // compiled resources.
    EXPECT_TRUE(
        g_resources_get_info("/cz/veltan/Hub/icons/logo.png", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr));
}

TEST_F(Foundation, AppearanceFollowsThePreferenceWhoeverChangesIt)
{
    // An in-memory backend keeps the test away from the user's real settings and is the one store
    // both settings objects below share.
    auto backend = GRef<GSettingsBackend>::adopt(g_memory_settings_backend_new());
    auto settings = app::openPreferences(HUB_BUILD_DATA_DIR "/schemas", backend.get());
    ASSERT_TRUE(settings);
    AdwStyleManager* style = adw_style_manager_get_default();

    // The value is set before the binding exists, so the check below shows the binding applies the
    // current value on construction, not only on change.
    g_settings_set_string(settings.get(), "appearance", "dark");
    desktop::AppearanceBinding binding(settings.get()); // applies at once
    EXPECT_EQ(adw_style_manager_get_color_scheme(style), ADW_COLOR_SCHEME_FORCE_DARK);

    // Another settings object over the same store stands for another writer.
    auto other = app::openPreferences(HUB_BUILD_DATA_DIR "/schemas", backend.get());
    struct Row {
        const char* value;
        AdwColorScheme scheme;
    };
    // The last row expects "Dark" with a capital letter to give the default scheme, so only the
    // exact lowercase values force a scheme.
    for (Row row : { Row { "light", ADW_COLOR_SCHEME_FORCE_LIGHT }, Row { "system", ADW_COLOR_SCHEME_DEFAULT },
             Row { "dark", ADW_COLOR_SCHEME_FORCE_DARK }, Row { "Dark", ADW_COLOR_SCHEME_DEFAULT } }) {
        g_settings_set_string(other.get(), "appearance", row.value);
        // A write through the other object is not waited for synchronously, so the scheme is
        // polled while events are pumped.
        EXPECT_TRUE(testsupport::pumpUntil([&] { return adw_style_manager_get_color_scheme(style) == row.scheme; }))
            << row.value;
    }
    // A key the test never wrote reads back as an empty string from the fresh memory store.
    EXPECT_EQ(g_settings_get_string(settings.get(), "last-email"), std::string());
}

TEST_F(Foundation, LoadingScreenAndPrimaryMenu)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(root), app::createPrimaryMenuButton());
    GtkWidget* screen = app::createLoadingScreen();
    // The name lets findByName limit the searches below to the loading screen, apart from the menu
    // button in the same box.
    gtk_widget_set_name(screen, "screens");
    gtk_box_append(GTK_BOX(root), screen);
    gtk_window_set_child(GTK_WINDOW(window), root);
    gtk_window_present(GTK_WINDOW(window));

    GtkWidget* spinner = findByType(root, GTK_TYPE_SPINNER);
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(gtk_spinner_get_spinning(GTK_SPINNER(spinner)));
    EXPECT_FALSE(findByType(findByName(root, "screens"), GTK_TYPE_LABEL)); // no text while loading
    GtkWidget* logo = findByType(findByName(root, "screens"), GTK_TYPE_IMAGE);
    ASSERT_TRUE(logo);
    // The image has no width until the window is laid out, so its 72×72 size is only checked after
    // allocation.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return gtk_widget_get_width(logo) > 0; }));
    EXPECT_EQ(gtk_widget_get_width(logo), 72);
    EXPECT_EQ(gtk_widget_get_height(logo), 72);
    // Drawn, spinner and all, without an SVG renderer in the process.
    int frames = 0;
    // Waiting for three painted frames makes sure the spinner and images were actually drawn
    // before the mapped libraries are read, so anything loaded only while drawing is caught.
    auto painted = base::connectSignal<>(gtk_widget_get_frame_clock(window), "after-paint", [&frames] { ++frames; });
    ASSERT_TRUE(testsupport::pumpUntil([&] { return frames >= 3; }));
    EXPECT_EQ(mappedLibraries().find("svg"), std::string::npos) << mappedLibraries();

    GtkWidget* menuButton = findByType(root, GTK_TYPE_MENU_BUTTON);
    ASSERT_TRUE(menuButton);
    GMenuModel* menu = gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(menuButton));
    // The items in the order shown, sections flattened; "Vyhledat aktualizace…" comes directly
    // after "O aplikaci VELTAN Hub".
    std::vector<std::pair<std::string, std::string>> items;
    // The lambda is handed itself as self because a lambda cannot name itself; sections are
    // followed depth-first so items come out in display order, and each returned section link is
    // unreferenced after use.
    auto collect = [&items](GMenuModel* model, auto& self) -> void {
        for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
            if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
                self(section, self);
                g_object_unref(section);
                continue;
            }
            base::GUnique<gchar> label, action;
            g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            items.emplace_back(label.get(), action.get());
        }
    };
    collect(menu, collect);
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "Najít na stránce…", "win.find" },
        { "Tisk…", "win.print" },
        { "Kopírovat odkaz", "win.copy-link" },
        { "Otevřít v prohlížeči", "win.open-in-browser" },
        { "Předvolby", "app.preferences" },
        { "Spouštět po přihlášení", "app.start-at-login" },
        { "Klávesové zkratky", "win.show-help-overlay" },
        { "Vymazat data webu…", "app.clear-site-data" },
        { "O aplikaci VELTAN Hub", "app.about" },
        { "Vyhledat aktualizace…", "app.check-updates" },
        { "Ukončit", "app.quit" },
    };
    // The comparison covers order as well as content, so moving an item fails the test.
    EXPECT_EQ(items, expected);
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(Foundation, SignalConnectionDisconnectsInEitherDestructionOrder)
{
    int calls = 0;
    auto onClicked = G_CALLBACK(+[](GtkButton*, gpointer count) { ++*static_cast<int*>(count); });

    // Sinking turns the new widget's floating reference into a normal one that the unref below can
    // balance.
    auto button = GRef<GtkWidget>::retain(g_object_ref_sink(gtk_button_new()));
    g_object_unref(button.get()); // balance the sink: `button` holds the only reference
    {
        base::SignalConnection connection(button.get(), "clicked", onClicked, &calls);
        g_signal_emit_by_name(button.get(), "clicked");
        base::SignalConnection moved = std::move(connection);
        g_signal_emit_by_name(button.get(), "clicked");
    }
    g_signal_emit_by_name(button.get(), "clicked");
    // Both emissions inside the block reach the handler, including the one after the move, and the
    // one after the block does not, so destroying the moved-to connection disconnected the
    // handler.
    EXPECT_EQ(calls, 2);

    // The object dies first: the connection must not touch it afterwards (ASan watches).
    base::SignalConnection outlives(button.get(), "clicked", onClicked, &calls);
    EXPECT_TRUE(outlives.connected());
    // Dropping the only reference finalizes the button, and connected() must then report false
    // without using the dead object.
    button.reset();
    EXPECT_FALSE(outlives.connected());
}
