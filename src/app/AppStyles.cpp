/*
 * Adds the bundle's style sheet, loaded from its registered GResource, to the whole display at
 * application priority, and puts the bundle's icon resource folder on the display's icon theme.
 */
#include "app/AppStyles.hpp"

#include "base/GRef.hpp"

#include <gtk/gtk.h>

namespace app {

void installAppStyles(GdkDisplay* display)
{
    auto provider = base::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_resource(provider.get(), "/cz/veltan/Hub/style.css");
    gtk_style_context_add_provider_for_display(
        display, GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), "/cz/veltan/Hub/icons");
}

} // namespace app
