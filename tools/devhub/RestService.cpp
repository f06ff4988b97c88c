#include "RestService.hpp"

#include "TimeFormat.hpp"

#include <glib.h>
#include <optional>
#include <vector>

namespace devhub {

namespace {
    enum class ColumnType { Text, Uuid, Boolean, Json };

    struct Column {
        const char* name;
        ColumnType type;
    };

    struct Table {
        const char* name;
        std::vector<Column> columns;
        bool visibleToAnon;
        const char* undecodableColumn; // set to null in every row under the "undecodable" fault
    };

    const std::vector<Table>& tables()
    {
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

    const Column* findColumn(const Table& table, std::string_view name)
    {
        for (const auto& column : table.columns) {
            if (name == column.name)
                return &column;
        }
        return nullptr;
    }

    std::optional<bool> parseBoolean(std::string_view text)
    {
        std::string lower(text);
        for (char& c : lower)
            c = g_ascii_tolower(c);
        for (const char* yes : { "t", "true", "y", "yes", "on", "1" }) {
            if (lower == yes)
                return true;
        }
        for (const char* no : { "f", "false", "n", "no", "off", "0" }) {
            if (lower == no)
                return false;
        }
        return std::nullopt;
    }

    bool isUuid(std::string_view text)
    {
        if (text.size() != 36)
            return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? text[i] != '-' : !g_ascii_isxdigit(text[i]))
                return false;
        }
        return true;
    }

    std::optional<long long> parseCount(std::string_view text)
    {
        if (text.empty() || text.size() > 12)
            return std::nullopt;
        long long value = 0;
        for (char c : text) {
            if (!g_ascii_isdigit(c))
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    }

    std::string lowerUuid(std::string_view text)
    {
        std::string lower(text);
        for (char& c : lower)
            c = g_ascii_tolower(c);
        return lower;
    }

    // One parameter to bind: text, an integer or NULL.
    struct Value {
        std::optional<std::string> text;
        std::optional<std::int64_t> number;
    };

    // The parts of the query PostgREST understands, checked against the table. The SQL it
    // builds holds only column names from the table definition; values are bound.
    struct Query {
        std::vector<std::pair<std::string, const Column*>> select; // output key, column
        std::string where;
        std::vector<Value> values;
        std::string order;
        long long limit = -1;
        long long offset = 0;
    };

    struct QueryError {
        int status;
        std::string code;
        std::string message;
        nlohmann::json details = nullptr;
        nlohmann::json hint = nullptr;
    };

    QueryError missingColumn(const Table& table, std::string_view name)
    {
        return { 400, "42703", "column " + std::string(table.name) + "." + std::string(name) + " does not exist" };
    }

    std::optional<QueryError> parseSelect(const Table& table, std::string_view text, Query& query)
    {
        std::string compact;
        for (char c : text) {
            if (!g_ascii_isspace(c))
                compact.push_back(c);
        }
        std::string_view rest = compact;
        if (rest.empty())
            rest = "*";
        while (true) {
            auto comma = rest.find(',');
            auto item = rest.substr(0, comma);
            if (item == "*") {
                for (const auto& column : table.columns)
                    query.select.emplace_back(column.name, &column);
            } else {
                // "alias:column" renames a column in the answer; "::" would be a cast.
                std::string_view key = item;
                auto colon = item.find(':');
                if (colon != std::string_view::npos && item.substr(colon, 2) != "::") {
                    key = item.substr(0, colon);
                    item = item.substr(colon + 1);
                }
                const Column* column = findColumn(table, item);
                if (!column || key.empty())
                    return missingColumn(table, item);
                query.select.emplace_back(std::string(key), column);
            }
            if (comma == std::string_view::npos)
                break;
            rest = rest.substr(comma + 1);
        }
        return std::nullopt;
    }

    std::optional<QueryError> parseOrder(const Table& table, std::string_view text, Query& query)
    {
        std::string_view rest = text;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            auto item = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            auto dot = item.find('.');
            const Column* column = findColumn(table, item.substr(0, dot));
            if (!column)
                return missingColumn(table, item.substr(0, dot));
            std::string direction = " ASC";
            std::string nulls;
            while (dot != std::string_view::npos) {
                item = item.substr(dot + 1);
                dot = item.find('.');
                auto modifier = item.substr(0, dot);
                if (modifier == "asc")
                    direction = " ASC";
                else if (modifier == "desc")
                    direction = " DESC";
                else if (modifier == "nullsfirst")
                    nulls = " NULLS FIRST";
                else if (modifier == "nullslast")
                    nulls = " NULLS LAST";
                else
                    return QueryError { 400, "PGRST100", "\"failed to parse order (" + std::string(text) + ")\"" };
            }
            query.order += (query.order.empty() ? " ORDER BY " : ", ") + std::string(column->name) + direction + nulls;
        }
        return std::nullopt;
    }

