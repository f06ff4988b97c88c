// The signed-in user's row of the hub's `profiles` table, and how it is read.
#pragma once

#include "session/RowQuery.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace session {

struct Profile {
    // The row's UUID in lowercase canonical form.
    std::string id;
    std::string fullName;
    std::string email;
    // The hub role ("superadmin", "admin", …), free text compared exactly.
    std::string role;
    std::optional<std::string> color;
    std::optional<std::vector<std::string>> disabledSections;

    bool operator==(const Profile&) const = default;

    // Reads one row. `id`, `full_name`, `email` and `role` must be present with the right
    // type (`id` a UUID); `color` and `disabled_sections` may be absent or null but not of
    // another type. Other keys are ignored.
    static std::optional<Profile> decode(const nlohmann::json& row);
    // Reads every row; none when any one of them cannot be read.
    static std::optional<std::vector<Profile>> decodeAll(const std::vector<nlohmann::json>& rows);

    // The read of the active profile row of the user with `userId`, at most one.
    static RowQuery query(const std::string& userId);
};

} // namespace session
