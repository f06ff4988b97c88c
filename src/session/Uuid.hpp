// The canonical text form of UUIDs, as the backend and the hub's pages write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace session {

// "8-4-4-4-12" hexadecimal digits in either case → the same text in lower case; anything
// else (braces, missing or extra digits, other separators) → none.
std::optional<std::string> canonicalUuid(std::string_view text);

} // namespace session
