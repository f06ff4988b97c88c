// The application's one session store, built over the configured backend and the keychain.
#pragma once

#include "session/SessionStore.hpp"
#include "session/WebPool.hpp"

#include <memory>

namespace session {

// Creates the store with a `KeychainStorage` (service cz.veltan.Hub.auth) and a
// `SupabaseClient` for the configured backend URL and key, keeping the session under the
// pages' storage key. The caller points the pool's back-reference at the store.
std::unique_ptr<SessionStore> makeApplicationSessionStore(WebPool& webViews);

} // namespace session
