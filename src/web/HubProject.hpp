// One project as the hub pages report it, for the sidebar's project list.
#pragma once

#include <optional>
#include <string>

namespace web {

struct HubProject {
    std::string id;
    std::string name;
    // The page's colour text, passed on unchanged; absent when the page gave none.
    std::optional<std::string> color;

    bool operator==(const HubProject&) const = default;
};

} // namespace web
