#include "desktop/HeapQuietSteps.hpp"

namespace desktop {

HeapQuietCheck checkHeapQuiet(std::chrono::microseconds quietFor, std::size_t trimsDone)
{
    if (trimsDone >= kHeapQuietSteps.size())
        return {};
    const auto due = kHeapQuietSteps[trimsDone];
    if (quietFor < due)
        return { false, due - quietFor };
    const std::size_t next = trimsDone + 1;
    if (next == kHeapQuietSteps.size())
        return { true, std::nullopt };
    // A check that comes late (the process was stopped, the machine slept, the loop was busy)
    // may already be past the next step too. The next step then counts from now, so that what
    // the engine's own timers free on waking is handed back as well; a delay is never negative.
    const auto untilNext = kHeapQuietSteps[next] - quietFor;
    const auto gap = kHeapQuietSteps[next] - kHeapQuietSteps[trimsDone];
    return { true, untilNext > std::chrono::microseconds::zero() ? untilNext : gap };
}

} // namespace desktop
