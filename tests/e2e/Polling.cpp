#include "e2e/Polling.hpp"

#include "support/gtk/GtkTestEnvironment.hpp"

#include <glib.h>

namespace e2e {

bool pollUntil(const std::function<bool()>& done, int timeoutMs, int intervalMs)
{
    const gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    while (true) {
        if (done())
            return true;
        if (g_get_monotonic_time() >= deadline)
            return false;
        // The main loop keeps serving the pending work (the hub's output, child exits).
        testsupport::pumpUntil([] { return false; }, intervalMs);
    }
}

} // namespace e2e
