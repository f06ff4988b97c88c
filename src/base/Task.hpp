// Lazy coroutine tasks, a detached starter, a hand-resolved awaitable and a starter whose
// result is awaited later.
//
// A `Task<T>` does nothing until it is awaited; awaiting it runs it on the awaiting
// thread until its first suspension. Tasks know no event loop: whatever resumes a
// suspended task (a GLib callback, a test releasing a fake answer) runs it further on
// its own stack. In this application that is always the main thread.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

template <typename T = void> class Task;
template <typename T> struct TaskPromise;

namespace detail {

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename Promise> std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept
        {
            // Symmetric transfer back to whoever awaited the task, without growing the stack.
            if (auto continuation = done.promise().continuation)
                return continuation;
            return std::noop_coroutine();
        }
        void await_resume() const noexcept { }
    };

    struct PromiseBase {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    template <typename Promise> class TaskBase {
    public:
        TaskBase(TaskBase&& other) noexcept
            : m_handle(std::exchange(other.m_handle, {}))
        {
        }
        TaskBase& operator=(TaskBase&& other) noexcept
        {
            if (this != &other) {
                if (m_handle)
                    m_handle.destroy();
                m_handle = std::exchange(other.m_handle, {});
            }
            return *this;
        }
        ~TaskBase()
        {
            if (m_handle)
                m_handle.destroy();
        }

        bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept
        {
            m_handle.promise().continuation = caller;
            return m_handle;
        }

    protected:
        explicit TaskBase(std::coroutine_handle<Promise> handle)
            : m_handle(handle)
        {
        }
        void rethrowIfFailed() const
        {
            if (m_handle.promise().error)
                std::rethrow_exception(m_handle.promise().error);
        }
        std::coroutine_handle<Promise> m_handle;
    };

} // namespace detail

template <typename T> struct TaskPromise : detail::PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    template <typename U> void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
};

template <> struct TaskPromise<void> : detail::PromiseBase {
    Task<void> get_return_object();
    void return_void() const noexcept { }
};

template <typename T> class [[nodiscard]] Task : public detail::TaskBase<TaskPromise<T>> {
public:
    using promise_type = TaskPromise<T>;

    T await_resume()
    {
        this->rethrowIfFailed();
        if constexpr (!std::is_void_v<T>)
            return std::move(*this->m_handle.promise().value);
    }

private:
    friend struct TaskPromise<T>;
    explicit Task(std::coroutine_handle<promise_type> handle)
        : detail::TaskBase<promise_type>(handle)
    {
    }
};

template <typename T> Task<T> TaskPromise<T>::get_return_object()
{
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object()
{
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

namespace detail {
    // A root coroutine that owns itself: it starts at once and frees its frame when done.
    struct Detached {
        struct promise_type {
            Detached get_return_object() const noexcept { return {}; }
            std::suspend_never initial_suspend() const noexcept { return {}; }
            std::suspend_never final_suspend() const noexcept { return {}; }
            void return_void() const noexcept { }
            // A root task has nobody to report to; an escaping exception is a bug.
            void unhandled_exception() const noexcept { std::terminate(); }
        };
    };
    inline Detached runDetached(Task<void> task) { co_await task; }
} // namespace detail

// Starts `task` now and lets it run to completion on its own; it owns its frame.
inline void spawn(Task<void> task) { detail::runDetached(std::move(task)); }

// An awaitable resolved by hand: whoever holds a copy can `resolve` it once, which
// resumes every coroutine waiting on it, in the order they started waiting. Fakes use it
// to release answers one at a time; adapters use it to turn a callback into an await.
template <typename T> class Deferred {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Deferred()
        : m_state(std::make_shared<State>())
    {
    }

    bool resolved() const { return m_state->value.has_value(); }
    bool awaited() const { return !m_state->waiters.empty(); }

    void resolve(T value)
    {
        if (m_state->value)
            return;
        auto state = m_state; // keep the state alive while waiters run
        state->value.emplace(std::move(value));
        auto waiters = std::move(state->waiters);
        for (auto waiter : waiters)
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        T await_resume() const { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter { m_state }; }

private:
    std::shared_ptr<State> m_state;
};

namespace detail {
    template <typename T> Task<void> resolveWith(Task<T> task, Deferred<T> done) { done.resolve(co_await task); }
} // namespace detail

// Starts `task` now, to run beside whatever the caller does next; its result is awaited from
// the returned Deferred later (or never: the task still runs to completion).
template <typename T> Deferred<T> startNow(Task<T> task)
{
    Deferred<T> result;
    spawn(detail::resolveWith(std::move(task), result));
    return result;
}

} // namespace base
