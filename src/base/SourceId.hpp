// A GLib main-loop source (a timeout or an idle) that is removed when this handle goes away or
// is replaced: the one way the code keeps a timer.
#pragma once

#include <functional>
#include <glib.h>
#include <utility>

namespace base {

class SourceId {
public:
    SourceId() = default;
    // Takes over a source id returned by g_timeout_add and its kin.
    explicit SourceId(guint id)
        : m_id(id)
    {
    }
    SourceId(const SourceId&) = delete;
    SourceId& operator=(const SourceId&) = delete;
    SourceId(SourceId&& other) noexcept
        : m_id(std::exchange(other.m_id, 0))
    {
    }
    SourceId& operator=(SourceId&& other) noexcept
    {
        if (this != &other) {
            remove();
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~SourceId() { remove(); }

    // Removes the source, if any.
    void remove()
    {
        if (m_id != 0)
            g_source_remove(std::exchange(m_id, 0));
    }
    // Called from a source's own callback when it returns G_SOURCE_REMOVE, as GLib removes it.
    void forget() { m_id = 0; }
    bool active() const { return m_id != 0; }
    explicit operator bool() const { return active(); }

private:
    guint m_id = 0;
};

// Runs `callback` every `milliseconds` for as long as the returned handle lives; dropping or
// resetting the handle is the only way it stops.
[[nodiscard]] inline SourceId runEvery(guint milliseconds, std::function<void()> callback)
{
    return SourceId(g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_CONTINUE;
        },
        new std::function<void()>(std::move(callback)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); }));
}

namespace detail {
    // One run of a callback kept by its owner's handle, which is cleared before it runs.
    inline SourceId runOnce(SourceId& handle, std::function<void()> callback,
        const std::function<guint(GSourceFunc, gpointer, GDestroyNotify)>& add)
    {
        struct Once {
            SourceId* handle;
            std::function<void()> callback;
        };
        return SourceId(add(
            +[](gpointer data) -> gboolean {
                auto* self = static_cast<Once*>(data);
                self->handle->forget();
                auto callback = std::move(self->callback);
                callback();
                return G_SOURCE_REMOVE;
            },
            new Once { &handle, std::move(callback) }, +[](gpointer data) { delete static_cast<Once*>(data); }));
    }
} // namespace detail

// Runs `callback` once after `milliseconds` (0: from the next turn of the loop at default
// priority, before GTK lays out and draws) unless the returned handle goes first. `handle` is
// the caller's own member the source is kept in: it is cleared before the callback runs, so
// the callback may set it anew.
inline void runOnceAfter(SourceId& handle, guint milliseconds, std::function<void()> callback)
{
    handle = detail::runOnce(
        handle, std::move(callback), [milliseconds](GSourceFunc run, gpointer data, GDestroyNotify drop) {
            return g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run, data, drop);
        });
}

// Runs `callback` once when the loop is idle (at the default idle priority: after GTK has laid
// out and drawn what was pending; G_PRIORITY_HIGH_IDLE runs before that), unless `handle` goes
// first; `handle` as for runOnceAfter.
inline void runWhenIdle(SourceId& handle, std::function<void()> callback, int priority = G_PRIORITY_DEFAULT_IDLE)
{
    handle
        = detail::runOnce(handle, std::move(callback), [priority](GSourceFunc run, gpointer data, GDestroyNotify drop) {
              return g_idle_add_full(priority, run, data, drop);
          });
}

} // namespace base
