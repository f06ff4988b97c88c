// Finding widgets inside a widget tree, depth first, the root included.
#pragma once

#include <gtk/gtk.h>

namespace testsupport {

inline GtkWidget* findByType(GtkWidget* root, GType type)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findByType(child, type))
            return found;
    }
    return nullptr;
}

// The first widget whose name (gtk_widget_set_name) is `name`.
inline GtkWidget* findByName(GtkWidget* root, const char* name)
{
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0)
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findByName(child, name))
            return found;
    }
    return nullptr;
}

} // namespace testsupport
