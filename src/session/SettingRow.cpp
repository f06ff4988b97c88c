/*
 * Turns rows of the hub's settings table into SettingRow values. decode checks one row's shape,
 * decodeAll applies it to a whole answer all or nothing, and sectionsQuery builds the read whose
 * rows feed decodeAll.
 */
#include "session/SettingRow.hpp"

#include "session/JsonFields.hpp"

namespace session {

std::optional<SettingRow> SettingRow::decode(const nlohmann::json& row)
{
    if (!row.is_object())
        return std::nullopt;
    auto value = row.find("value");
    if (value == row.end() || !value->is_object())
        return std::nullopt;
    // An empty outer optional means the list was malformed and the row fails; an empty inner one
    // (no list) still makes a row.
    auto disabled = optionalTextList(*value, "disabled");
    if (!disabled)
        return std::nullopt;
    return SettingRow { Value { std::move(*disabled) } };
}

std::optional<std::vector<SettingRow>> SettingRow::decodeAll(const std::vector<nlohmann::json>& rows)
{
    // No rows at all give an empty vector, which is still a success.
    std::vector<SettingRow> settings;
    settings.reserve(rows.size());
    for (const auto& row : rows) {
        auto setting = decode(row);
        if (!setting)
            return std::nullopt;
        settings.push_back(std::move(*setting));
    }
    return settings;
}

RowQuery SettingRow::sectionsQuery() { return RowQuery { "app_settings", "value", { { "key", "sections" } }, {} }; }

} // namespace session
