// Tries the session store's failed keyring writes again when the keyring may have become
// usable: whenever the Secret Service appears on the session bus (started again or activated),
// and on a timer that backs off while writes wait, because unlocking announces nothing. A
// launch that could not read the keyring at all looks at it again the same way.
#pragma once

#include "base/SourceId.hpp"
#include "base/Subscription.hpp"
#include "session/SessionStore.hpp"

#include <gio/gio.h>

namespace session {

class KeyringRetry {
public:
    static constexpr unsigned kFirstDelaySeconds = 30;
    static constexpr unsigned kLongestDelaySeconds = 15 * 60;
    // How often a launch that could not read the keyring looks at it again.
    static constexpr unsigned kLookAgainSeconds = 3;

    // `store` must outlive the retry.
    explicit KeyringRetry(SessionStore& store);
    ~KeyringRetry();
    KeyringRetry(const KeyringRetry&) = delete;
    KeyringRetry& operator=(const KeyringRetry&) = delete;

private:
    static void onServiceAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    void onTimer();
    void follow(bool pending);
    void followWaiting(bool waiting);
    void schedule();

    SessionStore& m_store;
    guint m_watch = 0;
    base::SourceId m_timer;
    unsigned m_delaySeconds = kFirstDelaySeconds;
    base::Subscription m_pending;
    base::Subscription m_waiting;
    base::SourceId m_lookAgain;
};

} // namespace session
