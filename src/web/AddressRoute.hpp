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

// How the overview's path "/" counts when a path is matched to a section: a deep link under no
// other section still belongs to the hub ("/" covers everything), while a page that wandered
// off every section must not move the sidebar to the overview ("/" stands only for itself).
enum class RootPath {
    coversAll,
    onlyItself,
};

// The section among `candidates` whose path is `path` or leads it by whole segments
// ("/montaze" leads "/montaze/12" and "/montaze/", not "/montazex"), the longest such; none
// when no candidate does. `path` is a bare path: no query, no fragment.
const sections::AppSection* sectionForPath(
    std::string_view path, const std::vector<sections::AppSection>& candidates, RootPath root);

// A hub address (isHubAddress) belongs to the catalogue section with the longest path
// prefix (whole segments; "/" covers everything); it opens there when that section is among
// `visible`, and in nothing but the window otherwise. Any other address is `elsewhere`.
AddressRoute routeAddress(
    std::string_view address, const base::Url& hubURL, const std::vector<sections::AppSection>& visible);

} // namespace web
