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
    m_timer = g_timeout_add(timeoutMs, &OperationDeadline::onTimeout, this);
}

OperationDeadline::~OperationDeadline()
{
    if (m_timer)
        g_source_remove(m_timer);
    if (m_handler)
        g_cancellable_disconnect(m_owner.get(), m_handler);
}

gboolean OperationDeadline::onTimeout(gpointer self)
{
    auto* deadline = static_cast<OperationDeadline*>(self);
    deadline->m_timer = 0;
    deadline->m_expired = true;
    g_cancellable_cancel(deadline->m_cancellable.get());
    return G_SOURCE_REMOVE;
}

void OperationDeadline::onOwnerCancelled(GCancellable*, gpointer operation)
{
    g_cancellable_cancel(static_cast<GCancellable*>(operation));
}

} // namespace session
