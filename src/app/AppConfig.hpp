// Where the hub, its backend and the application's own version are: read from the
// installation's Info.plist, once per value, on first use.
#pragma once

#include "base/Url.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace app {

class AppConfig {
public:
    // The hub web application's base URL (key VELTANHubURL). Stops the process when the key
    // is missing, not text, empty or not a URL.
    static const base::Url& hubURL();
    // The backend's base URL (key SupabaseURL). Stops the process like hubURL.
    static const base::Url& supabaseURL();
    // The backend's public client key (key SupabaseAnonKey), "" when missing.
    static const std::string& supabaseAnonKey();
    // The application version (key CFBundleShortVersionString), "1.0" when missing.
    static const std::string& version();
    // The update feed address (optional key SUFeedURL); none when missing or empty.
    static const std::optional<std::string>& feedURL();
    // The local-storage key of the hub's session, derived from supabaseURL on every call.
    static std::string storageKey();

    // Reads the values from another property list. Only for tests, before first use.
    static void useInfoPlist(std::filesystem::path file);
};

// "sb-" + the first non-empty dot-separated label of the URL's host + "-auth-token".
std::string storageKeyFor(const base::Url& url);

// Writes "Chybí <key> v Info.plist (Config/App.xcconfig)" to standard error and aborts.
[[noreturn]] void stopForMissingKey(const char* key);

} // namespace app
