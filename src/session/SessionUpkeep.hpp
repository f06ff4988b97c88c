// Keeps the session going without the user: renews it ahead of the pages (the store is asked
// every few seconds while signed in, and at once when the machine wakes from suspend or the
// network returns, since timers do not run during a suspend and the session may have come
// due meanwhile), and, while a kept session waits for the hub, tries to reach it again with
// a backoff and at once when the network returns.
#pragma once

#include "base/GRef.hpp"
#include "base/GioAwait.hpp"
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
    void follow(SessionStore::Phase phase);
    void followWaiting(bool waiting);

    SessionStore& m_store;
    base::SourceId m_timer;
    base::SourceId m_reconnectTimer;
    unsigned m_reconnectAttempts = 0;
    base::CancelScope m_cancel;
    base::GRef<GDBusConnection> m_systemBus;
    guint m_sleepSubscription = 0;
    base::Subscription m_phase;
    base::Subscription m_waiting;
    base::SignalConnection m_networkChanged;
};

} // namespace session
