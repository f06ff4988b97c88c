#include "web/AddressRoute.hpp"

#include "web/HubAddress.hpp"

#include <algorithm>

namespace web {
namespace {

    // Whether `sectionPath` is `path` or leads it segment by segment.
    bool leads(std::string_view sectionPath, std::string_view path, RootPath root)
    {
        if (path == sectionPath)
            return true;
        if (sectionPath == "/")
            return root == RootPath::coversAll;
        return path.starts_with(sectionPath) && path[sectionPath.size()] == '/';
    }

} // namespace

const sections::AppSection* sectionForPath(
    std::string_view path, const std::vector<sections::AppSection>& candidates, RootPath root)
{
    const sections::AppSection* best = nullptr;
    for (const auto& section : candidates) {
        if (leads(section.path, path, root) && (!best || section.path.size() > best->path.size()))
            best = &section;
    }
    return best;
}

AddressRoute routeAddress(
    std::string_view address, const base::Url& hubURL, const std::vector<sections::AppSection>& visible)
{
    auto url = base::Url::parse(address);
    if (!url)
        return {};
    if (!isHubAddress(*url, hostOf(hubURL)))
        return {};

    std::string path = url->path().empty() ? "/" : url->path();
    // The owner is decided over the whole catalogue, so that an address of a hidden section
    // does not fall through to a shorter prefix ("/") the user may see.
    const sections::AppSection* owner = sectionForPath(path, sections::AppSection::all(), RootPath::coversAll);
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
