// The signed-in window's keyboard regions: the sidebar is one Tab stop (the arrows move
// inside it), and F6 (Shift+F6 backwards) cycles sidebar, header bar and page, as GNOME
// applications do.
#pragma once

#include "base/SignalConnection.hpp"
#include "ui/SidebarLayout.hpp"

#include <gtk/gtk.h>
#include <vector>

namespace ui {

class KeyboardRegions {
public:
    // `headerEntry` is the header bar item that F6 gives the keyboard to: one that keeps it
    // (the search field hands it on to the page).
    KeyboardRegions(SidebarLayout& sidebar, GtkWidget* headerBar, GtkWidget* headerEntry);
    ~KeyboardRegions();
    KeyboardRegions(const KeyboardRegions&) = delete;
    KeyboardRegions& operator=(const KeyboardRegions&) = delete;

    enum class Region { sidebar, header, page };
    // The region holding the keyboard; the page when neither of the others does.
    Region current() const;
    void focus(Region region);
    // F6: the region after the current one (or before it, backwards).
    void cycle(bool backwards);

private:
    gboolean onListKey(guint keyval, GdkModifierType state);
    gboolean onWindowKey(guint keyval, GdkModifierType state);
    void attachToWindow();
    void detachFromWindow();

    SidebarLayout& m_sidebar;
    GtkWidget* m_header = nullptr;
    GtkWidget* m_headerEntry = nullptr;
    // The window's own key handler, there while the layout is shown in it.
    GtkWidget* m_window = nullptr;
    GtkEventController* m_windowKeys = nullptr;
    base::SignalConnection m_windowKeySignal;
    // Last, so the handlers go before anything they use.
    std::vector<base::SignalConnection> m_signals;
};

} // namespace ui