    std::optional<QueryError> parseFilter(
        const Table& table, const std::string& name, const std::string& text, Query& query)
    {
        const Column* column = findColumn(table, name);
        if (!column)
            return missingColumn(table, name);
        std::string_view rest = text;
        bool negate = rest.substr(0, 4) == "not.";
        if (negate)
            rest = rest.substr(4);
        auto dot = rest.find('.');
        auto op = rest.substr(0, dot);
        if (dot == std::string_view::npos || (op != "eq" && op != "neq" && op != "is")) {
            static const char* const known[]
                = { "gt", "gte", "lt", "lte", "like", "ilike", "in", "cs", "cd", "match", "imatch", "fts", "ov" };
            for (const char* other : known) {
                if (dot != std::string_view::npos && op == other)
                    return QueryError { 400, "PGRST100",
                        "operator " + std::string(op) + " is not offered by the development hub" };
            }
            return QueryError { 400, "PGRST100", "\"failed to parse filter (" + text + ")\" (line 1, column 1)",
                "unexpected \"" + text.substr(0, 1) + "\" expecting \"not\" or operator (eq, gt, ...)" };
        }
        // Everything after the operator is the value, taken as it is.
        std::string value(rest.substr(dot + 1));
        std::string condition;
        if (op == "is") {
            if (value == "null" || value == "not_null") {
                condition = std::string(column->name) + (value == "null" ? " IS NULL" : " IS NOT NULL");
            } else {
                auto truth = value == "true" ? std::optional<bool>(true)
                    : value == "false"       ? std::optional<bool>(false)
                                             : std::nullopt;
                if (!truth || column->type != ColumnType::Boolean)
                    return QueryError { 400, "PGRST100",
                        "\"failed to parse filter (" + text + ")\" (line 1, column 4)" };
                condition = std::string(column->name) + " IS " + (*truth ? "1" : "0");
            }
        } else {
            Value bound;
            switch (column->type) {
            case ColumnType::Text:
                bound.text = value;
                break;
            case ColumnType::Uuid:
                if (!isUuid(value))
                    return QueryError { 400, "22P02", "invalid input syntax for type uuid: \"" + value + "\"" };
                bound.text = lowerUuid(value);
                break;
            case ColumnType::Boolean: {
                auto truth = parseBoolean(value);
                if (!truth)
                    return QueryError { 400, "22P02", "invalid input syntax for type boolean: \"" + value + "\"" };
                bound.number = *truth ? 1 : 0;
                break;
            }
            case ColumnType::Json:
                return QueryError {
                    404, "42883", "operator does not exist: json = unknown", nullptr,
                    "No operator matches the given name and argument types. You might need to add explicit type casts."
                };
            }
            query.values.push_back(bound);
            condition
                = std::string(column->name) + (op == "eq" ? " = ?" : " <> ?") + std::to_string(query.values.size());
        }
        if (negate)
            condition = "NOT (" + condition + ")";
        query.where += (query.where.empty() ? " WHERE " : " AND ") + condition;
        return std::nullopt;
    }

    std::optional<QueryError> parseRequest(const Table& table, const QueryPairs& pairs, Query& query)
    {
        bool selected = false;
        for (const auto& [name, value] : pairs) {
            std::optional<QueryError> error;
            if (name == "select") {
                selected = true;
                error = parseSelect(table, value, query);
            } else if (name == "order") {
                error = parseOrder(table, value, query);
            } else if (name == "limit" || name == "offset") {
                auto count = parseCount(value);
                if (!count)
                    error
                        = QueryError { 400, "PGRST100", "\"failed to parse " + name + " parameter (" + value + ")\"" };
                else
                    (name == "limit" ? query.limit : query.offset) = *count;
            } else if (name == "apikey") {
                // The gateway also takes the key as a URL parameter; it is not a column.
            } else {
                error = parseFilter(table, name, value, query);
            }
            if (error)
                return error;
        }
        if (!selected)
            parseSelect(table, "*", query);
        return std::nullopt;
    }

