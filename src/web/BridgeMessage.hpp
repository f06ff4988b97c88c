// The messages hub pages post to the client through the "veltan" handler, read from the
// JSON text of a message body.
#pragma once

#include "web/HubProject.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace web {

struct SignOutMessage {
    bool operator==(const SignOutMessage&) const = default;
};
struct UnreadMessage {
    int count = 0;
    bool operator==(const UnreadMessage&) const = default;
};
struct SearchDoneMessage {
    bool operator==(const SearchDoneMessage&) const = default;
};
struct ProjectsMessage {
    std::vector<HubProject> items;
    bool operator==(const ProjectsMessage&) const = default;
};
struct SessionMessage {
    std::string accessToken;
    std::string refreshToken;
    bool operator==(const SessionMessage&) const = default;
};

using BridgeMessage = std::variant<SignOutMessage, UnreadMessage, SearchDoneMessage, ProjectsMessage, SessionMessage>;

// Reads one message body. None for anything the client ignores: text that is not a JSON
// object, a missing or unknown "type" (compared exactly, case included), or a "session"
// message without both tokens as strings. Everything else always gives a message: an
// unusable "count" counts as 0, unusable project entries are left out.
std::optional<BridgeMessage> parseBridgeMessage(std::string_view bodyJson);

} // namespace web
