#include "session/SessionUpkeep.hpp"

#include "base/RetryDelay.hpp"

namespace session {

SessionUpkeep::SessionUpkeep(SessionStore& store)
    : m_store(store)
{
    m_phase = store.phase.observeNow([this](SessionStore::Phase phase) { follow(phase); });
    m_waiting = store.waitingForHub.observeNow([this](bool waiting) { followWaiting(waiting); });
    m_networkChanged = base::SignalConnection(
        g_network_monitor_get_default(), "network-changed", G_CALLBACK(&SessionUpkeep::onNetworkChanged), this);
    // The system bus may be missing (a container, a test); the look every few seconds then
    // notices a wake a little later.
    g_bus_get(G_BUS_TYPE_SYSTEM, m_cancel.get(), &SessionUpkeep::onSystemBus, this);
}

SessionUpkeep::~SessionUpkeep()
{
    m_phase.reset();
    m_waiting.reset();
    stopReconnecting();
    if (m_timer)
        g_source_remove(m_timer);
    if (m_sleepSubscription)
        g_dbus_connection_signal_unsubscribe(m_systemBus.get(), m_sleepSubscription);
}

void SessionUpkeep::follow(SessionStore::Phase phase)
{
    const bool signedIn = phase == SessionStore::Phase::signedIn;
    if (signedIn && !m_timer) {
        m_timer = g_timeout_add_seconds(kLookSeconds, &SessionUpkeep::onLook, this);
        m_store.refreshIfDue();
    } else if (!signedIn && m_timer) {
        g_source_remove(m_timer);
        m_timer = 0;
    }
}

void SessionUpkeep::followWaiting(bool waiting)
{
    if (!waiting) {
        stopReconnecting();
        m_reconnectAttempts = 0;
    } else if (!m_reconnectTimer) {
        const auto delay = base::retryDelay(m_reconnectAttempts++);
        m_reconnectTimer = g_timeout_add(static_cast<guint>(delay.count()), &SessionUpkeep::onReconnect, this);
    }
}

void SessionUpkeep::stopReconnecting()
{
    if (m_reconnectTimer)
        g_source_remove(m_reconnectTimer);
    m_reconnectTimer = 0;
}

gboolean SessionUpkeep::onReconnect(gpointer self)
{
    auto* upkeep = static_cast<SessionUpkeep*>(self);
    upkeep->m_reconnectTimer = 0;
    upkeep->m_store.retryConnection();
    // Still waiting (the attempt runs, or failed at once): the next one comes later.
    upkeep->followWaiting(upkeep->m_store.waitingForHub());
    return G_SOURCE_REMOVE;
}

gboolean SessionUpkeep::onLook(gpointer self)
{
    static_cast<SessionUpkeep*>(self)->m_store.refreshIfDue();
    return G_SOURCE_CONTINUE;
}

void SessionUpkeep::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self)
{
    if (!available)
        return;
    auto* upkeep = static_cast<SessionUpkeep*>(self);
    upkeep->m_store.refreshIfDue();
    upkeep->m_store.retryConnection();
}

void SessionUpkeep::onSystemBus(GObject*, GAsyncResult* result, gpointer self)
{
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus)
        return; // none, or the upkeep is gone (cancelled)
    auto* upkeep = static_cast<SessionUpkeep*>(self);
    upkeep->m_systemBus = base::GRef<GDBusConnection>::adopt(bus);
    upkeep->m_sleepSubscription = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.login1",
        "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &SessionUpkeep::onPrepareForSleep, upkeep, nullptr);
}

void SessionUpkeep::onPrepareForSleep(
    GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self)
{
    gboolean goingToSleep = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        g_variant_get(parameters, "(b)", &goingToSleep);
    if (!goingToSleep)
        static_cast<SessionUpkeep*>(self)->m_store.refreshIfDue();
}

} // namespace session
