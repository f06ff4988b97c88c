#include "ui/ProfileButton.hpp"

#include "ui/AccessibleNames.hpp"
#include "ui/Avatar.hpp"
#include "ui/AvatarView.hpp"
#include "ui/MenuRows.hpp"
#include "ui/SymbolIcons.hpp"

namespace ui {

ProfileButton::ProfileButton(std::string version, Actions actions, std::string appearanceAction)
    : m_button(base::GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_button_new()))))
    , m_version(std::move(version))
    , m_actions(std::move(actions))
    , m_appearanceAction(std::move(appearanceAction))
{
    gtk_widget_set_name(m_button.get(), "profile");
    // Flat like the header bar's other buttons; a custom child would otherwise get a frame.
    gtk_menu_button_set_has_frame(GTK_MENU_BUTTON(m_button.get()), FALSE);
    gtk_widget_set_tooltip_text(m_button.get(), ProfileMenu::kTooltip.data());
    setAccessibleName(m_button.get(), ProfileMenu::kAccessibleLabel);
    rebuild();
}

void ProfileButton::setProfile(std::optional<ProfileSummary> profile)
{
    // The access is shown again whenever the profile or the section settings change; the
    // avatar is drawn anew only when the profile did.
    if (profile == m_profile)
        return;
    m_profile = std::move(profile);
    rebuild();
}

void ProfileButton::rebuild()
{
    // The label: the avatar at twice its size in pixels, shown 24 wide, or the symbol.
    m_avatar = m_profile ? renderAvatar(*m_profile, kToolbarAvatarSize, kToolbarAvatarScale) : nullptr;
    GtkWidget* label = m_avatar
        ? gtk_image_new_from_paintable(GDK_PAINTABLE(m_avatar.get()))
        : gtk_image_new_from_icon_name(iconNameForSymbol(ProfileMenu::kNoProfileSymbol).c_str());
    gtk_image_set_pixel_size(GTK_IMAGE(label), static_cast<int>(kToolbarAvatarSize));
    gtk_menu_button_set_child(GTK_MENU_BUTTON(m_button.get()), label);

    // The menu: sections as the profile menu lists them. Choices are plain radio items bound
    // to the appearance action; everything else is a custom row, since GTK 4.8 draws neither
    // icons nor inert text in a menu model.
    const auto sections = ProfileMenu::sections(m_profile, "", m_version);
    m_rowSignals.clear();
    auto menu = base::GRef<GMenu>::adopt(g_menu_new());
    struct Row {
        std::string id;
        GtkWidget* widget;
    };
    std::vector<Row> rows;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        auto section = base::GRef<GMenu>::adopt(g_menu_new());
        for (std::size_t e = 0; e < sections[s].entries.size(); ++e) {
            const auto& entry = sections[s].entries[e];
            const std::string id = "profile-" + std::to_string(s) + "-" + std::to_string(e);
            switch (entry.kind) {
            case ProfileMenuEntry::Kind::choice: {
                GMenuItem* item = g_menu_item_new(entry.text.c_str(), nullptr);
                g_menu_item_set_action_and_target_value(
                    item, m_appearanceAction.c_str(), g_variant_new_string(entry.value.c_str()));
                g_menu_append_item(section.get(), item);
                g_object_unref(item);
                break;
            }
            case ProfileMenuEntry::Kind::text:
                appendCustomItem(section.get(), id);
                // The name stands out; the e-mail line and the version are secondary.
                rows.push_back({ id, createMenuRowText(entry.text, !(s == 0 && e == 0 && m_profile)) });
                break;
            case ProfileMenuEntry::Kind::action:
                appendCustomItem(section.get(), id);
                rows.push_back({ id,
                    createMenuRowButton(entry.text, entry.symbol, entry.destructive, m_rowSignals,
                        [this, action = entry.action] { runAction(action); }) });
                break;
            }
        }
        g_menu_append_section(
            menu.get(), sections[s].heading ? sections[s].heading->c_str() : nullptr, G_MENU_MODEL(section.get()));
    }
    m_menu = base::GRef<GMenuModel>::retain(G_MENU_MODEL(menu.get()));
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(m_button.get()), m_menu.get());
    GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(m_button.get()));
    for (const auto& row : rows)
        gtk_popover_menu_add_child(GTK_POPOVER_MENU(popover), row.widget, row.id.c_str());
}

void ProfileButton::runAction(ProfileMenuEntry::Action action) const
{
    const std::function<void()>* run = nullptr;
    switch (action) {
    case ProfileMenuEntry::Action::openSettings:
        run = &m_actions.openSettings;
        break;
    case ProfileMenuEntry::Action::openHelp:
        run = &m_actions.openHelp;
        break;
    case ProfileMenuEntry::Action::signOut:
        run = &m_actions.signOut;
        break;
    case ProfileMenuEntry::Action::none:
        break;
    }
    if (run && *run)
        (*run)();
}

} // namespace ui
