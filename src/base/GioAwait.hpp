// Awaiting GIO's asynchronous calls: `co_await gioAsync([&](auto cb, auto data) { … })`.
#pragma once

#include "base/GRef.hpp"

#include <coroutine>
#include <gio/gio.h>
#include <utility>

namespace base {

// What a GIO completion hands back: its source object and the result to pass to `*_finish`.
struct GioCompletion {
    GRef<GObject> source;
    GRef<GAsyncResult> result;
};

template <typename Start> class GioAwaiter {
public:
    explicit GioAwaiter(Start start)
        : m_start(std::move(start))
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_waiter = waiter;
        m_start(&GioAwaiter::completed, this);
    }
    GioCompletion await_resume() { return std::move(m_completion); }

private:
    // GIO always completes from the main context, never inside the starting call, so the
    // coroutine is suspended by the time this runs. The awaiter lives in the coroutine
    // frame, which a suspended task keeps alive.
    static void completed(GObject* source, GAsyncResult* result, gpointer self)
    {
        auto* awaiter = static_cast<GioAwaiter*>(self);
        awaiter->m_completion.source = GRef<GObject>::retain(source);
        awaiter->m_completion.result = GRef<GAsyncResult>::retain(result);
        awaiter->m_waiter.resume();
    }

    Start m_start;
    std::coroutine_handle<> m_waiter;
    GioCompletion m_completion;
};

// `start(callback, userData)` must begin exactly one GIO asynchronous call with that
// callback and user data. Pass a GCancellable to the call and check it after the await:
// an owner that went away cancels it in its destructor.
template <typename Start> GioAwaiter<Start> gioAsync(Start start) { return GioAwaiter<Start>(std::move(start)); }

// A GCancellable owned by an object that starts GIO work; cancelled when the object dies.
class CancelScope {
public:
    CancelScope()
        : m_cancellable(GRef<GCancellable>::adopt(g_cancellable_new()))
    {
    }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;
    ~CancelScope() { g_cancellable_cancel(m_cancellable.get()); }

    // A task keeps its own reference so it can look at the flag after its owner is gone.
    GRef<GCancellable> ref() const { return m_cancellable; }
    GCancellable* get() const { return m_cancellable.get(); }

private:
    GRef<GCancellable> m_cancellable;
};

} // namespace base
