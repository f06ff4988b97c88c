// Reading members of decoded table rows under the rules every row type shares.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace session {

// A required text member: none when absent, null or not text.
std::optional<std::string> requiredText(const nlohmann::json& row, const char* key);

// An optional member yields an inner none when absent or null; the outer none means the
// member is present with a value of another type, which makes the row unreadable.
std::optional<std::optional<std::string>> optionalText(const nlohmann::json& row, const char* key);
std::optional<std::optional<std::vector<std::string>>> optionalTextList(const nlohmann::json& row, const char* key);

} // namespace session
