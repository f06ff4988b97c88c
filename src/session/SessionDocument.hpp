// The session as the hub's web pages keep it in their local storage.
#pragma once

#include "session/BackendSession.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace session {

// The compact JSON text of the session object the hub's web client reads: the two tokens,
// "bearer", the whole seconds of the lifetime and expiry, and a user with the lowercase
// id, the e-mail ("" when none), the fixed audience and role, empty metadata and the
// creation time to the second. "null" when the session cannot be written (an expiry or
// creation time that is not a finite number of seconds in range, text that is not UTF-8).
std::string makeSessionDocument(const BackendSession& session);

// Whether two user ids name the same user (UUIDs compare without regard to case).
bool sameUserId(std::string_view a, std::string_view b);

// The session in a document the pages' storage holds, when it is one of `held`'s user that
// expires later: a page renewed the session since `held` was issued. None otherwise (not a
// session document, another user's, or not newer).
std::optional<BackendSession> newerSessionInDocument(std::string_view document, const BackendSession& held, double now);

// The document that stands for no session.
inline constexpr const char* kNoSessionDocument = "null";

} // namespace session
