// What the avatar and the project dots draw: initials and fill colours.
#pragma once

#include "ui/HexColor.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The first character of each of the first two white-space separated pieces of `fullName`,
// upper-cased with the full Unicode mapping and joined; "" for a name of blanks.
std::string initials(std::string_view fullName);

// The avatar's fill: the profile's colour by the hex colour rule, else the neutral gray.
Rgba avatarColor(const std::optional<std::string>& color);

// A project dot's fill: the project's colour by the hex colour rule, else the blue-gray.
Rgba projectDotColor(const std::optional<std::string>& color);

// Sizes the window uses, in logical pixels.
inline constexpr double kToolbarAvatarSize = 24;
inline constexpr int kToolbarAvatarScale = 2;
inline constexpr double kProjectDotSize = 8;

// The initials' font size for a circle of diameter `size`.
constexpr double initialsFontSize(double size) { return 0.4 * size; }

} // namespace ui
