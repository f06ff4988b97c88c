// What the client writes into the desktop's own folders: the autostart entry, and the
// languages it asks the spell checker for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace desktop {

// The user's autostart entry under `configDir` (XDG_CONFIG_HOME or ~/.config).
std::filesystem::path autostartEntryPath(const std::filesystem::path& configDir);
// The autostart entry's text: starts `executable --autostart` with the application's name and icon.
std::string autostartEntryText(const std::string& executable);

// The spell-checking languages for the user's locale names (most preferred first, as
// g_get_language_names gives them): one per language in the lang_COUNTRY form where the
// locale has a country, without codeset or modifier, and Czech (cs_CZ) at the end when it
// is not among them. "C" and "POSIX" name no language.
std::vector<std::string> spellLanguages(const std::vector<std::string>& localeNames);

} // namespace desktop
