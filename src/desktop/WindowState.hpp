// Remembers a window's size and maximised state in the preferences and gives them to the
// next window, so the client opens as the user left it.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace desktop {

// Sizes `window` from the preferences ("window-width", "window-height", "window-maximized")
// and from then on writes them back while it lives. Call before the window is presented.
void rememberWindowState(GtkWindow* window, GSettings* settings);

} // namespace desktop
