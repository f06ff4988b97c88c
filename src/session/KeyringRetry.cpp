#include "session/KeyringRetry.hpp"

#include "base/DecisionLog.hpp"

#include <algorithm>

namespace session {

KeyringRetry::KeyringRetry(SessionStore& store)
    : m_store(store)
{
    m_watch = g_bus_watch_name(G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
        &KeyringRetry::onServiceAppeared, nullptr, this, nullptr);
    m_pending = store.storagePending.observeNow([this](bool pending) { follow(pending); });
    m_waiting = store.waitingForKeyring.observeNow([this](bool waiting) { followWaiting(waiting); });
}

KeyringRetry::~KeyringRetry()
{
    m_pending.reset();
    m_waiting.reset();
    m_timer.remove();
    m_lookAgain.remove();
    g_bus_unwatch_name(m_watch);
}

void KeyringRetry::onServiceAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self)
{
    // A service that has just started holds nothing of ours yet: worth trying at once.
    base::logDecision("keyring", "the secret service appeared");
    auto* retry = static_cast<KeyringRetry*>(self);
    retry->m_store.retryStorage();
    retry->m_store.retryKeyring();
}

void KeyringRetry::followWaiting(bool waiting)
{
    // Unlocking announces nothing either, but looking (without an unlock prompt) costs one
    // call to the service.
    if (!waiting)
        m_lookAgain.remove();
    else if (!m_lookAgain)
        m_lookAgain = base::runEvery(kLookAgainSeconds * 1000, [this] { m_store.retryKeyring(); });
}

void KeyringRetry::onTimer()
{
    // Each try may bring up the keyring's unlock prompt, so they grow rarer.
    m_delaySeconds = std::min(m_delaySeconds * 2, kLongestDelaySeconds);
    m_store.retryStorage();
    // A failed try reports pending again, which schedules the next one.
    if (m_store.storagePending() && !m_timer)
        schedule();
}

void KeyringRetry::follow(bool pending)
{
    if (!pending) {
        m_timer.remove();
        m_delaySeconds = kFirstDelaySeconds;
        return;
    }
    if (!m_timer)
        schedule();
}

void KeyringRetry::schedule()
{
    base::logDecision("keyring", "a write waits: trying again in ", m_delaySeconds, " s");
    base::runOnceAfter(m_timer, m_delaySeconds * 1000, [this] { onTimer(); });
}

} // namespace session
