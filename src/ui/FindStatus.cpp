/*
 * Turns the searched text and an optional match count into the find bar's label, choosing the
 * Czech plural form for the count.
 */
#include "ui/FindStatus.hpp"

#include "base/CzechCount.hpp"

namespace ui {

std::string FindStatus::text(std::string_view searched, std::optional<unsigned> matches)
{
    if (searched.empty() || !matches)
        return {};
    const unsigned count = *matches;
    if (count == 0)
        return "Nenalezeno";
    return std::to_string(count) + " " + std::string(base::czechCountForm(count, "shoda", "shody", "shod"));
}

} // namespace ui
