// Where an address handed to the client (a deep link) opens: in the section whose path it
// falls under, in nothing but the window, or in the default browser.
#pragma once

#include "base/Url.hpp"
#include "sections/AppSection.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct AddressRoute {
    enum class Kind {
        // Load `path` in `section`'s view and show the section.
        section,
        // On the hub's host, but nothing the user may see: only the window comes forward.
        windowOnly,
        // Not the hub's: the default browser opens it.
        elsewhere,
    };
    Kind kind = Kind::elsewhere;
    std::optional<sections::AppSection> section;
    // The hub path to load, with the query and fragment the address carried.
    std::string path;

    bool operator==(const AddressRoute&) const = default;
};

// An http(s) address on the hub's host belongs to the catalogue section with the longest path
// prefix (whole segments; "/" covers everything); it opens there when that section is among
// `visible`, and in nothing but the window otherwise. Any other address is `elsewhere`.
AddressRoute routeAddress(
    std::string_view address, const base::Url& hubURL, const std::vector<sections::AppSection>& visible);

} // namespace web
