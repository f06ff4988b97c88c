// Which pages may have what they ask permission for (desktop notifications).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web {

// A page at `pageAddress` gets the permission only when it is an http(s) page on the hub's
// host; every other page, and an address that does not parse, is refused.
bool grantsPagePermission(std::string_view pageAddress, const std::optional<std::string>& hubHost);

} // namespace web
