/*
 * Derives an avatar's initials from a name, and the fill colours of avatars and project dots, each
 * falling back to a fixed colour when parseHexColor gives none.
 */
#include "ui/Avatar.hpp"

#include "base/UnicodeText.hpp"

namespace ui {

std::string initials(std::string_view fullName)
{
    std::string out;
    const auto pieces = base::splitAtWhiteSpace(fullName);
    // Pieces after the second are ignored: "ana bo cy" gives "AB".
    for (std::size_t i = 0; i < pieces.size() && i < 2; ++i) {
        const auto characters = base::userCharacters(pieces[i]);
        if (!characters.empty())
            out += base::uppercased(characters.front());
    }
    return out;
}

Rgba avatarColor(const std::optional<std::string>& color)
{
    return parseHexColor(color).value_or(kAvatarFallbackColor);
}

Rgba projectDotColor(const std::optional<std::string>& color)
{
    return parseHexColor(color).value_or(kProjectDotFallbackColor);
}

} // namespace ui
