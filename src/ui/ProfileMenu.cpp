/*
 * Builds the profile menu as plain data: an identity section while there is a profile, the
 * appearance choices, three actions and the version line, in that order. Role keys get Czech
 * labels from a fixed table, and the appearance choices come from one static list shared by every
 * call.
 */
#include "ui/ProfileMenu.hpp"

#include <utility>

namespace ui {

std::string roleLabel(std::string_view role)
{
    // Searched in order; an unknown key such as "manager" is shown as it is.
    static const std::pair<std::string_view, std::string_view> labels[] = {
        { "superadmin", "Super admin" },
        { "admin", "Administrátor" },
        { "office", "Administrativa" },
        { "sales", "Obchodník" },
        { "worker", "Montážník / technik" },
        { "guest", "Externista" },
    };
    for (const auto& [key, label] : labels) {
        if (key == role)
            return std::string(label);
    }
    return std::string(role);
}

const std::vector<AppearanceChoice>& appearanceChoices()
{
    static const std::vector<AppearanceChoice> choices {
        { "light", "Světlý", "sun.max" },
        { "dark", "Tmavý", "moon" },
        { "system", "Podle systému", "circle.lefthalf.filled" },
    };
    return choices;
}

std::vector<ProfileMenuSection> ProfileMenu::sections(
    const std::optional<ProfileSummary>& profile, std::string_view appearance, std::string_view version)
{
    using Entry = ProfileMenuEntry;
    std::vector<ProfileMenuSection> out;

    if (profile) {
        ProfileMenuSection who;
        // Both identity entries keep the default text kind, so the view draws them as inert lines.
        who.entries.push_back(Entry { .text = profile->fullName });
        // The e-mail and the role label are joined by a middle dot (U+00B7) between spaces.
        who.entries.push_back(Entry { .text = profile->email + " \u00b7 " + roleLabel(profile->role) });
        out.push_back(std::move(who));
    }

    ProfileMenuSection look;
    look.heading = "Vzhled";
    for (const auto& choice : appearanceChoices()) {
        look.entries.push_back(Entry {
            .kind = Entry::Kind::choice,
            .text = std::string(choice.label),
            .symbol = std::string(choice.symbol),
            .value = std::string(choice.value),
            .chosen = choice.value == appearance,
        });
    }
    out.push_back(std::move(look));

    ProfileMenuSection actions;
    // Only sign-out is destructive; each action entry carries the symbol that the view turns into
    // an icon.
    actions.entries = {
        Entry { .kind = Entry::Kind::action,
            .text = "Nastavení",
            .symbol = "gearshape",
            .action = Entry::Action::openSettings },
        Entry { .kind = Entry::Kind::action,
            .text = "Nápověda",
            .symbol = "questionmark.circle",
            .action = Entry::Action::openHelp },
        Entry { .kind = Entry::Kind::action,
            .text = "Odhlásit se",
            .symbol = "rectangle.portrait.and.arrow.right",
            .destructive = true,
            .action = Entry::Action::signOut },
    };
    out.push_back(std::move(actions));

    ProfileMenuSection about;
    // The version line is a text entry, last in the menu and without a heading.
    about.entries.push_back(Entry { .text = "Verze " + std::string(version) });
    out.push_back(std::move(about));
    return out;
}

} // namespace ui
