#include "web/PermissionRule.hpp"

#include "web/HubAddress.hpp"

namespace web {

bool grantsPagePermission(std::string_view pageAddress, const std::optional<std::string>& hubHost)
{
    return isHubAddress(pageAddress, hubHost);
}

} // namespace web
