/*
 * Serves the read-only PostgREST surface over two fixed table definitions and changes the same
 * tables directly for the hub. handle finds the table from the path and gets the role from the
 * Authorization header through Jwt. It then refuses writes, checks the query with parseRestQuery,
 * builds one SELECT and shapes each result row into JSON holding only the selected columns. Every
 * refusal goes through respondRestError, so the bodies look like PostgREST's. updateProfile and
 * setSetting skip those HTTP checks but also use fixed SQL with bound values.
 */
#include "RestService.hpp"

#include "RestQuery.hpp"
#include "TimeFormat.hpp"

#include <glib.h>
#include <vector>

namespace devhub {

namespace {
    const std::vector<Table>& tables()
    {
        // Built once on first call. RestQuery keeps Column pointers into these vectors, and handle
        // turns such a pointer back into an index. profiles is hidden from the anonymous key. The
        // last field names the column blanked under the undecodable fault.
        static const std::vector<Table> all {
            { "profiles",
                {
                    { "id", ColumnType::Uuid },
                    { "auth_user_id", ColumnType::Uuid },
                    { "full_name", ColumnType::Text },
                    { "email", ColumnType::Text },
                    { "role", ColumnType::Text },
                    { "color", ColumnType::Text },
                    { "disabled_sections", ColumnType::Json },
                    { "is_active", ColumnType::Boolean },
                },
                false, "full_name" },
            { "app_settings", { { "key", ColumnType::Text }, { "value", ColumnType::Json } }, true, "value" },
        };
        return all;
    }

    nlohmann::ordered_json columnValue(const Database::Statement& row, int index, ColumnType type)
    {
        // A NULL stays JSON null whatever the column type.
        if (row.isNull(index))
            return nullptr;
        switch (type) {
        case ColumnType::Boolean:
            // Any nonzero integer is true.
            return row.integer(index) != 0;
        case ColumnType::Json: {
            // Parsing without exceptions turns invalid stored JSON into null rather than failing
            // the request.
            auto parsed = nlohmann::ordered_json::parse(row.text(index).value_or(""), nullptr, false);
            return parsed.is_discarded() ? nlohmann::ordered_json(nullptr) : parsed;
        }
        case ColumnType::Text:
        case ColumnType::Uuid:
            break;
        }
        return row.text(index).value_or("");
    }

    enum class Role { Anon, Authenticated };
}

void respondRestError(Exchange& exchange, int status, std::string_view code, std::string_view message,
    const nlohmann::json& details, const nlohmann::json& hint)
{
    // For example "PostgREST; error=PGRST205".
    exchange.setHeader("Proxy-Status", "PostgREST; error=" + std::string(code));
    exchange.respondJson(
        status, { { "code", code }, { "details", details }, { "hint", hint }, { "message", message } });
}

RestService::RestService(Database& db, HubState& state, const Jwt& jwt)
    : m_db(db)
    , m_state(state)
    , m_jwt(jwt)
{
}

void RestService::handle(Exchange& exchange, bool undecodable)
{
    // The caller guarantees the prefix. The name is everything after it, so "/rest/v1/profiles/"
    // or "/rest/v1/profiles/x" matches no table.
    std::string name = exchange.path().substr(std::string_view("/rest/v1/").size());
    const Table* table = nullptr;
    for (const auto& candidate : tables()) {
        if (name == candidate.name)
            table = &candidate;
    }
    if (!table) {
        respondRestError(
            exchange, 404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache");
        return;
    }

    // The role comes from the bearer token: none or the anonymous key is "anon", a valid
    // access token of ours is "authenticated". Revoked sessions do not matter here: an
    // access token stays valid until it expires, as with the real service.
    Role role = Role::Anon;
    auto authorization = exchange.header("Authorization");
    // No header, or exactly "Bearer " plus the anonymous key, stays anon. Any other value has to
    // verify.
    if (authorization && *authorization != "Bearer " + m_state.anonKey) {
        std::string_view token = *authorization;
        // The prefix is stripped without regard to case. If it is missing, the whole header is
        // verified as the token. A bare "Bearer " is not stripped and fails verification.
        if (token.size() > 7 && g_ascii_strncasecmp(authorization->c_str(), "Bearer ", 7) == 0)
            token = token.substr(7);
        // Checked against the hub's clock, so the clock offset can make tokens expire early or
        // late.
        auto claims = m_jwt.verify(token, nowSeconds());
        if (!claims && claims.error() == JwtError::Expired) {
            exchange.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"JWT expired\"");
            respondRestError(exchange, 401, "PGRST303", "JWT expired");
            return;
        }
        if (!claims) {
            exchange.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"JWT invalid\"");
            respondRestError(exchange, 401, "PGRST301",
                claims.error() == JwtError::Malformed ? "Expected 3 parts in JWT; got 1"
                                                      : "JWT cryptographic operation failed");
            return;
        }
        // A valid token with any other role claim stays anon.
        if (claims->value("role", "") == "authenticated")
            role = Role::Authenticated;
    }

    std::string method = exchange.method();
    // The HTTP path never writes. Anon gets 401 and authenticated users get 403.
    if (method != "GET" && method != "HEAD") {
        respondRestError(exchange, role == Role::Anon ? 401 : 403, "42501",
            "permission denied for table " + std::string(table->name));
        return;
    }

