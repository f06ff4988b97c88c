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
// The pages' client judges the expiry by the machine's clock: `clockOffset` (the backend's
// clock minus the machine's) turns the backend's expiry into the machine's clock.
std::string makeSessionDocument(const BackendSession& session, double clockOffset = 0);

// Whether two user ids name the same user (UUIDs compare without regard to case).
bool sameUserId(std::string_view a, std::string_view b);

// The one rule for "a newer session": `candidate` is of `held`'s user and its access token was
// issued later (by the tokens' `iat`; when that does not decide, it expires later), so `held`'s
// refresh token may already be spent. The store
// judges the sessions it is given by it, the pages' storage is read by it, and the page
// script's copy of it is held to the same table of cases.
bool isNewerSession(const BackendSession& candidate, const BackendSession& held);

// The session in a document the pages' storage holds, when it is newer than `held` (see
// isNewerSession): a page renewed the session since `held` was issued. None otherwise (not a
// session document, one without its expiry, another user's, or not newer). Its expiry is the
// access token's own (the backend's clock) whatever clock the document's was written in.
std::optional<BackendSession> newerSessionInDocument(std::string_view document, const BackendSession& held, double now);

// The document that stands for no session.
inline constexpr const char* kNoSessionDocument = "null";

} // namespace session