    nlohmann::ordered_json columnValue(const Database::Statement& row, int index, ColumnType type)
    {
        if (row.isNull(index))
            return nullptr;
        switch (type) {
        case ColumnType::Boolean:
            return row.integer(index) != 0;
        case ColumnType::Json: {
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
    if (authorization && *authorization != "Bearer " + m_state.anonKey) {
        std::string_view token = *authorization;
        if (token.size() > 7 && g_ascii_strncasecmp(authorization->c_str(), "Bearer ", 7) == 0)
            token = token.substr(7);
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
        if (claims->value("role", "") == "authenticated")
            role = Role::Authenticated;
    }

    std::string method = exchange.method();
    if (method != "GET" && method != "HEAD") {
        respondRestError(exchange, role == Role::Anon ? 401 : 403, "42501",
            "permission denied for table " + std::string(table->name));
        return;
    }

    Query query;
    if (auto error = parseRequest(*table, exchange.query(), query)) {
        respondRestError(exchange, error->status, error->code, error->message, error->details, error->hint);
        return;
    }

    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    if (role == Role::Authenticated || table->visibleToAnon) {
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < table->columns.size(); ++i)
            sql += std::string(i ? ", " : "") + table->columns[i].name;
        sql += std::string(" FROM ") + table->name + query.where
            + (query.order.empty() ? " ORDER BY rowid" : query.order);
        sql += " LIMIT ?" + std::to_string(query.values.size() + 1) + " OFFSET ?"
            + std::to_string(query.values.size() + 2);
        auto statement = m_db.prepare(sql);
        int index = 1;
        for (const auto& value : query.values) {
            if (value.number)
                statement.bind(index++, *value.number);
            else
                statement.bind(index++, value.text);
        }
        statement.bind(index++, static_cast<std::int64_t>(query.limit));
        statement.bind(index, static_cast<std::int64_t>(query.offset));
        while (statement.step()) {
            nlohmann::ordered_json row = nlohmann::ordered_json::object();
            for (const auto& [key, column] : query.select) {
                int columnIndex = static_cast<int>(column - table->columns.data());
                row[key] = columnValue(statement, columnIndex, column->type);
            }
            if (undecodable)
                row[table->undecodableColumn] = nullptr;
            rows.push_back(std::move(row));
        }
    }

    if (exchange.header("Accept").value_or("").find("application/vnd.pgrst.object+json") != std::string::npos) {
        if (rows.size() != 1) {
            respondRestError(exchange, 406, "PGRST116", "Cannot coerce the result to a single JSON object",
                "The result contains " + std::to_string(rows.size()) + " rows");
            return;
        }
        exchange.setHeader("Content-Range", std::to_string(query.offset) + "-" + std::to_string(query.offset) + "/*");
        exchange.respond(200, "application/vnd.pgrst.object+json; charset=utf-8", dumpJson(rows[0]));
        return;
    }
    exchange.setHeader("Content-Range",
        rows.empty() ? std::string("*/*")
                     : std::to_string(query.offset) + "-"
                + std::to_string(query.offset + static_cast<long long>(rows.size()) - 1) + "/*");
    exchange.respond(200, "application/json; charset=utf-8", dumpJson(rows));
}

base::Expected<void, std::string> RestService::updateProfile(const nlohmann::json& change)
{
    if (!change.is_object() || !change.contains("email") || !change["email"].is_string())
        return base::unexpected(std::string("\"email\" is required"));
    std::string email = change["email"].get<std::string>();
    auto exists = m_db.prepare("SELECT 1 FROM profiles WHERE email = ?1");
    exists.bind(1, email);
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
        bool valid = (value.is_null() && field->nullable)
            || (key == "is_active"               ? value.is_boolean()
                    : key == "disabled_sections" ? value.is_array()
                                                 : value.is_string());
        if (!valid)
            return base::unexpected("\"" + key + "\" has the wrong type");
    }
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
    return m_db
        .prepare("INSERT INTO app_settings (key, value) VALUES (?1, ?2) "
                 "ON CONFLICT (key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, dumpJson(value))
        .run();
}

} // namespace devhub
