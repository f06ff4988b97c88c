// The find bar's texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct FindStatus {
    static constexpr std::string_view kPlaceholder = "Najít na stránce";
    static constexpr std::string_view kPrevious = "Předchozí výskyt";
    static constexpr std::string_view kNext = "Další výskyt";
    static constexpr std::string_view kClose = "Zavřít hledání";

    // What the bar says after a search: nothing for an empty text, "Nenalezeno" for no match,
    // else the number of matches with the Czech plural ("1 shoda", "3 shody", "5 shod").
    static std::string text(std::string_view searched, std::optional<unsigned> matches);
};

} // namespace ui
