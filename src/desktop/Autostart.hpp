// Start at login: the user's autostart entry for the client, written or removed.
#pragma once

#include <filesystem>

namespace desktop {

// The entry's place: autostart/cz.veltan.Hub.desktop in the user's configuration folder
// (XDG_CONFIG_HOME, else ~/.config).
std::filesystem::path autostartFile();
bool startsAtLogin();
// Writes the entry (starting this executable) or removes it; false when that failed.
bool setStartAtLogin(bool enabled);

} // namespace desktop
