// How long to wait before trying again something that needs the hub while it cannot be
// reached: soon at first, then rarer, so that a long outage costs next to nothing.
#pragma once

#include <algorithm>
#include <chrono>

namespace base {

// The wait before the `attempt`-th automatic retry (0 for the first): 2 seconds, doubled
// each time, never more than a minute.
inline std::chrono::milliseconds retryDelay(unsigned attempt)
{
    constexpr std::chrono::milliseconds first { 2000 };
    constexpr std::chrono::milliseconds most { 60000 };
    // Past five doublings the delay is at its ceiling anyway; the shift never overflows.
    const unsigned doublings = std::min(attempt, 5u);
    return std::min(first * (1u << doublings), most);
}

} // namespace base
