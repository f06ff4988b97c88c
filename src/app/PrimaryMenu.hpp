// The ☰ menu every window's header bar carries: page and desktop commands, About, updates.
#pragma once

#include <gtk/gtk.h>

namespace app {

// A menu button bound to the window's page actions (win.*) and the application's (app.*).
GtkWidget* createPrimaryMenuButton();

} // namespace app
