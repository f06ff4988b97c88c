/*
 * Computes the moment the client renews a session ahead of the pages.
 */
#include "session/RefreshAhead.hpp"

#include <algorithm>
#include <cmath>

namespace session {

std::optional<double> refreshAheadAt(const BackendSession& session)
{
    if (!std::isfinite(session.expiresIn) || !std::isfinite(session.expiresAt)
        || session.expiresIn < kShortestLifetimeRenewedAhead)
        return std::nullopt;
    // E.g. expiresIn 3600 gives expiresAt − 900; expiresIn 400 gives expiresAt − 150.
    return session.expiresAt - std::max(session.expiresIn / 4, kRefreshAheadSeconds);
}

} // namespace session
