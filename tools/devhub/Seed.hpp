// The schema of the hub's database and its demo data: one account per role, an inactive
// one and one without a role, and the global switch-off of sections.
#pragma once

#include "Database.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devhub {

struct SeedAccount {
    std::string email;
    std::string fullName;
    std::optional<std::string> role;
    std::optional<std::string> color;
    bool active = true;
    std::string userId;
    std::string profileId;
    std::string identityId;
    std::int64_t createdAt = 0; // microseconds since the epoch
};

const std::vector<SeedAccount>& seedAccounts();

class Seed {
public:
    static bool createSchema(Database& db);
    static bool insertUsers(Database& db);
    // Puts profiles and app settings back to their demo values (start and reset).
    static bool restoreProfilesAndSettings(Database& db);
};

} // namespace devhub
