// The header bar's profile button: the user's avatar, opening the profile menu.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"
#include "ui/ProfileMenu.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ProfileButton {
public:
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> openHelp;
        std::function<void()> signOut;
    };

    // `appearanceAction` is the stateful string action the "Vzhled" choices are bound to.
    ProfileButton(std::string version, Actions actions, std::string appearanceAction = "app.appearance");
    ProfileButton(const ProfileButton&) = delete;
    ProfileButton& operator=(const ProfileButton&) = delete;

    GtkWidget* widget() const { return m_button.get(); }

    // Redraws the label and the menu for the store's current profile.
    void setProfile(std::optional<ProfileSummary> profile);

    // The avatar image now shown, or none while the fallback symbol is shown.
    GdkTexture* avatar() const { return m_avatar.get(); }
    // The menu model now installed.
    GMenuModel* menu() const { return m_menu.get(); }

private:
    void rebuild();
    void runAction(ProfileMenuEntry::Action action) const;

    base::GRef<GtkWidget> m_button;
    base::GRef<GMenuModel> m_menu;
    base::GRef<GdkTexture> m_avatar;
    std::string m_version;
    Actions m_actions;
    std::string m_appearanceAction;
    std::optional<ProfileSummary> m_profile;
    // The menu's rows, made anew with the menu; last, so the handlers go first.
    std::vector<base::SignalConnection> m_rowSignals;
};

} // namespace ui
