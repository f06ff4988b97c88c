// Which sidebar row a page's own address stands for, so the sidebar can follow a page that
// navigated by itself (a link, history.pushState, going back).
#pragma once

#include "sections/AppSection.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The selection for the hub path a page shows: "projekt:<id>" for a project page under
// "/ukoly/projekty/" (the id percent-decoded), "projekt:*" for the project list itself, else
// the key of the visible section whose path is the address's path or leads it ("/montaze/12"
// is "montaze"). None when no visible section claims the address: the selection stays.
// A query or fragment and trailing slashes play no part.
std::optional<std::string> selectionForPath(std::string_view path, const std::vector<sections::AppSection>& visible);

} // namespace ui
