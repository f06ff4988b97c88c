/*
 * Publishes the unread count to launchers over the session bus, and observeNow sends the current
 * count at once.
 */
#include "desktop/LauncherEntry.hpp"

namespace desktop {

LauncherEntry::LauncherEntry(GDBusConnection* connection, base::Observable<int>& unread)
    : m_connection(connection)
{
    m_unread = unread.observeNow([this](int count) { publish(count); });
}

void LauncherEntry::publish(int unread)
{
    if (!m_connection)
        return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // A negative count is sent as 0 and hides the badge, so -1 gives a count of 0 with
    // count-visible set to false.
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(unread > 0 ? unread : 0));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(unread > 0));
    // A broadcast signal: whoever shows launchers listens for it; nobody has to be there.
    g_dbus_connection_emit_signal(m_connection, nullptr, kObjectPath, kInterface, "Update",
        g_variant_new("(sa{sv})", kAppUri, &properties), nullptr);
}

} // namespace desktop