    // Parsed before the visibility check, so an anonymous request to profiles still gets parameter
    // errors but never rows.
    auto query = parseRestQuery(*table, exchange.query());
    if (!query) {
        const auto& error = query.error();
        respondRestError(exchange, error.status, error.code, error.message, error.details, error.hint);
        return;
    }

    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    if (role == Role::Authenticated || table->visibleToAnon) {
        std::string sql = "SELECT ";
        // Every column is listed in table order whatever the select. This keeps each result column
        // at the same index as in table.columns, which the row loop relies on.
        for (std::size_t i = 0; i < table->columns.size(); ++i)
            sql += std::string(i ? ", " : "") + table->columns[i].name;
        // The limit takes the next placeholder number: two filters give "LIMIT ?3". ORDER BY rowid
        // returns rows in insertion order.
        sql += std::string(" FROM ") + table->name + query->where + " ORDER BY rowid LIMIT ?"
            + std::to_string(query->values.size() + 1);
        auto statement = m_db.prepare(sql);
        int index = 1;
        for (const auto& value : query->values) {
            // Booleans carry number and are bound as integers. Everything else is bound from text.
            if (value.number)
                statement.bind(index++, *value.number);
            else
                statement.bind(index++, value.text);
        }
        statement.bind(index, static_cast<std::int64_t>(query->limit));
        while (statement.step()) {
            nlohmann::ordered_json row = nlohmann::ordered_json::object();
            for (const Column* column : query->select) {
                // The pointer difference is the column's index in both table.columns and the
                // SELECT list.
                int columnIndex = static_cast<int>(column - table->columns.data());
                row[column->name] = columnValue(statement, columnIndex, column->type);
            }
            if (undecodable)
                row[table->undecodableColumn] = nullptr;
            rows.push_back(std::move(row));
        }
    }

    exchange.setHeader(
        "Content-Range", rows.empty() ? std::string("*/*") : "0-" + std::to_string(rows.size() - 1) + "/*");
    exchange.respond(200, "application/json; charset=utf-8", dumpJson(rows));
}

base::Expected<void, std::string> RestService::updateProfile(const nlohmann::json& change)
{
    // email only picks the row and is never changed.
    if (!change.is_object() || !change.contains("email") || !change["email"].is_string())
        return base::unexpected(std::string("\"email\" is required"));
    std::string email = change["email"].get<std::string>();
    auto exists = m_db.prepare("SELECT 1 FROM profiles WHERE email = ?1");
    exists.bind(1, email);
    // An unknown e-mail returns before any check or write.
    if (!exists.step())
        return base::unexpected("no profile for " + email);

    // Each key has its own fixed statement; the value is bound.
    struct Field {
        const char* key;
        const char* sql;
        bool nullable;
    };
    static constexpr Field fields[] = {
        { "full_name", "UPDATE profiles SET full_name = ?2 WHERE email = ?1", true },
        { "role", "UPDATE profiles SET role = ?2 WHERE email = ?1", true },
        { "color", "UPDATE profiles SET color = ?2 WHERE email = ?1", true },
        { "disabled_sections", "UPDATE profiles SET disabled_sections = ?2 WHERE email = ?1", true },
        { "is_active", "UPDATE profiles SET is_active = ?2 WHERE email = ?1", false },
    };
    // All keys and types are checked before the first UPDATE, so an unknown key or a wrong type
    // changes nothing.
    for (const auto& [key, value] : change.items()) {
        if (key == "email")
            continue;
        const Field* field = nullptr;
        for (const auto& candidate : fields) {
            if (key == candidate.key)
                field = &candidate;
        }
        if (!field)
            return base::unexpected("unknown profile field \"" + key + "\"");
        // is_active must be a boolean and cannot be null, matching its NOT NULL column.
        // disabled_sections must be an array, and the others must be strings or null.
        bool valid = (value.is_null() && field->nullable)
            || (key == "is_active"               ? value.is_boolean()
                    : key == "disabled_sections" ? value.is_array()
                                                 : value.is_string());
        if (!valid)
            return base::unexpected("\"" + key + "\" has the wrong type");
    }
    // Updates run in the order of fields, not the order of the keys in change.
    for (const auto& field : fields) {
        auto value = change.find(field.key);
        if (value == change.end())
            continue;
        auto update = m_db.prepare(field.sql);
        update.bind(1, email);
        if (value->is_null())
            update.bindNull(2);
        else if (value->is_boolean())
            update.bind(2, std::int64_t { value->get<bool>() });
        else if (value->is_array())
            update.bind(2, dumpJson(*value));
        else
            update.bind(2, value->get<std::string>());
        if (!update.run())
            return base::unexpected(std::string("the profile could not be changed"));
    }
    return {};
}

bool RestService::setSetting(std::string_view key, const nlohmann::json& value)
{
    // Inserts the key, or replaces the value if the key exists. The value is stored as dumped JSON
    // text.
    return m_db
        .prepare("INSERT INTO app_settings (key, value) VALUES (?1, ?2) "
                 "ON CONFLICT (key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, dumpJson(value))
        .run();
}

} // namespace devhub
