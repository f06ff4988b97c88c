#include "web/HubAddress.hpp"

#include <algorithm>

namespace web {

base::Url hubURLForPath(const base::Url& hubURL, const std::string& path)
{
    auto resolved = hubURL.resolve(path);
    return resolved ? *resolved : hubURL;
}

std::optional<std::string> hostOf(const base::Url& url)
{
    if (!url.hasAuthority() || url.host().empty())
        return std::nullopt;
    std::string host = url.host();
    std::transform(host.begin(), host.end(), host.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return host;
}

bool isHubHost(const base::Url& url, const std::optional<std::string>& hubHost) { return hostOf(url) == hubHost; }

} // namespace web
