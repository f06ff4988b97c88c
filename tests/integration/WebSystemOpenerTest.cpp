/*
 * Checks that GtkSystemOpener::showFile shows a file through the session bus's FileManager1
 * ShowItems method and passes the file's URI. FakeFileManager exports that interface and takes its
 * bus name, then records the URIs and startup id of each call. The test first waits until the name
 * is owned, so the opener's call reaches the fake.
 */
#include "base/GRef.hpp"
#include "base/GUnique.hpp"
#include "support/gtk/GtkTestEnvironment.hpp"
#include "web/GtkSystemOpener.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Stands in for the file manager on the test's private session bus and records what it is
// asked to show.
class FakeFileManager {
public:
    FakeFileManager()
    {
        m_bus = base::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        // Without a session bus, nothing is registered, available() is false and the test skips.
        if (!m_bus)
            return;
        static const char* kInterface = R"(<node><interface name="org.freedesktop.FileManager1">
<method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
</interface></node>)";
        m_info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable = { &FakeFileManager::onCall, nullptr, nullptr, {} };
        m_object = g_dbus_connection_register_object(
            m_bus.get(), "/org/freedesktop/FileManager1", m_info->interfaces[0], &vtable, this, nullptr, nullptr);
        // The unary + turns the capture-free lambda into the plain function pointer GDBus expects.
        // It sets m_owned once the name is acquired.
        m_name = g_bus_own_name_on_connection(
            m_bus.get(), "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const char*, gpointer self) { static_cast<FakeFileManager*>(self)->m_owned = true; },
            nullptr, this, nullptr);
    }
    ~FakeFileManager()
    {
        // Each step is undone only if it was set up, which covers the early return when no bus was
        // found.
        if (m_name)
            g_bus_unown_name(m_name);
        if (m_object)
            g_dbus_connection_unregister_object(m_bus.get(), m_object);
        if (m_info)
            g_dbus_node_info_unref(m_info);
    }

    bool available() const { return m_bus != nullptr; }
    bool owned() const { return m_owned; }
    std::vector<std::string> shown;
    // Starts as "?" so an empty startup id shows that a call really came in.
    std::string startupId = "?";

private:
    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer self)
    {
        auto* manager = static_cast<FakeFileManager*>(self);
        const char* startup = nullptr;
        const char** list = nullptr;
        // "^a&s" yields a newly allocated array of strings borrowed from the variant, so only the
        // array itself is freed.
        g_variant_get(parameters, "(^a&s&s)", &list, &startup);
        for (const char** uri = list; uri && *uri; ++uri)
            manager->shown.emplace_back(*uri);
        g_free(list);
        manager->startupId = startup ? startup : "";
        // ShowItems has no out arguments, so a null value is returned.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    base::GRef<GDBusConnection> m_bus;
    GDBusNodeInfo* m_info = nullptr;
    guint m_object = 0;
    guint m_name = 0;
    bool m_owned = false;
};

} // namespace

TEST(WebSystemOpener, ShowsFilesThroughTheFileManager)
{
    FakeFileManager fileManager;
    if (!fileManager.available())
        SKIP_WITHOUT_DESKTOP("needs a session bus");
    ASSERT_TRUE(testsupport::pumpUntil([&] { return fileManager.owned(); }));

    web::GtkSystemOpener opener;
    opener.showFile("/tmp/Stažené/Nabídka 1.pdf");
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !fileManager.shown.empty(); }));
    EXPECT_EQ(fileManager.shown, std::vector<std::string> { "file:///tmp/Sta%C5%BEen%C3%A9/Nab%C3%ADdka%201.pdf" });
    EXPECT_EQ(fileManager.startupId, "");
}
