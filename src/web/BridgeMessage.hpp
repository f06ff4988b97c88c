// The messages hub pages post to the client through the "veltan" handler, read from the
// JSON text of a message body.
#pragma once

#include "web/HubProject.hpp"

#include <cstddef>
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

// No page has a reason to send more: a larger body is dropped before it is parsed.
inline constexpr std::size_t kMaxBridgeMessageBytes = 1024 * 1024;
// Projects after the first this many of a list are dropped.
inline constexpr std::size_t kMaxBridgeProjects = 1000;
// A project whose id is longer is left out; a longer colour text counts as no colour.
inline constexpr std::size_t kMaxProjectIdBytes = 256;
inline constexpr std::size_t kMaxColorBytes = 32;
// Project names pass the page text rule (base/PageText.hpp) with this many characters.
inline constexpr std::size_t kMaxProjectNameCharacters = 200;

// Reads one message body. None for anything the client ignores: a body over
// kMaxBridgeMessageBytes, text that is not a JSON object, a missing or unknown "type"
// (compared exactly, case included), or a "session" message without both tokens as strings. Everything else always
// gives a message: an unusable "count" counts as 0, unusable project entries are left out, and the project list is
// bounded by the limits above.
std::optional<BridgeMessage> parseBridgeMessage(std::string_view bodyJson);

} // namespace web
