/*
 * Starts GTK and libadwaita once per process, remembers whether a display opened, and runs the
 * default main context in bounded steps. pumpUntil arms a one-shot timer that sets a flag on its
 * own stack frame, then iterates until the predicate or that flag holds. pumpQueuedWork builds on
 * it with a low-priority idle callback.
 */
#include "support/gtk/GtkTestEnvironment.hpp"

#include "app/AppStyles.hpp"

#include <adwaita.h>

extern "C" void hub_resources_register_resource(void);

namespace testsupport {
namespace {
    bool g_display = false;
}

bool initGtkOnce()
{
    // The lambda runs once, through the static's initialisation. Every later call returns that
    // first result, so a display that failed to open is never tried again.
    static bool initialised = [] {
        hub_resources_register_resource();
        if (!gtk_init_check())
            return false;
        adw_init();
        // The window's own look, as a user sees it.
        app::installAppStyles(gdk_display_get_default());
        g_display = true;
        return true;
    }();
    return initialised;
}

bool haveDisplay() { return g_display; }

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    bool timedOut = false;
    // The timer writes into `timedOut` on this frame. It is removed below unless it has already
    // fired and removed itself, so it never outlives the call.
    guint timer = g_timeout_add(
        static_cast<guint>(timeoutMs),
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done() && !timedOut)
        g_main_context_iteration(nullptr, TRUE);
    if (!timedOut)
        g_source_remove(timer);
    // Asked again so that a predicate that became true in the last iteration still counts, even
    // when the timer fired in that same iteration.
    return done();
}

void pumpQueuedWork()
{
    bool idle = false;
    // At G_PRIORITY_LOW this runs only once no default-priority source is ready, so reaching it
    // means the queued work has run.
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &idle, nullptr);
    pumpUntil([&] { return idle; });
}

} // namespace testsupport
