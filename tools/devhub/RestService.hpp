// The data backend under /rest/v1, answering as PostgREST does for the two tables the client
// reads: profiles (every row for a signed-in user, none for the anonymous key) and app_settings.
#pragma once

#include "Database.hpp"
#include "Exchange.hpp"
#include "HubState.hpp"
#include "Jwt.hpp"
#include "base/Expected.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace devhub {

// {"code","details","hint","message"} with the "Proxy-Status" header PostgREST adds.
void respondRestError(Exchange& exchange, int status, std::string_view code, std::string_view message,
    const nlohmann::json& details = nullptr, const nlohmann::json& hint = nullptr);

class RestService {
public:
    RestService(Database& db, HubState& state, const Jwt& jwt);

    // Answers a request whose path starts with /rest/v1/. With `undecodable`, rows come back
    // with a required field set to null.
    void handle(Exchange& exchange, bool undecodable);

    // Changes the given keys of the profile with this e-mail: full_name, role, color,
    // disabled_sections, is_active.
    base::Expected<void, std::string> updateProfile(const nlohmann::json& change);
    bool setSetting(std::string_view key, const nlohmann::json& value);

private:
    Database& m_db;
    HubState& m_state;
    const Jwt& m_jwt;
};

} // namespace devhub
