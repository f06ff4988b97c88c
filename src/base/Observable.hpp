// A value that tells its observers when it is written.
#pragma once

#include "base/Subscription.hpp"

#include <deque>
#include <functional>
#include <sigc++/signal.h>
#include <utility>

namespace base {

enum class Notify {
    // Observers hear only of writes that change the value.
    OnChange,
    // Observers hear of every write, even of an equal value (counters, records
    // whose identity matters more than their contents).
    Always,
};

// Holds a value on the main thread and notifies observers with the new value.
//
// A `set` made by an observer while observers are being notified is queued and
// delivered after the current round, so that every observer sees every value in
// the order it was written, never a later value before an earlier one.
template <typename T> class Observable {
public:
    explicit Observable(T initial = T {}, Notify notify = Notify::OnChange)
        : m_value(std::move(initial))
        , m_notify(notify)
    {
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return m_value; }
    const T& operator()() const { return m_value; }

    void set(T value)
    {
        if (m_notifying) {
            const T& latest = m_pending.empty() ? m_value : m_pending.back();
            if (m_notify == Notify::Always || !(latest == value))
                m_pending.push_back(std::move(value));
            return;
        }
        if (m_notify == Notify::OnChange && m_value == value)
            return;
        m_value = std::move(value);
        deliver();
    }

    // The callback receives each new value; the registration lasts as long as the
    // returned subscription.
    [[nodiscard]] Subscription observe(std::function<void(const T&)> callback)
    {
        return Subscription(m_changed.connect(std::move(callback)));
    }

    // Calls `callback` with the current value at once, then with each new value: what a
    // view needs to draw its first state and every later one through the same code.
    [[nodiscard]] Subscription observeNow(std::function<void(const T&)> callback)
    {
        callback(m_value);
        return observe(std::move(callback));
    }

private:
    void deliver()
    {
        m_notifying = true;
        m_changed.emit(m_value);
        while (!m_pending.empty()) {
            m_value = std::move(m_pending.front());
            m_pending.pop_front();
            m_changed.emit(m_value);
        }
        m_notifying = false;
    }

    T m_value;
    Notify m_notify;
    bool m_notifying = false;
    std::deque<T> m_pending;
    sigc::signal<void(const T&)> m_changed;
};

} // namespace base
