// Commands the client sends into a hub page, and the hub paths it opens itself.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace web {

// A flat map of string keys to string values: "type" names the command ("search",
// "notifications", "new"); the key "open" asks the sender for a native navigation instead.
using CommandMap = std::map<std::string, std::string>;

// The script that hands `command` to the page as an object:
// "window.__veltanCommand && window.__veltanCommand(" + compact JSON + ")". None when the
// map cannot be written as JSON (text that is not UTF-8).
std::optional<std::string> commandScript(const CommandMap& command);

// "/ukoly/projekty/" + the id unchanged, or "/ukoly/projekty" without an id.
std::string projectPath(const std::optional<std::string>& projectId);

} // namespace web
