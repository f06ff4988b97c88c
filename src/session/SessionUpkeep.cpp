#include "session/SessionUpkeep.hpp"

#include "base/DecisionLog.hpp"
#include "base/RetryDelay.hpp"

namespace session {

SessionUpkeep::SessionUpkeep(SessionStore& store)
    : m_store(store)
{
    m_phase = store.phase.observeNow([this](SessionStore::Phase phase) { follow(phase); });
    m_waiting = store.waitingForHub.observeNow([this](bool waiting) { followWaiting(waiting); });
    m_networkChanged = base::connectSignal<gboolean>(g_network_monitor_get_default(), "network-changed",
        [this](gboolean available) { onNetworkChanged(available != FALSE); });
    // The system bus may be missing (a container, a test); the look every few seconds then
    // notices a wake a little later.
    g_bus_get(G_BUS_TYPE_SYSTEM, m_cancel.get(), &SessionUpkeep::onSystemBus, this);
}

SessionUpkeep::~SessionUpkeep()
{
    m_phase.reset();
    m_waiting.reset();
    m_reconnectTimer.remove();
    m_timer.remove();
    if (m_sleepSubscription)
        g_dbus_connection_signal_unsubscribe(m_systemBus.get(), m_sleepSubscription);
}

void SessionUpkeep::follow(SessionStore::Phase phase)
{
    // A sign-out the backend could not hear is ended there once the launch is settled.
    if (phase != SessionStore::Phase::loading)
        m_store.carryOutPendingRevoke();
    const bool signedIn = phase == SessionStore::Phase::signedIn;
    if (signedIn && !m_timer) {
        m_timer = base::runEvery(kLookSeconds * 1000, [this] { m_store.refreshIfDue(); });
        m_store.refreshIfDue();
    } else if (!signedIn && m_timer) {
        m_timer.remove();
    }
}

void SessionUpkeep::followWaiting(bool waiting)
{
    if (!waiting) {
        m_reconnectTimer.remove();
        m_reconnectAttempts = 0;
    } else if (!m_reconnectTimer) {
        const auto delay = base::retryDelay(m_reconnectAttempts++);
        base::logDecision("session", "waiting for the hub: next try in ", delay.count(), " ms");
        base::runOnceAfter(m_reconnectTimer, static_cast<guint>(delay.count()), [this] { onReconnect(); });
    }
}

void SessionUpkeep::onReconnect()
{
    m_store.retryConnection();
    // Still waiting (the attempt runs, or failed at once): the next one comes later.
    followWaiting(m_store.waitingForHub());
}

void SessionUpkeep::onNetworkChanged(bool available)
{
    if (!available)
        return;
    base::logDecision("renewal", "the network is back: looking at the session");
    m_store.refreshIfDue();
    m_store.retryConnection();
    m_store.carryOutPendingRevoke();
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
    if (goingToSleep)
        return;
    base::logDecision("renewal", "woke from suspend: looking at the session");
    static_cast<SessionUpkeep*>(self)->m_store.refreshIfDue();
}

} // namespace session
