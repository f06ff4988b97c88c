#include "ui/SidebarLayout.hpp"

#include "base/AppName.hpp"
#include "base/SignalConnection.hpp"
#include "ui/AccessibleNames.hpp"
#include "ui/Avatar.hpp"
#include "ui/AvatarView.hpp"
#include "ui/SymbolIcons.hpp"

#include <adwaita.h>

namespace ui {
namespace {

    constexpr const char* kWindowTitle = base::kAppName;
    constexpr const char* kToggleLabel = "Postranní panel";

    GtkWidget* rowContent(const SidebarRow& row)
    {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_margin_start(box, row.indent);
        switch (row.kind) {
        case SidebarRow::Kind::section:
            gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(iconNameForSymbol(row.symbol).c_str()));
            break;
        case SidebarRow::Kind::project:
            gtk_box_append(GTK_BOX(box), createProjectDot(row.color, kProjectDotSize));
            break;
        case SidebarRow::Kind::allProjects:
            break;
        }
        GtkWidget* label = gtk_label_new(row.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_widget_set_hexpand(label, TRUE);
        if (row.dimmed)
            gtk_widget_add_css_class(label, "dim-label");
        gtk_box_append(GTK_BOX(box), label);
        return box;
    }

} // namespace

SidebarLayout::SidebarLayout(SidebarModel& model, DetailFactory detail)
    : m_model(model)
    , m_detailFactory(std::move(detail))
{
    m_list = gtk_list_box_new();
    gtk_widget_set_name(m_list, "sidebar");
    gtk_widget_add_css_class(m_list, "navigation-sidebar");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(m_list), GTK_SELECTION_SINGLE);

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_list);
    gtk_widget_set_size_request(scroller, SidebarModel::kIdealWidth, -1);
    // Folded, the sidebar lies over the page and needs a ground of its own.
    gtk_widget_add_css_class(scroller, "background");
    m_scroller = scroller;
    // The rows that fit decide how many projects are listed, so that no section falls below
    // the sidebar's bottom edge.
    m_signals.push_back(
        base::connectSignal<GParamSpec*>(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)),
            "notify::page-size", [this](GParamSpec*) { scheduleMeasure(); }));

    m_detailBox = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(m_detailBox), GTK_STACK_TRANSITION_TYPE_NONE);
    gtk_stack_add_named(GTK_STACK(m_detailBox), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "empty");
    gtk_widget_set_name(m_detailBox, "detail");
    gtk_widget_set_hexpand(m_detailBox, TRUE);
    gtk_widget_set_vexpand(m_detailBox, TRUE);

    // The page keeps at least the narrowest width a window may have; where the sidebar and
    // that no longer fit side by side, the sidebar folds into an overlay over the page.
    gtk_widget_set_size_request(m_detailBox, kCompactWidth, -1);
    GtkWidget* flapWidget = adw_flap_new();
    adw_flap_set_flap(ADW_FLAP(flapWidget), scroller);
    adw_flap_set_content(ADW_FLAP(flapWidget), m_detailBox);
    adw_flap_set_separator(ADW_FLAP(flapWidget), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    adw_flap_set_fold_policy(ADW_FLAP(flapWidget), ADW_FLAP_FOLD_POLICY_AUTO);
    adw_flap_set_fold_threshold_policy(ADW_FLAP(flapWidget), ADW_FOLD_THRESHOLD_POLICY_MINIMUM);
    m_flap = base::GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(flapWidget)));

    m_toggle = base::GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_toggle_button_new())));
    gtk_button_set_icon_name(GTK_BUTTON(m_toggle.get()), "sidebar-show-symbolic");
    gtk_widget_set_name(m_toggle.get(), "sidebar-toggle");
    gtk_widget_set_tooltip_text(m_toggle.get(), kToggleLabel);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_toggle.get()), GTK_ACCESSIBLE_PROPERTY_LABEL, kToggleLabel, -1);
    g_object_bind_property(flapWidget, "reveal-flap", m_toggle.get(), "active",
        GBindingFlags(G_BINDING_BIDIRECTIONAL | G_BINDING_SYNC_CREATE));
    g_object_bind_property(flapWidget, "folded", m_toggle.get(), "visible", G_BINDING_SYNC_CREATE);
    // Choosing a row (a click, Return) in the folded sidebar closes it and hands the keyboard
    // to the page; the arrows only walk the rows.
    m_signals.push_back(base::connectSignal<GtkListBoxRow*>(m_list, "row-activated", [this](GtkListBoxRow*) {
        if (adw_flap_get_folded(flap()))
            focusPage();
    }));

    m_signals.push_back(
        base::connectSignal<GtkListBoxRow*>(m_list, "row-selected", [this](GtkListBoxRow* row) { rowSelected(row); }));
    // When the layout appears: the default selection, the title on the window, and the keyboard
    // in the list (so the header bar's search field does not take the window's first focus).
    m_signals.push_back(base::connectSignal(m_flap.get(), "map", [this] {
        m_model.show();
        showTitle();
        // A folded sidebar stays closed: the page has the window then.
        if (!adw_flap_get_folded(flap()))
            focusSidebar();
    }));

    m_subscriptions.push_back(m_model.rows.observeNow([this](const auto&) { showRows(); }));
    m_subscriptions.push_back(m_model.selection.observe([this](const auto&) { showSelection(); }));
    m_subscriptions.push_back(m_model.currentSection.observeNow([this](const auto&) { showDetail(); }));
    m_subscriptions.push_back(m_model.title.observe([this](const auto&) { showTitle(); }));
    m_subscriptions.push_back(m_model.confirmSignOut.observe([this](bool ask) {
        if (ask)
            askSignOut();
    }));
}

