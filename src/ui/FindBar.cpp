/*
 * Builds a GTK search bar with an entry, previous and next buttons and a status label, and drives
 * the WebKit find controller of whichever view `m_currentView` returns at the moment of each
 * action. Each text change runs `search`, which attaches to that view's controller through
 * `watch`, highlights the text and asks separately for a count. The controller's count and failure
 * signals reach `showCount`, which formats the label through `FindStatus`. `next` and `previous`
 * fall back to a fresh search when the watched controller is not the current view's. The
 * controller is held by a weak pointer, so it turns null when its view goes.
 */
#include "ui/FindBar.hpp"

#include "ui/AccessibleNames.hpp"
#include "ui/FindStatus.hpp"

namespace ui {
namespace {
    // Matches of any case, and the search goes on from the top after the last one.
    constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    // The count is only shown, so there is no reason to stop counting early.
    constexpr guint kMaxMatches = G_MAXUINT;

    // The tooltip text is also the button's accessible label, since the button shows only a
    // symbol; `data()` is passed as a C string, which holds for the literal constants used here.
    GtkWidget* iconButton(const char* icon, std::string_view tooltip)
    {
        GtkWidget* button = gtk_button_new_from_icon_name(icon);
        gtk_widget_set_tooltip_text(button, tooltip.data());
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip.data(), -1);
        return button;
    }
} // namespace

FindBar::FindBar(std::function<WebKitWebView*()> currentView)
    : m_currentView(std::move(currentView))
{
    m_entry = gtk_search_entry_new();
    gtk_widget_set_name(m_entry, "find");
    g_object_set(m_entry, "placeholder-text", FindStatus::kPlaceholder.data(), nullptr);
    // Wide where there is room, yet never what keeps a compact window from narrowing.
    gtk_editable_set_width_chars(GTK_EDITABLE(m_entry), 24);
    gtk_widget_set_hexpand(m_entry, TRUE);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(m_entry), GTK_ACCESSIBLE_PROPERTY_LABEL, FindStatus::kPlaceholder.data(), -1);

    GtkWidget* previousButton = iconButton("go-up-symbolic", FindStatus::kPrevious);
    GtkWidget* nextButton = iconButton("go-down-symbolic", FindStatus::kNext);
    m_status = gtk_label_new(nullptr);
    gtk_widget_add_css_class(m_status, "dim-label");
    gtk_widget_set_name(m_status, "find-status");
    gtk_label_set_ellipsize(GTK_LABEL(m_status), PANGO_ELLIPSIZE_END);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* linked = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(linked, "linked");
    gtk_box_append(GTK_BOX(linked), m_entry);
    gtk_box_append(GTK_BOX(linked), previousButton);
    gtk_box_append(GTK_BOX(linked), nextButton);
    gtk_box_append(GTK_BOX(box), linked);
    gtk_box_append(GTK_BOX(box), m_status);

    m_bar = gtk_search_bar_new();
    gtk_widget_set_name(m_bar, "find-bar");
    gtk_search_bar_set_child(GTK_SEARCH_BAR(m_bar), box);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(m_bar), GTK_EDITABLE(m_entry));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(m_bar), TRUE);
    // The bar's own close button shows only a symbol and GTK 4.8 gives it no name.
    forEachDescendant(m_bar, [&](GtkWidget* widget) {
        if (GTK_IS_BUTTON(widget) && widget != previousButton && widget != nextButton)
            setAccessibleName(widget, FindStatus::kClose);
    });

    // Each edit of the text runs the whole search and count again.
    m_signals.push_back(base::connectSignal(m_entry, "search-changed", [this] { search(); }));
    m_signals.push_back(base::connectSignal(m_entry, "activate", [this] { next(); }));
    m_signals.push_back(base::connectSignal(m_entry, "next-match", [this] { next(); }));
    m_signals.push_back(base::connectSignal(m_entry, "previous-match", [this] { previous(); }));
    m_signals.push_back(base::connectSignal(m_entry, "stop-search", [this] { close(); }));
    m_signals.push_back(base::connectSignal(previousButton, "clicked", [this] { previous(); }));
    m_signals.push_back(base::connectSignal(nextButton, "clicked", [this] { next(); }));
    // The bar's own close button (and Escape) end the search in the page too.
    m_signals.push_back(base::connectSignal<GParamSpec*>(m_bar, "notify::search-mode-enabled", [this](GParamSpec*) {
        if (isOpen() || !m_controller)
            return;
        webkit_find_controller_search_finish(m_controller);
        showCount(std::nullopt);
    }));
}

