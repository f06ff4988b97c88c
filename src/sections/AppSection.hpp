// One hub section of the fixed catalogue, and the catalogue itself.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sections {

using RoleSet = std::set<std::string>;

struct AppSection {
    std::string key;
    std::string label;
    std::string path;
    std::string symbol;
    // Absent: every signed-in user may see the section. Present: only these roles (and
    // "superadmin").
    std::optional<RoleSet> roles;

    // Equality over all five fields; role sets compare as sets.
    bool operator==(const AppSection&) const = default;

    // The ordered catalogue, built once on first use; the order is the sidebar order.
    static const std::vector<AppSection>& all();
    // The catalogue entry with `key`, or none.
    static const AppSection* find(const std::string& key);
};

// Roles that may use the order, quote, customer and report sections (and the matching
// new-item entries).
const RoleSet& salesRoles();

} // namespace sections
