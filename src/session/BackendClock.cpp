/*
 * Keeps one offset, backend time minus machine time: learn replaces it with each finite sample
 * more than kJitter away from the known offset, and assume sets it without that check.
 */
#include "session/BackendClock.hpp"

#include <cmath>

namespace session {

void BackendClock::learn(double backendTime, double localTime)
{
    if (!std::isfinite(backendTime) || !std::isfinite(localTime))
        return;
    const double sample = backendTime - localTime;
    if (m_offset && std::abs(sample - *m_offset) < kJitter)
        return;
    m_offset = sample;
}

void BackendClock::assume(double offset)
{
    if (std::isfinite(offset))
        m_offset = offset;
}

bool BackendClock::machineClockIsOff() const { return std::abs(offset()) > kNoticeableOffset; }

} // namespace session
