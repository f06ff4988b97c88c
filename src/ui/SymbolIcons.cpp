/*
 * Turns the window's symbol names into themed icon names by a linear search of one fixed table of
 * pairs, built once on first use. knownSymbols takes its names from the same table, so a pair
 * added there both resolves and is listed for checking. Names not in the table fall back to a
 * missing-image icon.
 */
#include "ui/SymbolIcons.hpp"

#include <utility>

namespace ui {
namespace {
    using Entry = std::pair<std::string_view, std::string_view>;

    const std::vector<Entry>& table()
    {
        // A function-local static: it is built on the first call only, and its views point at
        // string literals, so they stay valid for the whole program.
        static const std::vector<Entry> entries {
            // Sections.
            { "square.grid.2x2", "view-grid-symbolic" },
            { "checklist", "checkbox-checked-symbolic" },
            { "doc.text", "x-office-document-symbolic" },
            { "signature", "veltan-signature-symbolic" },
            { "person.2", "system-users-symbolic" },
            { "hammer", "veltan-hammer-symbolic" },
            { "chart.bar", "veltan-chart-symbolic" },
            { "banknote", "veltan-banknote-symbolic" },
            { "shippingbox", "package-x-generic-symbolic" },
            { "gearshape", "emblem-system-symbolic" },
            // Header bar and menus.
            { "plus", "list-add-symbolic" },
            { "bell", "veltan-bell-symbolic" },
            { "bell.badge", "veltan-bell-badge-symbolic" },
            { "folder.badge.plus", "folder-new-symbolic" },
            { "person.badge.plus", "veltan-person-add-symbolic" },
            { "person.crop.circle", "avatar-default-symbolic" },
            { "sun.max", "weather-clear-symbolic" },
            { "moon", "weather-clear-night-symbolic" },
            { "circle.lefthalf.filled", "veltan-half-circle-symbolic" },
            { "questionmark.circle", "help-browser-symbolic" },
            { "rectangle.portrait.and.arrow.right", "system-log-out-symbolic" },
            { "line.3.horizontal", "open-menu-symbolic" },
        };
        return entries;
    }
} // namespace

std::string iconNameForSymbol(std::string_view symbol)
{
    // The comparison is exact and case-sensitive, and the first matching entry wins if a name
    // appears twice.
    for (const auto& [name, icon] : table()) {
        if (name == symbol)
            return std::string(icon);
    }
    // For example, "Bell" or "bell.fill" lands here because no entry matches it exactly.
    return "image-missing-symbolic";
}

const std::vector<std::string_view>& knownSymbols()
{
    // Built once from the table in table order, so the first name listed is "square.grid.2x2".
    static const std::vector<std::string_view> symbols = [] {
        std::vector<std::string_view> out;
        for (const auto& entry : table())
            out.push_back(entry.first);
        return out;
    }();
    return symbols;
}

} // namespace ui
