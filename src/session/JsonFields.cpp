/*
 * Reads members of a JSON row into optionals, with an outer none when a member has the wrong type
 * and an inner none when it is absent or null.
 */
#include "session/JsonFields.hpp"

namespace session {

std::optional<std::string> requiredText(const nlohmann::json& row, const char* key)
{
    auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::optional<std::string>> optionalText(const nlohmann::json& row, const char* key)
{
    auto it = row.find(key);
    // An absent member and a null member are treated the same way, as an explicitly missing value.
    if (it == row.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return std::nullopt;
    return std::optional<std::string>(it->get<std::string>());
}

std::optional<std::optional<std::vector<std::string>>> optionalTextList(const nlohmann::json& row, const char* key)
{
    auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::optional<std::vector<std::string>>();
    // A present member that is not an array makes the row unreadable rather than empty.
    if (!it->is_array())
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(it->size());
    for (const auto& element : *it) {
        // A single element that is not text rejects the whole list, not only that element.
        if (!element.is_string())
            return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return std::optional<std::vector<std::string>>(std::move(texts));
}

} // namespace session
