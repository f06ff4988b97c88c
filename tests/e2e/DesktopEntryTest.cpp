// The client as the desktop knows it from its desktop file. A desktop ties a window to its
// launcher (icon, name, "running" mark in the dock) by the StartupWMClass the file names, so
// that must be the class the client's windows carry.
#include "base/GUnique.hpp"
#include "e2e/ClientInstallation.hpp"
#include "e2e/HubClientTest.hpp"

#include <algorithm>

namespace e2e {
namespace {

    std::optional<std::string> desktopEntryValue(const std::filesystem::path& file, const char* key)
    {
        GKeyFile* keys = g_key_file_new();
        std::optional<std::string> value;
        if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
            base::GUnique<gchar> text(g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
            if (text)
                value = text.get();
        }
        g_key_file_free(keys);
        return value;
    }

    class DesktopEntry : public HubClientTest { };

    TEST_F(DesktopEntry, NamesTheClassOfTheClientsWindow)
    {
        const auto file = desktopFileOfClient();
        const auto wmClass = desktopEntryValue(file, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS);
        ASSERT_TRUE(wmClass) << file << " names no StartupWMClass";

        ASSERT_NO_FATAL_FAILURE(launch());
        const auto window = mainWindow();
        ASSERT_TRUE(window);
        const auto names = desktop::windowClass(*window);
        EXPECT_NE(std::ranges::find(names, *wmClass), names.end())
            << "the window's class is \"" << (names.empty() ? "" : names.back()) << "\", the desktop file names \""
            << *wmClass << "\"";
    }

} // namespace
} // namespace e2e
