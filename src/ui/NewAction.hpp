// One entry of the new-item menu, and which entries a user is offered.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct NewAction {
    // The list identity, sent with the "new" command.
    std::string kind;
    std::string label;
    std::string symbol;

    bool operator==(const NewAction&) const = default;

    // The entries offered, in menu order, to a user with `role` ("" without a profile) who
    // sees the sections whose keys are `visibleKeys`.
    static std::vector<NewAction> actions(std::string_view role, const std::set<std::string>& visibleKeys);

    // The menu button's text, symbol and hover help.
    static constexpr std::string_view kMenuLabel = "Nový";
    static constexpr std::string_view kMenuSymbol = "plus";
    static constexpr std::string_view kMenuTooltip = "Nový úkol, projekt, zakázka…";
};

} // namespace ui
