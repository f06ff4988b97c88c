/*
 * Builds the header bar's primary menu button from a GMenu with three unlabelled sections: page
 * commands, desktop commands and application commands. The items only name window (win.*) and
 * application (app.*) actions, which must be installed on the window or the application to be
 * activated.
 */
#include "app/PrimaryMenu.hpp"

#include "base/GRef.hpp"
#include "ui/AccessibleNames.hpp"

namespace app {

GtkWidget* createPrimaryMenuButton()
{
    auto menu = base::GRef<GMenu>::adopt(g_menu_new());
    // The page commands: the same actions the keys and the shortcuts window name.
    auto page = base::GRef<GMenu>::adopt(g_menu_new());
    g_menu_append(page.get(), "Najít na stránce…", "win.find");
    g_menu_append(page.get(), "Tisk…", "win.print");
    g_menu_append(page.get(), "Kopírovat odkaz", "win.copy-link");
    g_menu_append(page.get(), "Otevřít v prohlížeči", "win.open-in-browser");
    // The section is linked into the menu, which keeps its own reference, so the local GRef can
    // let go of it.
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(page.get()));
    auto desktop = base::GRef<GMenu>::adopt(g_menu_new());
    g_menu_append(desktop.get(), "Předvolby", "app.preferences");
    g_menu_append(desktop.get(), "Spouštět po přihlášení", "app.start-at-login");
    g_menu_append(desktop.get(), "Klávesové zkratky", "win.show-help-overlay");
    g_menu_append(desktop.get(), "Vymazat data webu…", "app.clear-site-data");
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(desktop.get()));
    auto application = base::GRef<GMenu>::adopt(g_menu_new());
    g_menu_append(application.get(), "O aplikaci VELTAN Hub", "app.about");
    g_menu_append(application.get(), "Vyhledat aktualizace…", "app.check-updates");
    // The one way out by pointer once closing the window leaves the client running.
    g_menu_append(application.get(), "Ukončit", "app.quit");
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(application.get()));

    GtkWidget* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(menu.get()));
    // As the primary menu, F10 opens it.
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(button), TRUE);
    gtk_widget_set_tooltip_text(button, "Hlavní nabídka");
    ui::setAccessibleName(button, "Hlavní nabídka");
    return button;
}

} // namespace app
