// Where the running executable's own data lives: share/cz.veltan.Hub beside its bin/.
#pragma once

#include <filesystem>

namespace app {

constexpr const char* kAppId = HUB_APP_ID;
// The application icon as the window draws it (window icon, loading screen, about window):
// PNG renderings in the resource bundle under a name of their own, so that no SVG is drawn.
constexpr const char* kWindowIconName = HUB_WINDOW_ICON_NAME;

// The data folder of the installation the executable belongs to (build tree and installed
// tree share the layout bin/ + share/cz.veltan.Hub/). Found from the executable's own path,
// never from the environment.
std::filesystem::path installDataDir();

} // namespace app
