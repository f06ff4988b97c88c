/*
 * Owns a private cancellable that is cancelled either by forwarding the owner's cancellation or by
 * a one-shot timer, and records which of the two came first as expired.
 */
#include "session/OperationDeadline.hpp"

namespace session {

OperationDeadline::OperationDeadline(GCancellable* owner, unsigned timeoutMs)
    : m_owner(base::GRef<GCancellable>::retain(owner))
    , m_cancellable(base::GRef<GCancellable>::adopt(g_cancellable_new()))
{
    // Runs the handler at once when the owner is already cancelled.
    if (m_owner)
        m_handler = g_cancellable_connect(
            m_owner.get(), G_CALLBACK(&OperationDeadline::onOwnerCancelled), m_cancellable.get(), nullptr);
    arm(timeoutMs);
}

void OperationDeadline::arm(unsigned timeoutMs)
{
    base::runOnceAfter(m_timer, timeoutMs, [this] {
        m_expired = true;
        g_cancellable_cancel(m_cancellable.get());
    });
}

void OperationDeadline::restart(unsigned timeoutMs)
{
    // Once expired the cancellable stays cancelled, so re-arming would change nothing.
    if (!m_expired)
        arm(timeoutMs);
}

OperationDeadline::~OperationDeadline()
{
    m_timer.remove();
    // The handler is 0 without an owner, or when g_cancellable_connect ran it at once.
    if (m_handler)
        g_cancellable_disconnect(m_owner.get(), m_handler);
}

void OperationDeadline::onOwnerCancelled(GCancellable*, gpointer operation)
{
    g_cancellable_cancel(static_cast<GCancellable*>(operation));
}

} // namespace session
