// The window's commands as actions (win.*), with the keyboard shortcuts of the application
// and the shortcuts window (Ctrl+?), so the menus, the keys and the overview agree.
#pragma once

#include <adwaita.h>

namespace desktop {
class ZoomMemory;
} // namespace desktop

namespace app {

// Adds the win.* actions and the shortcuts window to `window`; they act on the window's root
// view at the moment they run. `zoom` outlives the window.
void installWindowActions(AdwApplicationWindow* window, desktop::ZoomMemory& zoom);
// Gives the win.*, window.* and app.* actions their keys, once per application.
void installShortcutKeys(GtkApplication* application);

} // namespace app
