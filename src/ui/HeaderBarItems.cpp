/*
 * Builds the header bar's search field and its compact button, the bell with its unread badge, the
 * new-item menu and the profile button, and keeps them in step with the section, profile and
 * visible sections set from outside. The top widgets are held through `own`, so they outlive being
 * packed; `packInto` places them in an `AdwHeaderBar` watched by a weak pointer and the destructor
 * takes them out again. The bell, the help entry and the new-item rows go through `send`, routed
 * to the current section, whereas the search picks its own section through `SearchAction`.
 * `setProfile` and `setVisibleSections` both rebuild the new-item menu.
 */
#include "ui/HeaderBarItems.hpp"

#include "base/SignalConnection.hpp"
#include "ui/AccessibleNames.hpp"
#include "ui/MenuRows.hpp"
#include "ui/NotificationsLook.hpp"
#include "ui/SymbolIcons.hpp"
#include "ui/ToolbarCommand.hpp"

namespace ui {
namespace {

    // The search field is about 360 pixels wide where the header bar has room, and gives way
    // down to a third of that in a narrow window.
    constexpr int kSearchChars = 40;
    constexpr int kSearchMinimumChars = 8;

    // The floating reference every new widget starts with is sunk and handed to the returned
    // `GRef`, so the widget stays alive when it is taken out of the header bar.
    base::GRef<GtkWidget> own(GtkWidget* widget)
    {
        return base::GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(widget)));
    }

} // namespace

HeaderBarItems::HeaderBarItems(SectionPages& pages, std::string version, Actions actions)
    : m_pages(pages)
{
    buildSearch();
    buildNotifications();

    m_newMenu = own(gtk_menu_button_new());
    gtk_widget_set_name(m_newMenu.get(), "new-item");
    GtkWidget* face = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(face), gtk_image_new_from_icon_name(iconNameForSymbol(NewAction::kMenuSymbol).c_str()));
    m_newLabel = gtk_label_new(NewAction::kMenuLabel.data());
    gtk_box_append(GTK_BOX(face), m_newLabel);
    gtk_menu_button_set_child(GTK_MENU_BUTTON(m_newMenu.get()), face);
    gtk_menu_button_set_has_frame(GTK_MENU_BUTTON(m_newMenu.get()), FALSE);
    gtk_widget_set_tooltip_text(m_newMenu.get(), NewAction::kMenuTooltip.data());
    setAccessibleName(m_newMenu.get(), NewAction::kMenuLabel, NewAction::kMenuTooltip);

    // Help goes through `send` to the current section; settings and sign-out are the caller's own
    // callbacks, moved in.
    ProfileButton::Actions profileActions {
        std::move(actions.openSettings),
        [this] { send(ToolbarCommand::help()); },
        std::move(actions.signOut),
    };
    m_profile = std::make_unique<ProfileButton>(std::move(version), std::move(profileActions));
    // This needs `m_newMenu` from above; the role and visible keys are still empty at this point.
    rebuildNewMenu();
}

HeaderBarItems::~HeaderBarItems()
{
    // The waiting idle search is dropped first so `runSearch` cannot run on a destroyed object.
    m_pendingSearch.remove();
    // `m_headerBar` is null when never packed or when the header bar is already gone; the title is
    // cleared only while it is still one of ours, and each end item is removed only while it still
    // has a parent.
    if (m_headerBar) {
        g_object_remove_weak_pointer(G_OBJECT(m_headerBar), reinterpret_cast<gpointer*>(&m_headerBar));
        GtkWidget* title = adw_header_bar_get_title_widget(m_headerBar);
        if (title == m_search.get() || title == m_searchButton.get())
            adw_header_bar_set_title_widget(m_headerBar, nullptr);
        for (GtkWidget* item : { m_newMenu.get(), m_notifications.get(), m_profile->widget() }) {
            if (gtk_widget_get_parent(item))
                adw_header_bar_remove(m_headerBar, item);
        }
    }
}

