#include "web/PermissionRule.hpp"

#include "base/Url.hpp"
#include "web/HubAddress.hpp"

#include <algorithm>
#include <cctype>

namespace web {

bool grantsPagePermission(std::string_view pageAddress, const std::optional<std::string>& hubHost)
{
    auto url = base::Url::parse(pageAddress);
    if (!url || !url->hasAuthority() || !hubHost)
        return false;
    std::string scheme = url->scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return (scheme == "http" || scheme == "https") && isHubHost(*url, hubHost);
}

} // namespace web
