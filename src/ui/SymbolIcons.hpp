// Maps the symbol names the window uses to icon names of the desktop's icon theme.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The themed icon name for `symbol`: Adwaita's where it has a fitting one, else one of the
// application's own symbolic icons (prefix "veltan-"). Unknown symbols give
// "image-missing-symbolic".
std::string iconNameForSymbol(std::string_view symbol);

// Every symbol name the window uses, for checking that each resolves.
const std::vector<std::string_view>& knownSymbols();

} // namespace ui