void HeaderBarItems::packInto(AdwHeaderBar* headerBar)
{
    m_headerBar = headerBar;
    g_object_add_weak_pointer(G_OBJECT(m_headerBar), reinterpret_cast<gpointer*>(&m_headerBar));
    // The title follows the compact state at packing time, so a `setCompact` call made before
    // packing takes effect here.
    adw_header_bar_set_title_widget(headerBar, m_compact ? m_searchButton.get() : m_search.get());
    // Packed from the end inwards: on screen the order is new, notifications, profile.
    adw_header_bar_pack_end(headerBar, m_profile->widget());
    adw_header_bar_pack_end(headerBar, m_notifications.get());
    adw_header_bar_pack_end(headerBar, m_newMenu.get());
}

void HeaderBarItems::setCompact(bool compact)
{
    // A repeated value changes nothing; before packing only the label's visibility and the flag
    // change, and `packInto` picks the title later.
    if (compact == m_compact)
        return;
    m_compact = compact;
    gtk_widget_set_visible(m_newLabel, !compact);
    if (m_headerBar)
        adw_header_bar_set_title_widget(m_headerBar, compact ? m_searchButton.get() : m_search.get());
}

void HeaderBarItems::setSection(std::optional<sections::AppSection> section) { m_section = std::move(section); }

void HeaderBarItems::setUnread(long long unread)
{
    // `NotificationsLook` derives the icon, tooltip, accessible label, badge text and badge
    // visibility from the count.
    const auto look = NotificationsLook::forUnread(unread);
    gtk_button_set_icon_name(GTK_BUTTON(m_bell), iconNameForSymbol(look.symbol).c_str());
    gtk_widget_set_tooltip_text(m_bell, look.tooltip.c_str());
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(m_bell), GTK_ACCESSIBLE_PROPERTY_LABEL, look.accessibleLabel.c_str(), -1);
    gtk_label_set_text(GTK_LABEL(m_badge), look.badgeText.c_str());
    gtk_widget_set_visible(m_badge, look.badge);
}

void HeaderBarItems::setProfile(std::optional<ProfileSummary> profile)
{
    // The role is kept for `rebuildNewMenu`; no profile means an empty role.
    m_role = profile ? profile->role : std::string();
    m_profile->setProfile(std::move(profile));
    rebuildNewMenu();
}

void HeaderBarItems::setVisibleSections(const std::vector<sections::AppSection>& visible)
{
    // The keys are rebuilt from nothing, and a section listed twice counts once.
    m_visibleKeys.clear();
    for (const auto& section : visible)
        m_visibleKeys.insert(section.key);
    rebuildNewMenu();
}

void HeaderBarItems::send(web::CommandMap command)
{
    // The routing rule decides with `m_section`, which may be none, and `deliver` hands the result
    // to the pages.
    ToolbarCommand::deliver(ToolbarCommand::route(m_section, std::move(command)), m_pages);
}

void HeaderBarItems::buildSearch()
{
    m_search = own(gtk_search_entry_new());
    gtk_widget_set_name(m_search.get(), "search");
    // GTK 4.8 has no setter for a search entry's placeholder; the property is there.
    g_object_set(m_search.get(), "placeholder-text", ToolbarCommand::kSearchPlaceholder.data(), nullptr);
    // The field may shrink to 8 characters and grows no wider than 40.
    gtk_editable_set_width_chars(GTK_EDITABLE(m_search.get()), kSearchMinimumChars);
    gtk_editable_set_max_width_chars(GTK_EDITABLE(m_search.get()), kSearchChars);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(m_search.get()), GTK_ACCESSIBLE_PROPERTY_LABEL, ToolbarCommand::kSearchPlaceholder.data(), -1);

    m_signals.push_back(base::connectSignal(m_search.get(), "activate", [this] { runSearch(); }));
    // Focus entering the field delivers the search at once and hands the keyboard to the
    // page. It runs from the main loop, outside GTK's own focus change.
    GtkEventController* focus = gtk_event_controller_focus_new();
    m_signals.push_back(base::connectSignal(focus, "enter", [this] {
        // While a search is already waiting in `m_pendingSearch`, another focus entry adds none.
        if (m_pendingSearch)
            return;
        base::runWhenIdle(m_pendingSearch, [this] { runSearch(); });
    }));
    gtk_widget_add_controller(m_search.get(), focus);

    // A narrow window has no room for the field: a button does what clicking into it does.
    m_searchButton = own(gtk_button_new_from_icon_name("system-search-symbolic"));
    gtk_widget_set_name(m_searchButton.get(), "search-button");
    gtk_widget_set_tooltip_text(m_searchButton.get(), ToolbarCommand::kSearchPlaceholder.data());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_searchButton.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
        ToolbarCommand::kSearchPlaceholder.data(), -1);
    // Clicking runs the same search as the field, with whatever text the field holds.
    m_signals.push_back(base::connectSignal(m_searchButton.get(), "clicked", [this] { runSearch(); }));
}

