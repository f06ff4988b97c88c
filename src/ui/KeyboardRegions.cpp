/*
 * Implements the keyboard regions. The constructor puts a capture-phase key controller on the
 * sidebar's list so that Tab and Shift+Tab leave the sidebar in one step. It also follows the
 * layout's map and unmap signals to keep a second capture-phase controller, for F6, on the window
 * that holds the layout. current() works out the region from where the focus is, focus() moves the
 * keyboard into a region, and cycle() combines the two. The header bar, header entry and window
 * pointers are weak pointers, so they turn null when those widgets are finalized, and each use
 * checks for that.
 */
#include "ui/KeyboardRegions.hpp"

namespace ui {
namespace {

    // Keypad Tab and ISO_Left_Tab, the keyval that Shift+Tab commonly produces, count as Tab too.
    bool isTab(guint keyval)
    {
        return keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || keyval == GDK_KEY_ISO_Left_Tab;
    }

    // False when either widget is null, for example when nothing in the window has the focus;
    // otherwise true for the region itself or any widget inside it.
    bool holds(GtkWidget* region, GtkWidget* focus)
    {
        return region && focus && (focus == region || gtk_widget_is_ancestor(focus, region));
    }

} // namespace

KeyboardRegions::KeyboardRegions(SidebarLayout& sidebar, GtkWidget* headerBar, GtkWidget* headerEntry)
    : m_sidebar(sidebar)
    , m_header(headerBar)
    , m_headerEntry(headerEntry)
{
    // GObject clears the member to null when the widget is finalized, so later checks see null
    // instead of a freed widget.
    if (m_header)
        g_object_add_weak_pointer(G_OBJECT(m_header), reinterpret_cast<gpointer*>(&m_header));
    if (m_headerEntry)
        g_object_add_weak_pointer(G_OBJECT(m_headerEntry), reinterpret_cast<gpointer*>(&m_headerEntry));

    // Before the list box's own handling, which would walk Tab from row to row (and with the
    // selection, from page to page).
    GtkEventController* listKeys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(listKeys, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(GTK_WIDGET(m_sidebar.list()), listKeys);
    // Returning TRUE stops the key here; FALSE lets the list box go on to handle it.
    m_signals.push_back(base::connectSignal<gboolean(guint, guint, GdkModifierType)>(listKeys, "key-pressed",
        [this](guint keyval, guint, GdkModifierType state) { return onListKey(keyval, state); }));

    // F6 must work wherever the keyboard is, the page included, so the window hears it first.
    GtkWidget* layout = m_sidebar.widget();
    m_signals.push_back(base::connectSignal(layout, "map", [this] { attachToWindow(); }));
    m_signals.push_back(base::connectSignal(layout, "unmap", [this] { detachFromWindow(); }));
    // A layout that is already mapped gets no "map" signal, so the window controller is attached
    // at once.
    if (gtk_widget_get_mapped(layout))
        attachToWindow();
}

KeyboardRegions::~KeyboardRegions()
{
    // The window controller goes before the weak pointers are removed; the connections in
    // m_signals are released afterwards by member destruction.
    detachFromWindow();
    if (m_header)
        g_object_remove_weak_pointer(G_OBJECT(m_header), reinterpret_cast<gpointer*>(&m_header));
    if (m_headerEntry)
        g_object_remove_weak_pointer(G_OBJECT(m_headerEntry), reinterpret_cast<gpointer*>(&m_headerEntry));
}

void KeyboardRegions::attachToWindow()
{
    // Detaching first keeps at most one window controller, even after a repeated map or a move to
    // another window.
    detachFromWindow();
    GtkRoot* root = gtk_widget_get_root(m_sidebar.widget());
    // With no root, or a root that is not a window, there is no F6 handler until the next map.
    if (!GTK_IS_WINDOW(root))
        return;
    m_window = GTK_WIDGET(root);
    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    m_windowKeys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(m_windowKeys, GTK_PHASE_CAPTURE);
    m_windowKeySignal = base::connectSignal<gboolean(guint, guint, GdkModifierType)>(m_windowKeys, "key-pressed",
        [this](guint keyval, guint, GdkModifierType state) { return onWindowKey(keyval, state); });
    gtk_widget_add_controller(m_window, m_windowKeys);
}

void KeyboardRegions::detachFromWindow()
{
    // The weak pointer also makes this null once the window is finalized, and then there is
    // nothing to remove.
    if (!m_window)
        return;
    // The window owns the controller; taking it out drops it.
    m_windowKeySignal.disconnect();
    gtk_widget_remove_controller(m_window, m_windowKeys);
    g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    // Both are reset so that the next attachToWindow starts from an empty state.
    m_window = nullptr;
    m_windowKeys = nullptr;
}

KeyboardRegions::Region KeyboardRegions::current() const
{
    // The sidebar is tested first, by the layout's own check. The header counts only when the
    // window's focus is the header bar or inside it, and any other focus, or none, counts as the
    // page.
    if (m_sidebar.sidebarHasFocus())
        return Region::sidebar;
    GtkRoot* root = gtk_widget_get_root(m_sidebar.widget());
    if (root && holds(m_header, gtk_root_get_focus(root)))
        return Region::header;
    return Region::page;
}

void KeyboardRegions::focus(Region region)
{
    switch (region) {
    case Region::sidebar:
        m_sidebar.focusSidebar();
        break;
    case Region::header:
        // gtk_widget_grab_focus returns FALSE when the entry cannot take the focus, for example
        // when it is hidden or insensitive; the header bar's first focusable item is used then.
        if (m_headerEntry && gtk_widget_grab_focus(m_headerEntry))
            break;
        if (m_header)
            gtk_widget_child_focus(m_header, GTK_DIR_TAB_FORWARD);
        break;
    case Region::page:
        m_sidebar.focusPage();
        break;
    }
}

void KeyboardRegions::cycle(bool backwards)
{
    // The order must match the declaration order of Region, because the index below comes from
    // casting current().
    static constexpr Region order[] = { Region::sidebar, Region::header, Region::page };
    const int here = static_cast<int>(current());
    // Adding 2 modulo 3 steps back by one. From header (1), forwards gives (1+1)%3 = 2, the page;
    // backwards gives (1+2)%3 = 0, the sidebar.
    focus(order[(here + (backwards ? 2 : 1)) % 3]);
}

gboolean KeyboardRegions::onListKey(guint keyval, GdkModifierType state)
{
    // Tab with Ctrl or Alt passes through untouched.
    if (!isTab(keyval) || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)))
        return FALSE;
    // The sidebar is one stop: forwards to the page beside it, backwards to the header bar's
    // last item above it.
    if (keyval == GDK_KEY_ISO_Left_Tab || (state & GDK_SHIFT_MASK)) {
        // When there is no header bar, or it has nothing to take the focus backwards,
        // focus(Region::header) still tries the entry and then the first item.
        if (!m_header || !gtk_widget_child_focus(m_header, GTK_DIR_TAB_BACKWARD))
            focus(Region::header);
    } else {
        focus(Region::page);
    }
    return TRUE;
}

gboolean KeyboardRegions::onWindowKey(guint keyval, GdkModifierType state)
{
    // Only F6 is handled, with or without Shift; Shift reverses the direction.
    if (keyval != GDK_KEY_F6 || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)))
        return FALSE;
    cycle((state & GDK_SHIFT_MASK) != 0);
    return TRUE;
}

} // namespace ui
