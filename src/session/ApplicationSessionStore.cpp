/*
 * Wires the keychain storage and a backend client configured from AppConfig into the session
 * store.
 */
#include "session/ApplicationSessionStore.hpp"

#include "app/AppConfig.hpp"
#include "session/KeychainStorage.hpp"
#include "session/SupabaseClient.hpp"

namespace session {

std::unique_ptr<SessionStore> makeApplicationSessionStore(WebPool& webViews)
{
    auto storage = std::make_unique<KeychainStorage>();
    SupabaseClientOptions options;
    options.baseURL = app::AppConfig::supabaseURL().toString();
    options.anonKey = app::AppConfig::supabaseAnonKey();
    options.storageKey = app::AppConfig::storageKey();
    // The storage is dereferenced for the client before the unique_ptr moves into the store; the
    // move leaves the object itself in place.
    auto client = std::make_unique<SupabaseClient>(std::move(options), *storage);
    return std::make_unique<SessionStore>(std::move(storage), std::move(client), webViews);
}

} // namespace session
