/*
 * Acts as a notification daemon on the session bus. The constructor registers the interface from
 * the XML at the standard path, then asks to own the well-known name, replacing another owner if
 * that owner allows it. The name-acquired callback sets `m_owned`, which waitUntilOwned pumps the
 * loop for. onMethodCall records each Notify and counts capability queries; click emits
 * ActionInvoked. The destructor releases the name, the object and then the connection.
 */
#include "support/gtk/NotificationServer.hpp"

#include "support/gtk/GtkTestEnvironment.hpp"

namespace testsupport {
namespace {
    constexpr const char* kName = "org.freedesktop.Notifications";
    constexpr const char* kPath = "/org/freedesktop/Notifications";
    constexpr const char* kInterfaceXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";
} // namespace

NotificationServer::NotificationServer()
{
    // Without a session bus the members stay at zero, and the destructor skips them.
    m_connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!m_connection)
        return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    // Static, so the vtable outlives the registration. Only method calls are handled; there is no
    // property getter or setter.
    static const GDBusInterfaceVTable vtable { &NotificationServer::onMethodCall, nullptr, nullptr, {} };
    m_registration
        = g_dbus_connection_register_object(m_connection, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // `this` is the user data for both the registration and the name callback, so the server must
    // stay alive until the destructor has released them.
    m_owner = g_bus_own_name_on_connection(
        m_connection, kName, G_BUS_NAME_OWNER_FLAGS_REPLACE,
        +[](GDBusConnection*, const char*, gpointer self) { static_cast<NotificationServer*>(self)->m_owned = true; },
        nullptr, this, nullptr);
}

NotificationServer::~NotificationServer()
{
    if (m_owner)
        g_bus_unown_name(m_owner);
    if (m_registration)
        g_dbus_connection_unregister_object(m_connection, m_registration);
    if (m_connection)
        g_object_unref(m_connection);
}

bool NotificationServer::waitUntilOwned(int timeoutMs)
{
    return pumpUntil([this] { return m_owned; }, timeoutMs);
}

void NotificationServer::click(guint32 id)
{
    // A null destination broadcasts the signal. "default" is the action key the client receives
    // for a click.
    g_dbus_connection_emit_signal(
        m_connection, nullptr, kPath, kName, "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
}

void NotificationServer::onMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    auto* server = static_cast<NotificationServer*>(self);
    const std::string name = method;
    if (name == "Notify") {
        const char *appName = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        // "&s" borrows strings from `parameters`, valid only during this call; Notification copies
        // them into std::string. "as" yields an iterator and "@a{sv}" a new reference, and both
        // are freed below.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &appName, &replaces, &icon, &summary, &body, &actions, &hints,
            &timeout);
        // A nonzero replace id is reused as the id. Otherwise ids count up from 1: the first
        // Notify gets 1, the second 2. A replacing call is added as a new entry, not merged into
        // the old one.
        Notification shown { replaces ? replaces : server->m_nextId++, appName, summary, body, {} };
        const char* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action))
            shown.actions.emplace_back(action);
        g_variant_iter_free(actions);
        g_variant_unref(hints);
        server->m_shown.push_back(shown);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
    } else if (name == "GetCapabilities") {
        ++server->m_capabilityQueries;
        // The null entry ends the string array. With markup off, the third slot is already null,
        // so the list stops after "body".
        const char* capabilities[] = { "actions", "body", server->m_bodyMarkup ? "body-markup" : nullptr, nullptr };
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "veltan", "1", "1.2"));
    } else {
        // CloseNotification and any other method get an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

} // namespace testsupport
