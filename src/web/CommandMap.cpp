#include "web/CommandMap.hpp"

#include <nlohmann/json.hpp>

namespace web {

std::optional<std::string> commandScript(const CommandMap& command)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : command)
        object[key] = value;
    std::string text;
    try {
        // Compact, and strict about UTF-8: a value that is not text cannot become a command.
        text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return "window.__veltanCommand && window.__veltanCommand(" + text + ")";
}

std::string projectPath(const std::optional<std::string>& projectId)
{
    return projectId ? "/ukoly/projekty/" + *projectId : std::string("/ukoly/projekty");
}

} // namespace web
