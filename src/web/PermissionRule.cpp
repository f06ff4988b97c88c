/*
 * Answers permission and credential prompts by the hub's address: a proxy is always asked for, any
 * other server only when it parses as the hub's origin.
 */
#include "web/PermissionRule.hpp"

#include "web/HubAddress.hpp"

namespace web {

bool grantsPagePermission(std::string_view pageAddress, const std::optional<std::string>& hubHost)
{
    return isHubAddress(pageAddress, hubHost);
}

bool asksForCredentials(std::string_view origin, bool forProxy, const base::Url& hubURL)
{
    if (forProxy)
        return true;
    const auto url = base::Url::parse(origin);
    return url && isHubAddress(*url, hostOf(hubURL)) && isHubOrigin(*url, hubURL);
}

} // namespace web
