// Which pages may have what they ask permission for (desktop notifications, credentials).
#pragma once

#include "base/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace web {

// A page at `pageAddress` gets the permission only when it is an http(s) page on the hub's
// host; every other page, and an address that does not parse, is refused.
bool grantsPagePermission(std::string_view pageAddress, const std::optional<std::string>& hubHost);

// Whether the user is asked for a user name and password when a server answers a page with a
// request for them: for the hub's own origin (`origin`, the asking server's address, has the
// hub's scheme, host and port), and for the proxy the desktop's settings send the pages
// through (only that proxy can ask as one; the dialog names it). Another host, another port
// of the hub's host, plain http for an https hub and an address that does not parse are
// answered without asking, as cancelled: a page must not be able to fish for the user's
// password in a dialog of the client's own.
bool asksForCredentials(std::string_view origin, bool forProxy, const base::Url& hubURL);

} // namespace web
