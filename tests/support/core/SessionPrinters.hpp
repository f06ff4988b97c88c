// How test failures show sessions: never the tokens, only what identifies the session.
#pragma once

#include "session/BackendSession.hpp"

#include <optional>
#include <ostream>

namespace session {

inline void PrintTo(const BackendSession& session, std::ostream* out)
{
    *out << "session{user " << session.userId << ", expires at " << session.expiresAt << ", access token of "
         << session.accessToken.size() << " bytes, refresh token of " << session.refreshToken.size() << " bytes}";
}

} // namespace session
