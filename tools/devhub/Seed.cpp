/*
 * Defines the hub's schema and its demo accounts. seedAccounts builds the eight accounts once,
 * each with identifiers and a creation time derived from its number. createSchema creates every
 * table in one exec and has to run before the other two. insertUsers writes the users rows.
 * restoreProfilesAndSettings empties profiles and app_settings and refills them from the same
 * list, linking each profile to its user by userId. Each step returns false at the first statement
 * that fails.
 */
#include "Seed.hpp"

#include <cstdio>

namespace devhub {

namespace {
    std::string fixedUuid(const char* prefix, int number)
    {
        char text[40];
        // "%012d" pads the number to twelve digits: fixedUuid("5e1f0a11", 3) is
        // "5e1f0a11-0000-4000-8000-000000000003". That is 36 characters, fits the buffer and
        // passes isUuid.
        std::snprintf(text, sizeof text, "%s-0000-4000-8000-%012d", prefix, number);
        return text;
    }

    SeedAccount account(int number, const char* email, const char* fullName, std::optional<std::string> role,
        std::optional<std::string> color, bool active = true)
    {
        // Fixed identifiers and creation times keep the demo data the same on every start;
        // the fractional seconds are there because real accounts have them.
        return SeedAccount { email, fullName, std::move(role), std::move(color), active, fixedUuid("5e1f0a11", number),
            fixedUuid("9a7c0f11", number), fixedUuid("1d0e7a11", number),
            1709280000000000LL + number * 86400000000LL + number * 123457LL };
    }
}

const std::vector<SeedAccount>& seedAccounts()
{
    // The list order is the insertion order and so the rowid order that REST answers use.
    static const std::vector<SeedAccount> accounts {
        account(1, "superadmin@veltan.test", "Sofie Adámková", "superadmin", "#3B82F6"),
        account(2, "admin@veltan.test", "Adam Šťastný", "admin", "#10B981"),
        account(3, "office@veltan.test", "Olga Kancelářová", "office", "#F59E0B"),
        account(4, "sales@veltan.test", "Petr Obchodník", "sales", "#EF4444"),
        account(5, "worker@veltan.test", "Václav Montér", "worker", "#8B5CF6"),
        account(6, "guest@veltan.test", "Hana Hostová", "guest", std::nullopt),
        account(7, "inactive@veltan.test", "Ivan Neaktivní", "worker", std::nullopt, false),
        account(8, "norole@veltan.test", "Nora Bezrole", std::nullopt, std::nullopt),
    };
    return accounts;
}

bool Seed::createSchema(Database& db)
{
    // Times are INTEGER microseconds and booleans are INTEGER 0 or 1. The profiles columns match
    // the names RestService selects.
    return db.exec(R"sql(
        CREATE TABLE users (
            id TEXT PRIMARY KEY,
            email TEXT NOT NULL UNIQUE,
            identity_id TEXT NOT NULL,
            created_at INTEGER NOT NULL,
            updated_at INTEGER NOT NULL,
            last_sign_in_at INTEGER);
        CREATE TABLE profiles (
            id TEXT PRIMARY KEY,
            auth_user_id TEXT,
            full_name TEXT,
            email TEXT,
            role TEXT,
            color TEXT,
            disabled_sections TEXT,
            is_active INTEGER NOT NULL);
        CREATE TABLE app_settings (
            key TEXT PRIMARY KEY,
            value TEXT NOT NULL);
        CREATE TABLE mails (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            email TEXT NOT NULL,
            code TEXT NOT NULL,
            sent_at INTEGER NOT NULL,
            used INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE sessions (
            id TEXT PRIMARY KEY,
            user_id TEXT NOT NULL,
            created_at INTEGER NOT NULL,
            revoked INTEGER NOT NULL DEFAULT 0,
            -- ended because a replaced refresh token was presented again
            reused INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE refresh_tokens (
            token TEXT PRIMARY KEY,
            session_id TEXT NOT NULL,
            parent TEXT,
            revoked INTEGER NOT NULL DEFAULT 0,
            revoked_at INTEGER);
        CREATE INDEX refresh_tokens_parent ON refresh_tokens(parent);
    )sql");
}

bool Seed::insertUsers(Database& db)
{
    for (const auto& account : seedAccounts()) {
        // ?4 is bound once and used twice, so updated_at starts equal to created_at.
        // last_sign_in_at stays NULL.
        auto insert = db.prepare(
            "INSERT INTO users (id, email, identity_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)");
        if (!insert.bind(1, account.userId)
                 .bind(2, account.email)
                 .bind(3, account.identityId)
                 .bind(4, account.createdAt)
                 .run())
            return false;
    }
    return true;
}

bool Seed::restoreProfilesAndSettings(Database& db)
{
    // Emptying first means a reset replaces edited or added rows rather than clashing with them.
    if (!db.exec("DELETE FROM profiles; DELETE FROM app_settings;"))
        return false;
    for (const auto& account : seedAccounts()) {
        auto insert = db.prepare("INSERT INTO profiles (id, auth_user_id, full_name, email, role, color, "
                                 "disabled_sections, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7)");
        if (!insert.bind(1, account.profileId)
                 .bind(2, account.userId)
                 .bind(3, account.fullName)
                 .bind(4, account.email)
                 .bind(5, account.role)
                 .bind(6, account.color)
                 .bind(7, std::int64_t { account.active })
                 .run())
            return false;
    }
    // The global setting starts with no sections switched off.
    return db.exec(R"sql(INSERT INTO app_settings (key, value) VALUES ('sections', '{"disabled":[]}');)sql");
}

} // namespace devhub
