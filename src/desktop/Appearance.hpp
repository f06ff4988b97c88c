// What the stored appearance choice means for the application's colour scheme.
#pragma once

#include <string_view>

namespace desktop {

enum class ColorSchemeChoice { FollowSystem, Light, Dark };

// "light" and "dark" force that scheme; anything else, "system" and "" included, follows the
// desktop. Compared exactly: "Dark" or " dark" follow the desktop too.
constexpr ColorSchemeChoice colorSchemeFor(std::string_view appearance)
{
    if (appearance == "light")
        return ColorSchemeChoice::Light;
    if (appearance == "dark")
        return ColorSchemeChoice::Dark;
    return ColorSchemeChoice::FollowSystem;
}

} // namespace desktop