FindBar::~FindBar()
{
    // The handlers go first so no signal reaches a bar being torn down. The weak pointer is
    // removed only while the controller still lives, since GObject would otherwise later write
    // null into this freed object.
    m_signals.clear();
    m_controllerSignals.clear();
    if (m_controller)
        g_object_remove_weak_pointer(G_OBJECT(m_controller), reinterpret_cast<gpointer*>(&m_controller));
}

bool FindBar::isOpen() const { return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(m_bar)); }

void FindBar::open()
{
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(m_bar), TRUE);
    gtk_widget_grab_focus(m_entry);
    // Selecting the whole text lets typing replace the previous search.
    gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    // A section switched since the last search gets searched for the same text.
    search();
}

void FindBar::close()
{
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(m_bar), FALSE);
    // Focus goes back to the page only when there is a current view.
    if (WebKitWebView* view = m_currentView())
        gtk_widget_grab_focus(GTK_WIDGET(view));
}

void FindBar::search()
{
    WebKitWebView* view = m_currentView();
    // With no view nothing is searched and the label stays as it was.
    if (!view)
        return;
    // Watching comes first, so `m_controller` is the current view's controller in the lines below.
    watch(webkit_web_view_get_find_controller(view));
    const char* text = gtk_editable_get_text(GTK_EDITABLE(m_entry));
    // An empty text clears the page's highlights and the label instead of searching for nothing.
    if (!text || !*text) {
        webkit_find_controller_search_finish(m_controller);
        showCount(std::nullopt);
        return;
    }
    // Both calls use the same options and limit, so the count that arrives through
    // "counted-matches" agrees with what is highlighted.
    webkit_find_controller_search(m_controller, text, kFindOptions, kMaxMatches);
    webkit_find_controller_count_matches(m_controller, text, kFindOptions, kMaxMatches);
}

void FindBar::next()
{
    // Without a watched controller, without a view, or when the current view has another
    // controller (a section switched since), a fresh search stands in for stepping.
    if (!m_controller || m_currentView() == nullptr
        || webkit_web_view_get_find_controller(m_currentView()) != m_controller)
        return search();
    webkit_find_controller_search_next(m_controller);
}

void FindBar::previous()
{
    if (!m_controller || m_currentView() == nullptr
        || webkit_web_view_get_find_controller(m_currentView()) != m_controller)
        return search();
    webkit_find_controller_search_previous(m_controller);
}

void FindBar::watch(WebKitFindController* controller)
{
    // Searching the same page again keeps its handlers and its place among the matches.
    if (controller == m_controller)
        return;
    // The old page's handlers go, its highlights are cleared and its weak pointer is removed
    // before the new controller is taken.
    m_controllerSignals.clear();
    if (m_controller) {
        webkit_find_controller_search_finish(m_controller);
        g_object_remove_weak_pointer(G_OBJECT(m_controller), reinterpret_cast<gpointer*>(&m_controller));
    }
    // The controller goes with its view (a sign-out drops the views): it is forgotten then.
    m_controller = controller;
    // Once the controller is finalized, `m_controller` reads null, which `next`, `previous` and
    // the destructor all check.
    g_object_add_weak_pointer(G_OBJECT(m_controller), reinterpret_cast<gpointer*>(&m_controller));
    m_controllerSignals.push_back(
        base::connectSignal<guint>(controller, "counted-matches", [this](guint matches) { showCount(matches); }));
    // A failed search shows as zero matches, so the label says "Nenalezeno".
    m_controllerSignals.push_back(base::connectSignal(controller, "failed-to-find-text", [this] { showCount(0u); }));
}

void FindBar::showCount(std::optional<unsigned> matches)
{
    // The label is built from the text in the field now and the count; no count or an empty text
    // leaves it empty, and a count of 3 gives "3 shody".
    const char* text = gtk_editable_get_text(GTK_EDITABLE(m_entry));
    gtk_label_set_text(GTK_LABEL(m_status), FindStatus::text(text ? text : "", matches).c_str());
}

std::string FindBar::status() const { return gtk_label_get_text(GTK_LABEL(m_status)); }

} // namespace ui