SidebarLayout::~SidebarLayout()
{
    m_measureIdle.remove();
    // A confirmation still open when the layout goes (a page signed out meanwhile) goes too.
    if (m_dialog) {
        GtkWidget* dialog = m_dialog;
        g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&m_dialog));
        gtk_window_destroy(GTK_WINDOW(dialog));
    }
}

void SidebarLayout::showRows()
{
    // Rows are made anew (the projects arrive after the sections); the keyboard, if it was in
    // the list, must not fall out of it with the old rows.
    GtkRoot* root = gtk_widget_get_root(m_list);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    const bool hadFocus = focus && (focus == m_list || gtk_widget_is_ancestor(focus, m_list));
    m_syncingSelection = true;
    while (GtkWidget* child = gtk_widget_get_first_child(m_list))
        gtk_list_box_remove(GTK_LIST_BOX(m_list), child);
    m_rowTags.clear();
    for (const auto& row : m_model.rows.get()) {
        GtkWidget* item = gtk_list_box_row_new();
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(item), rowContent(row));
        gtk_widget_set_name(item, row.tag.c_str());
        gtk_widget_set_tooltip_text(item, row.kind == SidebarRow::Kind::project ? row.text.c_str() : nullptr);
        // GTK 4.8 names no list row after its content: a screen reader would read the rows blank.
        setAccessibleName(item, row.text, accessibleDescription(row));
        gtk_list_box_append(GTK_LIST_BOX(m_list), item);
        m_rowTags.push_back(row.tag);
    }
    m_syncingSelection = false;
    showSelection();
    scheduleMeasure();
    if (hadFocus) {
        GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(m_list));
        if (!row)
            row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(m_list), 0);
        if (row)
            gtk_widget_grab_focus(GTK_WIDGET(row));
    }
}

void SidebarLayout::scheduleMeasure()
{
    // Measured after the layout has settled: rows must not be remade while they are placed.
    if (m_measureIdle)
        return;
    base::runWhenIdle(m_measureIdle, [this] { measureCapacity(); });
}

void SidebarLayout::measureCapacity()
{
    GtkWidget* first = gtk_widget_get_first_child(m_list);
    GtkWidget* second = first ? gtk_widget_get_next_sibling(first) : nullptr;
    graphene_rect_t firstBounds;
    graphene_rect_t secondBounds;
    if (!second || !gtk_widget_compute_bounds(first, m_list, &firstBounds)
        || !gtk_widget_compute_bounds(second, m_list, &secondBounds))
        return;
    const double pitch = secondBounds.origin.y - firstBounds.origin.y;
    int natural = 0;
    gtk_widget_measure(
        m_list, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(m_list), nullptr, &natural, nullptr, nullptr);
    const double page
        = gtk_adjustment_get_page_size(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(m_scroller)));
    if (pitch <= 0 || natural <= 0 || page <= 0)
        return;
    // What the list draws besides a pitch per row (its padding, taller rows) is taken as it is.
    const double around = natural - pitch * static_cast<double>(m_rowTags.size());
    const double room = page - around;
    const std::size_t capacity = room > 0 ? static_cast<std::size_t>(room / pitch) : 0;
    // Fewer rows shrink what lies around them too; that must not bring the rows back at the
    // same height, or the list would flicker between two lengths.
    if (m_lastCapacity && capacity > *m_lastCapacity && page <= m_lastPage)
        return;
    m_lastCapacity = capacity;
    m_lastPage = page;
    m_model.setRowCapacity(capacity);
}

void SidebarLayout::showSelection()
{
    m_syncingSelection = true;
    GtkListBoxRow* match = nullptr;
    const auto& selection = m_model.selection.get();
    for (std::size_t i = 0; selection && i < m_rowTags.size(); ++i) {
        if (m_rowTags[i] == *selection) {
            match = gtk_list_box_get_row_at_index(GTK_LIST_BOX(m_list), static_cast<int>(i));
            break;
        }
    }
    if (match)
        gtk_list_box_select_row(GTK_LIST_BOX(m_list), match);
    else
        gtk_list_box_unselect_all(GTK_LIST_BOX(m_list));
    m_syncingSelection = false;
}

