/*
 * Checks one-shot and repeating timers run by the GLib main loop: a running one-shot sees its
 * handle inactive and can rearm it, a handle leaving scope keeps its callback from running, and a
 * repeating timer fires until removed.
 */
#include "base/SourceId.hpp"

#include <gtest/gtest.h>

namespace {
void pumpUntil(const bool& done)
{
    // The wait is capped at five seconds, so a timer that never fires fails the test instead of
    // hanging it.
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
}
} // namespace

TEST(SourceId, AOneShotRunsOnceAndMayRearmItselfAndADroppedTimerNeverRuns)
{
    base::SourceId once;
    int runs = 0;
    bool done = false;
    base::runOnceAfter(once, 0, [&] {
        ++runs;
        EXPECT_FALSE(once.active());
        base::runOnceAfter(once, 1, [&] {
            ++runs;
            done = true;
        });
    });
    pumpUntil(done);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(once.active());

    bool dropped = false;
    {
        base::SourceId never;
        base::runOnceAfter(never, 0, [&] { dropped = true; });
    }
    int ticks = 0;
    bool enough = false;
    auto every = base::runEvery(1, [&] { enough = ++ticks >= 3; });
    pumpUntil(enough);
    every.remove();
    EXPECT_FALSE(dropped);
    EXPECT_EQ(ticks, 3);
}
