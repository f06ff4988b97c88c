/*
 * Finds the window a page's dialog should be modal over: the widget's own window, else the
 * application's active window, else none.
 */
#include "web/DialogParent.hpp"

namespace web {

GtkWindow* dialogParentOf(GtkWidget* widget)
{
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    if (root && GTK_IS_WINDOW(root))
        return GTK_WINDOW(root);
    GApplication* application = g_application_get_default();
    return application && GTK_IS_APPLICATION(application)
        ? gtk_application_get_active_window(GTK_APPLICATION(application))
        : nullptr;
}

} // namespace web
