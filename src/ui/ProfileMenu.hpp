// The entries of the profile menu, as data the view turns into a menu.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What the profile views read of the signed-in user's profile.
struct ProfileSummary {
    std::string fullName;
    std::string email;
    std::string role;
    std::optional<std::string> color;

    bool operator==(const ProfileSummary&) const = default;
};

// The Czech label of a role key; a key not in the table is returned unchanged.
std::string roleLabel(std::string_view role);

// The stored appearance values and their menu texts, in menu order.
struct AppearanceChoice {
    std::string_view value;
    std::string_view label;
    std::string_view symbol;
};
const std::vector<AppearanceChoice>& appearanceChoices();

struct ProfileMenuEntry {
    enum class Kind {
        // A line of text that does nothing.
        text,
        // One value of the inline single choice; `chosen` marks the current one.
        choice,
        // A button that runs `action`.
        action,
    };
    enum class Action { none, openSettings, openHelp, signOut };

    Kind kind = Kind::text;
    std::string text;
    std::string symbol;
    // For a choice: the value it stores.
    std::string value;
    bool chosen = false;
    bool destructive = false;
    Action action = Action::none;

    bool operator==(const ProfileMenuEntry&) const = default;
};

struct ProfileMenuSection {
    // A heading shown above the section ("Vzhled"), if any.
    std::optional<std::string> heading;
    std::vector<ProfileMenuEntry> entries;

    bool operator==(const ProfileMenuSection&) const = default;
};

class ProfileMenu {
public:
    static constexpr std::string_view kTooltip = "Profil";
    static constexpr std::string_view kAccessibleLabel = "Profil";
    // The symbol shown instead of the avatar when there is no profile.
    static constexpr std::string_view kNoProfileSymbol = "person.crop.circle";

    // The menu, top to bottom: the profile (name; e-mail · role label) while there is one;
    // "Vzhled" with its three choices; Nastavení, Nápověda, Odhlásit se; "Verze <version>".
    static std::vector<ProfileMenuSection> sections(
        const std::optional<ProfileSummary>& profile, std::string_view appearance, std::string_view version);
};

} // namespace ui
