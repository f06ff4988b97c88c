// Which window a dialog a page asked for belongs to.
#pragma once

#include <gtk/gtk.h>

namespace web {

// The window holding `widget`; for a view not shown at the moment (a section in the
// background), the application's active window. None when there is neither.
GtkWindow* dialogParentOf(GtkWidget* widget);

} // namespace web
