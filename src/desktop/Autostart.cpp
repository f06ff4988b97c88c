/*
 * Manages the login autostart entry: its path comes from the user's configuration folder, and the
 * file existing means start at login. Enabling writes fresh entry text that points at the running
 * executable, and disabling removes the file.
 */
#include "desktop/Autostart.hpp"

#include "desktop/DesktopFiles.hpp"

#include <fstream>
#include <glib.h>
#include <system_error>

namespace desktop {
namespace {

    // The entry starts this very executable, wherever it was installed.
    std::string ownExecutable()
    {
        std::error_code error;
        // When the link cannot be read, the entry uses a fixed command name instead.
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string("veltan-hub") : path.string();
    }

} // namespace

std::filesystem::path autostartFile() { return autostartEntryPath(g_get_user_config_dir()); }

bool startsAtLogin() { return std::filesystem::exists(autostartFile()); }

bool setStartAtLogin(bool enabled)
{
    const auto file = autostartFile();
    std::error_code error;
    if (!enabled) {
        // Removing a file that is not there sets no error, so disabling twice still returns true.
        std::filesystem::remove(file, error);
        return !error;
    }
    // An error here is not returned directly: opening the stream then fails, and the flush reports
    // false.
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::trunc);
    out << autostartEntryText(ownExecutable());
    return static_cast<bool>(out.flush());
}

} // namespace desktop
