// When the client renews the session itself, before any page would.
#pragma once

#include "session/BackendSession.hpp"

#include <optional>

namespace session {

// The pages' web client renews its session once fewer than 120 s remain (four of its 30 s
// looks), and counts it as expired 90 s before it ends. The client renews it while at least
// this much remains, so that a page never finds the session due and the two never spend the
// same refresh token.
inline constexpr double kRefreshAheadSeconds = 150;
// Sessions issued for less than this leave no time worth taking ahead of the pages: the
// pages renew them, and the client adopts what they hand over.
inline constexpr double kShortestLifetimeRenewedAhead = kRefreshAheadSeconds + 30;

// When the client renews `session`: a quarter of its lifetime before it expires, and never
// later than kRefreshAheadSeconds before. None for a lifetime too short to be ahead.
std::optional<double> refreshAheadAt(const BackendSession& session);

} // namespace session
