// A cancellable for one GIO operation that fires when its owner is cancelled or when the
// operation runs out of time, so that no wait on an outside service is unbounded.
#pragma once

#include "base/GRef.hpp"
#include "base/SourceId.hpp"

#include <gio/gio.h>

namespace session {

// Lives in the coroutine frame that awaits the operation; the frame outlives the wait.
class OperationDeadline {
public:
    OperationDeadline(GCancellable* owner, unsigned timeoutMs);
    ~OperationDeadline();
    OperationDeadline(const OperationDeadline&) = delete;
    OperationDeadline& operator=(const OperationDeadline&) = delete;

    // Pass this to the operation.
    GCancellable* cancellable() const { return m_cancellable.get(); }
    // Whether the time ran out (rather than the owner going away).
    bool expired() const { return m_expired; }
    // Starts the wait again, `timeoutMs` from now, unless the time has run out already: for an
    // operation that waits for the user on its way.
    void restart(unsigned timeoutMs);

private:
    void arm(unsigned timeoutMs);
    static void onOwnerCancelled(GCancellable* owner, gpointer operation);

    base::GRef<GCancellable> m_owner;
    base::GRef<GCancellable> m_cancellable;
    gulong m_handler = 0;
    base::SourceId m_timer;
    bool m_expired = false;
};

} // namespace session
