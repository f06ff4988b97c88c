// The backend's clock as the client knows it: how far the machine's clock is from the backend's,
// learnt from answers that carry the backend's time, so that every "due" and "expired" decision
// about backend times (a token's `exp`, a session's `expires_at`) is made in the backend's clock.
#pragma once

#include <optional>

namespace session {

class BackendClock {
public:
    // A machine clock further off than this (either way) is worth telling the user about: other
    // sites will fail too.
    static constexpr double kNoticeableOffset = 300;
    // Samples closer than this to the offset already known are the network's delay and the
    // one-second resolution of the samples, not a change of the clock.
    static constexpr double kJitter = 2;

    // Learns from the backend's time `backendTime` (a token's `iat` in an answer just received,
    // or the answer's Date) seen at the machine's time `localTime`.
    void learn(double backendTime, double localTime);
    // Starts from an offset known before (kept with the session), until an answer says more.
    void assume(double offset);

    // Backend time minus machine time, in seconds; 0 until something was learnt.
    double offset() const { return m_offset.value_or(0); }
    bool known() const { return m_offset.has_value(); }
    double toBackend(double localTime) const { return localTime + offset(); }
    double toLocal(double backendTime) const { return backendTime - offset(); }
    // Whether the machine's clock is noticeably wrong.
    bool machineClockIsOff() const;

private:
    std::optional<double> m_offset;
};

} // namespace session
