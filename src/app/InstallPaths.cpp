/*
 * From the resolved executable path, e.g. /opt/x/bin/hub, gives /opt/x plus the data subfolder;
 * empty if unresolvable.
 */
#include "app/InstallPaths.hpp"

#include <system_error>

namespace app {

std::filesystem::path installDataDir()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return executable.parent_path().parent_path() / HUB_DATA_SUBDIR;
}

} // namespace app
