/*
 * Reads the hub's profile rows from JSON into Profile values and builds the row query that fetches
 * the active one.
 */
#include "session/Profile.hpp"

#include "session/JsonFields.hpp"
#include "session/Uuid.hpp"

namespace session {

std::optional<Profile> Profile::decode(const nlohmann::json& row)
{
    if (!row.is_object())
        return std::nullopt;
    auto id = requiredText(row, "id");
    auto fullName = requiredText(row, "full_name");
    auto email = requiredText(row, "email");
    auto role = requiredText(row, "role");
    auto color = optionalText(row, "color");
    auto disabled = optionalTextList(row, "disabled_sections");
    // The optional fields fail only for a value of the wrong type; absent or null still leaves an
    // empty inner value.
    if (!id || !fullName || !email || !role || !color || !disabled)
        return std::nullopt;
    // A row whose id is not a UUID is refused like a missing field.
    auto canonicalId = canonicalUuid(*id);
    if (!canonicalId)
        return std::nullopt;
    return Profile { std::move(*canonicalId), std::move(*fullName), std::move(*email), std::move(*role),
        std::move(*color), std::move(*disabled) };
}

std::optional<std::vector<Profile>> Profile::decodeAll(const std::vector<nlohmann::json>& rows)
{
    std::vector<Profile> profiles;
    profiles.reserve(rows.size());
    // All or nothing: with three rows and a null email in the second, the whole read gives none.
    for (const auto& row : rows) {
        auto profile = decode(row);
        if (!profile)
            return std::nullopt;
        profiles.push_back(std::move(*profile));
    }
    return profiles;
}

RowQuery Profile::query(const std::string& userId)
{
    // The filter uses the canonical UUID so it matches stored ids, falling back to the text as
    // given.
    return RowQuery {
        "profiles",
        "id, full_name, email, role, color, disabled_sections",
        { { "auth_user_id", canonicalUuid(userId).value_or(userId) }, { "is_active", "true" } },
        1,
    };
}

} // namespace session
