#include "ui/FindStatus.hpp"

namespace ui {

std::string FindStatus::text(std::string_view searched, std::optional<unsigned> matches)
{
    if (searched.empty() || !matches)
        return {};
    const unsigned count = *matches;
    if (count == 0)
        return "Nenalezeno";
    const char* noun = count == 1 ? "shoda" : (count >= 2 && count <= 4) ? "shody" : "shod";
    return std::to_string(count) + " " + noun;
}

} // namespace ui
