#include "desktop/DesktopFiles.hpp"

#include <algorithm>

namespace desktop {
namespace {
    // Exec splits on spaces; a path with one (or with a reserved character) goes in quotes.
    std::string execQuoted(const std::string& executable)
    {
        if (executable.find_first_of(" \t\"\\$`") == std::string::npos)
            return executable;
        std::string quoted = "\"";
        for (char c : executable) {
            // Quoting escapes these with a backslash, and the string value escapes that
            // backslash (and a literal one) once more.
            if (c == '\\')
                quoted += "\\\\\\\\";
            else if (c == '"' || c == '$' || c == '`')
                quoted += std::string("\\\\") + c;
            else
                quoted += c;
        }
        return quoted + "\"";
    }
} // namespace

std::filesystem::path autostartEntryPath(const std::filesystem::path& configDir)
{
    return configDir / "autostart" / "cz.veltan.Hub.desktop";
}

std::string autostartEntryText(const std::string& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=VELTAN Hub\n"
           "Comment=Firemní hub v samostatném okně\n"
           "Exec="
        + execQuoted(executable)
        // Tells the client it was started at login, which starts it without a window when
        // it runs in the background.
        + " --autostart\n"
          "Icon=cz.veltan.Hub\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
}

std::vector<std::string> spellLanguages(const std::vector<std::string>& localeNames)
{
    std::vector<std::string> languages;
    std::vector<std::string> seen;
    for (const auto& name : localeNames) {
        std::string locale = name.substr(0, name.find_first_of(".@"));
        if (locale.empty() || locale == "C" || locale == "POSIX")
            continue;
        std::string language = locale.substr(0, locale.find('_'));
        if (std::find(seen.begin(), seen.end(), language) != seen.end())
            continue;
        seen.push_back(language);
        languages.push_back(locale);
    }
    if (std::find(seen.begin(), seen.end(), "cs") == seen.end())
        languages.push_back("cs_CZ");
    return languages;
}

} // namespace desktop
