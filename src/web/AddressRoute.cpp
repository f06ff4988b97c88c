#include "web/AddressRoute.hpp"

#include "web/HubAddress.hpp"

#include <algorithm>
#include <cctype>

namespace web {
namespace {

    std::string lowerCase(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }

    // Whether `path` is `prefix` or lies below it, segment by segment.
    bool fallsUnder(const std::string& path, const std::string& prefix)
    {
        if (prefix == "/")
            return true;
        if (path.compare(0, prefix.size(), prefix) != 0)
            return false;
        return path.size() == prefix.size() || path[prefix.size()] == '/';
    }

} // namespace

AddressRoute routeAddress(
    std::string_view address, const base::Url& hubURL, const std::vector<sections::AppSection>& visible)
{
    auto url = base::Url::parse(address);
    if (!url)
        return {};
    const std::string scheme = lowerCase(url->scheme());
    if ((scheme != "http" && scheme != "https") || !url->hasAuthority() || !isHubHost(*url, hostOf(hubURL)))
        return {};

    std::string path = url->path().empty() ? "/" : url->path();
    // The owner is decided over the whole catalogue, so that an address of a hidden section
    // does not fall through to a shorter prefix ("/") the user may see.
    const sections::AppSection* owner = nullptr;
    for (const auto& section : sections::AppSection::all()) {
        if (fallsUnder(path, section.path) && (!owner || section.path.size() > owner->path.size()))
            owner = &section;
    }
    const bool mayOpen
        = owner && std::any_of(visible.begin(), visible.end(), [&](const auto& s) { return s.key == owner->key; });
    if (!mayOpen)
        return { AddressRoute::Kind::windowOnly, std::nullopt, {} };

    if (url->query())
        path += "?" + *url->query();
    if (url->fragment())
        path += "#" + *url->fragment();
    return { AddressRoute::Kind::section, *owner, std::move(path) };
}

} // namespace web
