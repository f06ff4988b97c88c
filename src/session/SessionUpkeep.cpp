#include "session/SessionUpkeep.hpp"

#include "base/AppName.hpp"
#include "base/DecisionLog.hpp"
#include "base/GUnique.hpp"
#include "base/RetryDelay.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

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
    releaseSleepLock();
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
    } else if (m_store.notice() == Notice::certificateRefused) {
        // The same certificate would be refused again: the user's "Zkusit znovu" (or the
        // network coming back) tries again, not a timer.
        m_reconnectTimer.remove();
        base::logDecision("session", "the hub's certificate was refused: not trying again by itself");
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
    upkeep->takeSleepLock();
}

void SessionUpkeep::takeSleepLock()
{
    if (!m_systemBus || m_sleepLock >= 0 || m_askingForSleepLock)
        return;
    m_askingForSleepLock = true;
    g_dbus_connection_call_with_unix_fd_list(m_systemBus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep", base::kAppName, "Obnovuje přihlášení k hubu před uspáním", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, m_cancel.get(), &SessionUpkeep::onSleepLock, this);
}

void SessionUpkeep::onSleepLock(GObject* bus, GAsyncResult* result, gpointer self)
{
    GUnixFDList* fds = nullptr;
    base::GErrorOut error;
    base::GUnique<GVariant> reply(
        g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(bus), &fds, result, error.out()));
    auto fdList = base::GRef<GUnixFDList>::adopt(fds);
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return; // the upkeep is gone
    auto* upkeep = static_cast<SessionUpkeep*>(self);
    upkeep->m_askingForSleepLock = false;
    gint32 index = -1;
    if (reply)
        g_variant_get(reply.get(), "(h)", &index);
    const int fd = fdList && index >= 0 ? g_unix_fd_list_get(fdList.get(), index, nullptr) : -1;
    if (fd < 0) {
        // No logind, or not allowed: the sleep does not wait.
        base::logDecision("renewal", "no sleep delay lock: a sleep does not wait for the renewal");
        return;
    }
    upkeep->m_sleepLock = fd;
}

void SessionUpkeep::releaseSleepLock()
{
    m_sleepDeadline.remove();
    if (m_sleepLock >= 0)
        close(std::exchange(m_sleepLock, -1));
}

base::Task<void> SessionUpkeep::prepareForSleep()
{
    auto alive = m_lifetime.token();
    // Whatever happens to the renewal, the sleep is let go after a few seconds.
    base::runOnceAfter(m_sleepDeadline, kSleepDelayMs, [this] {
        base::logDecision("renewal", "going to sleep: the renewal took too long, letting the sleep go");
        releaseSleepLock();
    });
    co_await m_store.renewBeforeSleep();
    if (alive)
        releaseSleepLock();
}

void SessionUpkeep::onPrepareForSleep(
    GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self)
{
    gboolean goingToSleep = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        g_variant_get(parameters, "(b)", &goingToSleep);
    auto* upkeep = static_cast<SessionUpkeep*>(self);
    if (goingToSleep) {
        base::spawn(upkeep->prepareForSleep());
        return;
    }
    base::logDecision("renewal", "woke from suspend: looking at the session");
    // Held again for the next sleep.
    upkeep->takeSleepLock();
    upkeep->m_store.refreshIfDue();
}

} // namespace session