void HeaderBarItems::runSearch()
{
    const std::string text = gtk_editable_get_text(GTK_EDITABLE(m_search.get()));
    // `SearchAction` chooses the target section and its command from the current section and the
    // text.
    auto decision = SearchAction::decide(m_section, text);
    if (!decision)
        return; // no section: the text stays
    // The field is emptied and, when the keyboard is in it, the focus is dropped; the section is
    // focused before the command is sent to it.
    gtk_editable_set_text(GTK_EDITABLE(m_search.get()), "");
    if (GtkRoot* root = gtk_widget_get_root(m_search.get())) {
        // The focus usually sits on the entry's inner text widget, a descendant, so an equality
        // test would miss it.
        if (GtkWidget* focused = gtk_root_get_focus(root); focused && gtk_widget_is_ancestor(focused, m_search.get()))
            gtk_root_set_focus(root, nullptr);
    }
    m_pages.focusSection(decision->section);
    m_pages.sendCommand(std::move(decision->command), decision->section);
}

void HeaderBarItems::buildNotifications()
{
    m_bell = gtk_button_new();
    gtk_widget_set_name(m_bell, "notifications");
    m_signals.push_back(base::connectSignal(m_bell, "clicked", [this] { send(ToolbarCommand::notifications()); }));

    // The red badge with the count sits over the bell's top end corner and lets clicks
    // through to the button.
    m_badge = gtk_label_new(nullptr);
    gtk_widget_set_name(m_badge, "badge");
    gtk_widget_add_css_class(m_badge, "badge");
    gtk_widget_set_halign(m_badge, GTK_ALIGN_END);
    gtk_widget_set_valign(m_badge, GTK_ALIGN_START);
    // With no target, clicks on the badge reach the bell beneath it.
    gtk_widget_set_can_target(m_badge, FALSE);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), m_bell);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_badge);
    m_notifications = own(overlay);
    // This gives the bell its first icon and tooltip and hides or fills the badge; it needs
    // `m_bell` and `m_badge` to be set.
    setUnread(0);
}

void HeaderBarItems::rebuildNewMenu()
{
    m_newActions = NewAction::actions(m_role, m_visibleKeys);
    // With no actions for this role and these sections, the menu button is hidden.
    gtk_widget_set_visible(m_newMenu.get(), !m_newActions.empty());

    // The previous rows' handlers are dropped before the new rows collect theirs.
    m_newMenuSignals.clear();
    auto menu = base::GRef<GMenu>::adopt(g_menu_new());
    std::vector<std::pair<std::string, GtkWidget*>> rows;
    for (const auto& action : m_newActions) {
        // The id ties the custom menu item to the row widget added below; a kind `x` gives
        // "new-x".
        const std::string id = "new-" + action.kind;
        appendCustomItem(menu.get(), id);
        rows.emplace_back(id,
            createMenuRowButton(action.label, action.symbol, false, m_newMenuSignals,
                [this, kind = action.kind] { send(ToolbarCommand::newItem(kind)); }));
    }
    // The model is set first because the popover menu comes from it, and
    // `gtk_popover_menu_add_child` puts each row into the custom item with the same id.
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(m_newMenu.get()), G_MENU_MODEL(menu.get()));
    GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(m_newMenu.get()));
    for (const auto& [id, widget] : rows)
        gtk_popover_menu_add_child(GTK_POPOVER_MENU(popover), widget, id.c_str());
}

} // namespace ui
