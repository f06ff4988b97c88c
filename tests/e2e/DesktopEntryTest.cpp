// The client as the desktop knows it from its desktop file. A desktop ties a window to its
// launcher (icon, name, "running" mark in the dock) by the StartupWMClass the file names, so
// that must be the class the client's windows carry.
#include "base/GRef.hpp"
#include "base/GUnique.hpp"
#include "e2e/ClientInstallation.hpp"
#include "e2e/HubClientTest.hpp"
#include "e2e/Polling.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>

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

    TEST_F(DesktopEntry, TheBusStartsTheClientAsTheDesktopFileSays)
    {
        // The desktop activates the client over the bus (a click on a notification, a launch
        // from the shell): it must be started as a service and then show a window when asked.
        const auto file = desktopFileOfClient();
        EXPECT_EQ(desktopEntryValue(file, G_KEY_FILE_DESKTOP_KEY_DBUS_ACTIVATABLE), "true");
        const auto service
            = file.parent_path().parent_path() / "dbus-1/services" / (std::string(HUB_APP_ID) + ".service");
        if (std::filesystem::exists(service)) {
            GKeyFile* keys = g_key_file_new();
            ASSERT_TRUE(g_key_file_load_from_file(keys, service.c_str(), G_KEY_FILE_NONE, nullptr));
            base::GUnique<gchar> name(g_key_file_get_string(keys, "D-BUS Service", "Name", nullptr));
            base::GUnique<gchar> exec(g_key_file_get_string(keys, "D-BUS Service", "Exec", nullptr));
            g_key_file_free(keys);
            EXPECT_STREQ(name.get(), HUB_APP_ID);
            ASSERT_TRUE(exec);
            EXPECT_TRUE(std::string_view(exec.get()).ends_with("/bin/veltan-hub --gapplication-service")) << exec.get();
        }

        auto pid = m_client.start(*m_installation, { "--gapplication-service" });
        ASSERT_TRUE(pid) << pid.error();
        auto bus = base::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        ASSERT_TRUE(bus);
        // Asked once the client owns its name, as the bus would ask the service it started.
        ASSERT_TRUE(pollUntil(
            [&] {
                GVariant* owner = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", HUB_APP_ID),
                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
                gboolean owned = FALSE;
                if (owner) {
                    g_variant_get(owner, "(b)", &owned);
                    g_variant_unref(owner);
                }
                return owned == TRUE;
            },
            kStartTimeoutMs))
            << "the service did not take its name" << clientFailure();
        EXPECT_FALSE(mainWindow().has_value()) << "a service start showed a window by itself";
        GVariant* reply = g_dbus_connection_call_sync(bus.get(), HUB_APP_ID, "/cz/veltan/Hub",
            "org.freedesktop.Application", "Activate", g_variant_new("(a{sv})", nullptr), nullptr,
            G_DBUS_CALL_FLAGS_NONE, kStepTimeoutMs, nullptr, nullptr);
        ASSERT_TRUE(reply) << clientFailure();
        g_variant_unref(reply);
        EXPECT_TRUE(pollUntil([&] { return mainWindow().has_value(); }, kStartTimeoutMs))
            << "Activate showed no window";
    }

} // namespace
} // namespace e2e
