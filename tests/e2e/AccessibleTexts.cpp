#include "e2e/AccessibleTexts.hpp"

#include "base/GRef.hpp"

#include <gio/gio.h>

namespace e2e::accessible {
namespace {

    constexpr int kCallTimeoutMs = 5000;
    // A window's tree is a few hundred objects deep at most; this bounds a tree that loops.
    constexpr int kMaxObjects = 5000;

    GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
        GVariant* parameters, const char* replyType)
    {
        return g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
            replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    }

    // The accessibility bus of the session, started on demand by its launcher.
    base::GRef<GDBusConnection> accessibilityBus()
    {
        auto session = base::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!session)
            return {};
        GVariant* reply
            = call(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)");
        if (!reply)
            return {};
        const char* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        auto bus = base::GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
        g_variant_unref(reply);
        return bus;
    }

    struct Object {
        std::string name;
        std::string path;
    };

    std::vector<Object> childrenOf(GDBusConnection* bus, const Object& object)
    {
        std::vector<Object> children;
        GVariant* reply = call(bus, object.name.c_str(), object.path.c_str(), "org.a11y.atspi.Accessible",
            "GetChildren", nullptr, "(a(so))");
        if (!reply)
            return children;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(so))", &iter);
        const char* name = nullptr;
        const char* path = nullptr;
        while (g_variant_iter_next(iter, "(&s&o)", &name, &path))
            children.push_back({ name, path });
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return children;
    }

    std::string stringProperty(GDBusConnection* bus, const Object& object, const char* property)
    {
        GVariant* reply = call(bus, object.name.c_str(), object.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.atspi.Accessible", property), "(v)");
        if (!reply)
            return {};
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        std::string text
            = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
        g_variant_unref(value);
        g_variant_unref(reply);
        return text;
    }

    std::string textOf(GDBusConnection* bus, const Object& object)
    {
        GVariant* reply = call(bus, object.name.c_str(), object.path.c_str(), "org.a11y.atspi.Text", "GetText",
            g_variant_new("(ii)", 0, -1), "(s)");
        if (!reply)
            return {};
        const char* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        std::string result = text;
        g_variant_unref(reply);
        return result;
    }

    int processOf(GDBusConnection* bus, const std::string& name)
    {
        GVariant* reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
        if (!reply)
            return -1;
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        return static_cast<int>(pid);
    }

} // namespace

std::vector<std::string> textsOf(int pid)
{
    std::vector<std::string> texts;
    auto bus = accessibilityBus();
    if (!bus)
        return texts;
    // The application's own connection to the bus, found by its process, serves its tree from
    // the root object (the registry's list of applications is not needed for one process).
    GVariant* reply = call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ListNames", nullptr, "(as)");
    if (!reply)
        return texts;
    std::vector<std::string> names;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(as)", &iter);
    const char* name = nullptr;
    while (g_variant_iter_next(iter, "&s", &name))
        if (name[0] == ':')
            names.emplace_back(name);
    g_variant_iter_free(iter);
    g_variant_unref(reply);

    for (const auto& connection : names) {
        if (processOf(bus.get(), connection) != pid)
            continue;
        std::vector<Object> pending { { connection, "/org/a11y/atspi/accessible/root" } };
        for (int visited = 0; !pending.empty() && visited < kMaxObjects; ++visited) {
            const Object object = pending.front();
            pending.erase(pending.begin());
            for (const char* property : { "Name", "Description" }) {
                if (auto text = stringProperty(bus.get(), object, property); !text.empty())
                    texts.push_back(std::move(text));
            }
            if (auto text = textOf(bus.get(), object); !text.empty())
                texts.push_back(std::move(text));
            auto children = childrenOf(bus.get(), object);
            pending.insert(pending.end(), children.begin(), children.end());
        }
    }
    return texts;
}

} // namespace e2e::accessible
