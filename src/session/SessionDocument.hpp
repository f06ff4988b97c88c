// The session as the hub's web pages keep it in their local storage.
#pragma once

#include "session/BackendSession.hpp"

#include <string>

namespace session {

// The compact JSON text of the session object the hub's web client reads: the two tokens,
// "bearer", the whole seconds of the lifetime and expiry, and a user with the lowercase
// id, the e-mail ("" when none), the fixed audience and role, empty metadata and the
// creation time to the second. "null" when the session cannot be written (an expiry or
// creation time that is not a finite number of seconds in range, text that is not UTF-8).
std::string makeSessionDocument(const BackendSession& session);

// The document that stands for no session.
inline constexpr const char* kNoSessionDocument = "null";

} // namespace session