void SidebarLayout::rowSelected(GtkListBoxRow* row)
{
    if (m_syncingSelection || !row)
        return;
    const int index = gtk_list_box_row_get_index(row);
    if (index < 0 || static_cast<std::size_t>(index) >= m_rowTags.size())
        return;
    m_model.select(m_rowTags[static_cast<std::size_t>(index)]);
}

void SidebarLayout::showDetail()
{
    const auto& section = m_model.currentSection.get();
    const std::optional<std::string> key = section ? std::optional(section->key) : std::nullopt;
    // Another section replaces the hosted content; the same section keeps it.
    if (key == m_detailKey && (m_detailChild || !key))
        return;
    m_detailKey = key;
    m_detailChild = nullptr;
    if (!section || !m_detailFactory) {
        gtk_stack_set_visible_child_name(GTK_STACK(m_detailBox), "empty");
        return;
    }
    // Hosts stay in the stack once made: taking a web view out of the window while it is still
    // starting up crashes the engine, and switching back needs no new host.
    GtkWidget* host = gtk_stack_get_child_by_name(GTK_STACK(m_detailBox), section->key.c_str());
    if (!host) {
        host = m_detailFactory(*section);
        if (!host) {
            gtk_stack_set_visible_child_name(GTK_STACK(m_detailBox), "empty");
            return;
        }
        gtk_widget_set_vexpand(host, TRUE);
        gtk_widget_set_hexpand(host, TRUE);
        gtk_stack_add_named(GTK_STACK(m_detailBox), host, section->key.c_str());
    }
    gtk_stack_set_visible_child(GTK_STACK(m_detailBox), host);
    m_detailChild = host;
}

void SidebarLayout::showTitle()
{
    GtkRoot* root = gtk_widget_get_root(m_flap.get());
    if (!GTK_IS_WINDOW(root))
        return;
    // Without a shown section the window keeps the application's name.
    const auto& title = m_model.title.get();
    gtk_window_set_title(GTK_WINDOW(root), title ? title->c_str() : kWindowTitle);
}

void SidebarLayout::focusSidebar()
{
    if (adw_flap_get_folded(flap()))
        adw_flap_set_reveal_flap(flap(), TRUE);
    // The selected row takes the keyboard, so Up and Down move from it at once.
    if (GtkListBoxRow* selected = gtk_list_box_get_selected_row(GTK_LIST_BOX(m_list)))
        gtk_widget_grab_focus(GTK_WIDGET(selected));
    else if (!gtk_widget_child_focus(m_list, GTK_DIR_TAB_FORWARD))
        gtk_widget_grab_focus(m_list);
}

void SidebarLayout::focusPage()
{
    if (adw_flap_get_folded(flap()))
        adw_flap_set_reveal_flap(flap(), FALSE);
    GtkWidget* page = m_detailChild ? m_detailChild : m_detailBox;
    // Entering forwards, the page starts at its first element, as a browser's tab does.
    if (!gtk_widget_child_focus(page, GTK_DIR_TAB_FORWARD))
        gtk_widget_grab_focus(page);
}

bool SidebarLayout::sidebarHasFocus() const
{
    GtkRoot* root = gtk_widget_get_root(m_list);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == m_list || gtk_widget_is_ancestor(focus, m_list));
}

void SidebarLayout::askSignOut()
{
    GtkRoot* root = gtk_widget_get_root(m_flap.get());
    GtkWidget* dialog = adw_message_dialog_new(
        GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, SidebarModel::kSignOutQuestion.data(), nullptr);
    gtk_widget_set_name(dialog, "sign-out");
    adw_message_dialog_add_responses(
        ADW_MESSAGE_DIALOG(dialog), "cancel", "Zrušit", "signout", SidebarModel::kSignOutButton.data(), nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "signout", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    // The answer buttons would be read with their text twice (once from their label, once
    // from the label they are said to be labelled by): each is named by its text once.
    forEachDescendant(dialog, [](GtkWidget* widget) {
        if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
            setAccessibleName(widget, gtk_button_get_label(GTK_BUTTON(widget)));
    });
    m_signals.push_back(base::connectSignal<const char*>(dialog, "response",
        [this](const char* response) { m_model.answerSignOut(g_strcmp0(response, "signout") == 0); }));
    if (m_dialog)
        g_object_remove_weak_pointer(G_OBJECT(m_dialog), reinterpret_cast<gpointer*>(&m_dialog));
    m_dialog = dialog;
    g_object_add_weak_pointer(G_OBJECT(m_dialog), reinterpret_cast<gpointer*>(&m_dialog));
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace ui
