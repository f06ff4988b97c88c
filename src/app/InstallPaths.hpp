// Where the running executable's own data lives: share/cz.veltan.Hub beside its bin/.
#pragma once

#include <filesystem>

namespace app {

constexpr const char* kAppId = HUB_APP_ID;

// The data folder of the installation the executable belongs to (build tree and installed
// tree share the layout bin/ + share/cz.veltan.Hub/). Found from the executable's own path,
// never from the environment.
std::filesystem::path installDataDir();

} // namespace app
