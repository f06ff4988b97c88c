// The window's commands as actions (win.*), with the keyboard shortcuts of the application
// and the shortcuts window (Ctrl+?), so the menus, the keys and the overview agree.
#pragma once

#include <adwaita.h>

namespace desktop {
class ZoomMemory;
} // namespace desktop

namespace app {

class RootView;

// The win.* actions and the shortcuts window of one window; they act on the window's root
// view at the moment they run. The actions leave the window with this object, which the
// window's owner keeps for as long as the window and its root view; `zoom` outlives it.
class WindowActions {
public:
    WindowActions(AdwApplicationWindow* window, RootView& root, desktop::ZoomMemory& zoom);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    GtkWindow* window() const { return m_window; }
    RootView& root() const { return m_root; }
    desktop::ZoomMemory& zoom() const { return m_zoom; }

private:
    GtkWindow* m_window;
    RootView& m_root;
    desktop::ZoomMemory& m_zoom;
};

// Gives the win.*, window.* and app.* actions their keys, once per application.
void installShortcutKeys(GtkApplication* application);

} // namespace app
