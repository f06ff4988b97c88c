// The ☰ menu every window's header bar carries: About, then the update check.
#pragma once

#include <gtk/gtk.h>

namespace app {

// A menu button bound to the application actions "app.about" and "app.check-updates".
GtkWidget* createPrimaryMenuButton();

} // namespace app
