// Where the hub is: URLs of hub paths and the one test whether an address is the hub's.
#pragma once

#include "base/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace web {

// The URL of a hub path: `path` resolved against `hubURL` as an RFC 3986 reference, so a
// path starting with "/" replaces the base URL's own path. It never leaves the hub's origin:
// leading slashes (and backslashes) count as one, and the base URL itself stands for a `path`
// that is not a valid reference or names another site.
base::Url hubURLForPath(const base::Url& hubURL, const std::string& path);

// The host of `url` in lower case (host names are case-insensitive), or none when the URL
// has no host.
std::optional<std::string> hostOf(const base::Url& url);

// Whether `url` is on the hub's host. Scheme and port play no part. Both without a host
// counts as the same host; one without as different. Most callers want isHubAddress.
bool isHubHost(const base::Url& url, const std::optional<std::string>& hubHost);

// Whether `url` is a hub address: http or https (in any case) on the hub's host, any port.
// Without a known hub host no address is the hub's. Navigation, deep links and page
// permissions all ask this one question.
bool isHubAddress(const base::Url& url, const std::optional<std::string>& hubHost);
// The same for an address still to be parsed; one that does not parse is no hub address.
bool isHubAddress(std::string_view address, const std::optional<std::string>& hubHost);

// The link of a page the user may hand on or open in a browser: `address` itself when it is
// a hub address without user information (a link never carries credentials), otherwise none,
// so no other site's page, no local document and no error page is ever handed on as the hub's.
std::optional<std::string> shareableHubLink(std::string_view address, const std::optional<std::string>& hubHost);

// Whether `url` is of the hub's origin: the same scheme, host and port (a scheme's default
// port written or not), which the pages' storage belongs to.
bool isHubOrigin(const base::Url& url, const base::Url& hubURL);

// The origin of `url` as a document's location.origin spells it: scheme and host in lower
// case, the port only when it is not the scheme's default; empty when the URL has no host.
std::string originText(const base::Url& url);

} // namespace web
