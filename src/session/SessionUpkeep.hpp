// Keeps the session going without the user: renews it ahead of the pages (the store is asked
// every few seconds while signed in, and at once when the machine wakes from suspend or the
// network returns, since timers do not run during a suspend and the session may have come
// due meanwhile), and, while a kept session waits for the hub, tries to reach it again with
// a backoff and at once when the network returns. Before the machine sleeps, it has the store
// renew a session past half its lifetime, holding the sleep back a few seconds for that.
#pragma once

#include "base/GRef.hpp"
#include "base/GioAwait.hpp"
#include "base/Lifetime.hpp"
#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"
#include "base/Subscription.hpp"
#include "session/SessionStore.hpp"

#include <gio/gio.h>

namespace session {

class SessionUpkeep {
public:
    // How often the store is asked while signed in: a renewal is due for a while (a quarter
    // of the lifetime, or at least the last 150 s, before the pages' 120 s), so this is
    // always in time, and a look at the clock costs nothing.
    static constexpr unsigned kLookSeconds = 15;
    // How long a sleep is held back for the renewal before it, at most (logind itself lets
    // the sleep go after its InhibitDelayMaxSec, 5 s by default).
    static constexpr unsigned kSleepDelayMs = 4000;

    // `store` must outlive the upkeep.
    explicit SessionUpkeep(SessionStore& store);
    ~SessionUpkeep();
    SessionUpkeep(const SessionUpkeep&) = delete;
    SessionUpkeep& operator=(const SessionUpkeep&) = delete;

private:
    void onReconnect();
    void onNetworkChanged(bool available);
    static void onSystemBus(GObject*, GAsyncResult* result, gpointer self);
    static void onPrepareForSleep(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self);
    // Asks logind to hold every sleep back until this process lets it go (a "delay" lock);
    // without the lock, the sleep does not wait for the renewal before it.
    void takeSleepLock();
    static void onSleepLock(GObject* bus, GAsyncResult* result, gpointer self);
    void releaseSleepLock();
    base::Task<void> prepareForSleep();
    void follow(SessionStore::Phase phase);
    void followWaiting(bool waiting);

    SessionStore& m_store;
    base::SourceId m_timer;
    base::SourceId m_reconnectTimer;
    unsigned m_reconnectAttempts = 0;
    base::CancelScope m_cancel;
    base::GRef<GDBusConnection> m_systemBus;
    guint m_sleepSubscription = 0;
    // The lock's file descriptor, -1 when none is held.
    int m_sleepLock = -1;
    bool m_askingForSleepLock = false;
    base::SourceId m_sleepDeadline;
    base::Lifetime m_lifetime;
    base::Subscription m_phase;
    base::Subscription m_waiting;
    base::SignalConnection m_networkChanged;
};

} // namespace session
