// What the tests read off a picture of the client's window, in its light appearance: the
// sign-in form's primary button, the red unread badge in the header bar, red message text,
// and the user's avatar. Each looks for colours of the Adwaita style rather than for fixed
// coordinates, so that the layout may move without breaking the tests.
#pragma once

#include "e2e/ScreenImage.hpp"

#include <optional>
#include <utility>

namespace e2e::looks {

// The header bar spans the top of the window down to its bottom border line.
constexpr int kHeaderBarHeight = 50;

struct PrimaryButton {
    Area area;
    bool enabled = false; // full accent colour; a disabled one is drawn faded
    int labelWidth = 0; // width of the white label or spinner inside it
};

// The sign-in form's wide accent-coloured button ("Poslat kód" or "Přihlásit"), if one is
// on screen.
std::optional<PrimaryButton> primaryButton(const ScreenImage& window);

// Pixels of the destructive red inside the header bar: only the unread badge draws them.
int badgePixels(const ScreenImage& window);

// Pixels of red text below the header bar (the sign-in screen's message line).
int errorTextPixels(const ScreenImage& window);

// The centre of the filled circle in `colour` inside the header bar: the avatar of a user
// whose profile colour that is.
std::optional<std::pair<int, int>> avatarCentre(const ScreenImage& window, Pixel colour);

// The centre of the topmost line of link text inside `area` (the development hub's pages draw
// links in their accent blue, #2563eb), if any.
std::optional<std::pair<int, int>> firstLinkCentre(const ScreenImage& window, const Area& area);

} // namespace e2e::looks
