#include "session/KeyringRetry.hpp"

#include <algorithm>

namespace session {

KeyringRetry::KeyringRetry(SessionStore& store)
    : m_store(store)
{
    m_watch = g_bus_watch_name(G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
        &KeyringRetry::onServiceAppeared, nullptr, this, nullptr);
    m_pending = store.storagePending.observeNow([this](bool pending) { follow(pending); });
}

KeyringRetry::~KeyringRetry()
{
    m_pending.reset();
    stopTimer();
    g_bus_unwatch_name(m_watch);
}

void KeyringRetry::onServiceAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self)
{
    // A service that has just started holds nothing of ours yet: worth trying at once.
    static_cast<KeyringRetry*>(self)->m_store.retryStorage();
}

gboolean KeyringRetry::onTimer(gpointer self)
{
    auto* retry = static_cast<KeyringRetry*>(self);
    retry->m_timer = 0;
    // Each try may bring up the keyring's unlock prompt, so they grow rarer.
    retry->m_delaySeconds = std::min(retry->m_delaySeconds * 2, kLongestDelaySeconds);
    retry->m_store.retryStorage();
    // A failed try reports pending again, which schedules the next one.
    if (retry->m_store.storagePending() && !retry->m_timer)
        retry->m_timer = g_timeout_add_seconds(retry->m_delaySeconds, &KeyringRetry::onTimer, retry);
    return G_SOURCE_REMOVE;
}

void KeyringRetry::follow(bool pending)
{
    if (!pending) {
        stopTimer();
        m_delaySeconds = kFirstDelaySeconds;
        return;
    }
    if (!m_timer)
        m_timer = g_timeout_add_seconds(m_delaySeconds, &KeyringRetry::onTimer, this);
}

void KeyringRetry::stopTimer()
{
    if (m_timer)
        g_source_remove(m_timer);
    m_timer = 0;
}

} // namespace session
