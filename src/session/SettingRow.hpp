// A row of the hub's `app_settings` table as the section switch-off reads it.
#pragma once

#include "session/RowQuery.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace session {

struct SettingRow {
    struct Value {
        // Section keys switched off for everybody; none when the value has no list.
        std::optional<std::vector<std::string>> disabled;
        bool operator==(const Value&) const = default;
    };
    Value value;

    bool operator==(const SettingRow&) const = default;

    // Reads one row: `value` must be an object whose `disabled`, when present and not null,
    // is a list of texts. Other keys are ignored.
    static std::optional<SettingRow> decode(const nlohmann::json& row);
    // Reads every row; none when any one of them cannot be read.
    static std::optional<std::vector<SettingRow>> decodeAll(const std::vector<nlohmann::json>& rows);

    // The read of the global section settings (key "sections"), every matching row.
    static RowQuery sectionsQuery();
};

} // namespace session
