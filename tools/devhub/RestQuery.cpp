/*
 * Turns the query-string pairs of a PostgREST request into a RestQuery checked against one Table.
 * parseRestQuery starts with every column selected. It then takes the pairs in order, sending
 * select, limit and the reserved names to their own handling and every other name to parseFilter
 * as a column. Filters add to the WHERE text, joined by AND, and push their bound values, whose
 * count numbers the placeholders. The first failing pair ends the parse, and its RestQueryError
 * carries a PostgreSQL or PostgREST error code.
 */
#include "RestQuery.hpp"

#include <glib.h>
#include <string_view>

namespace devhub {

namespace {
    // Exact, case-sensitive match. The pointer points into table.columns, so it stays valid as
    // long as the table does.
    const Column* findColumn(const Table& table, std::string_view name)
    {
        for (const auto& column : table.columns) {
            if (name == column.name)
                return &column;
        }
        return nullptr;
    }

    RestQueryError missingColumn(const Table& table, std::string_view name)
    {
        // For example "column profiles.nick does not exist" for the filter nick=eq.x.
        return { 400, "42703", "column " + std::string(table.name) + "." + std::string(name) + " does not exist" };
    }

    RestQueryError notOffered(std::string_view what)
    {
        return { 400, "PGRST100", std::string(what) + " is not offered by the development hub" };
    }

    // PostgreSQL's spellings of a boolean.
    std::optional<bool> parseBoolean(std::string_view text)
    {
        // Only ASCII letters are lowered, so "TRUE" and "On" match. Empty text matches neither
        // list.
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
        // 36 is 32 hex digits plus dashes at 8, 13, 18 and 23. Either case passes, and the version
        // digit is not checked.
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
        // At most 12 digits keeps the value below 10^12, well inside long long. A sign, a space or
        // empty text returns nullopt.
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

    std::optional<RestQueryError> parseSelect(const Table& table, std::string_view text, RestQuery& query)
    {
        // Cleared first, so a later select replaces the default or an earlier select.
        query.select.clear();
        if (text.empty() || text == "*") {
            for (const auto& column : table.columns)
                query.select.push_back(&column);
            return std::nullopt;
        }
        // Names are split on commas and not trimmed. "id,,email" yields an empty name and a
        // missing-column error. Duplicates are kept.
        while (true) {
            auto comma = text.find(',');
            // With no comma, substr(0, npos) takes the rest.
            auto name = text.substr(0, comma);
            const Column* column = findColumn(table, name);
            if (!column)
                return missingColumn(table, name);
            query.select.push_back(column);
            if (comma == std::string_view::npos)
                return std::nullopt;
            text = text.substr(comma + 1);
        }
    }

    // The value bound for "column=eq.value", checked against the column's type as the
    // database would.
    base::Expected<BoundValue, RestQueryError> equalValue(const Column& column, const std::string& value)
    {
        switch (column.type) {
        case ColumnType::Text:
            return BoundValue { value, std::nullopt };
        case ColumnType::Uuid: {
            if (!isUuid(value))
                return base::unexpected(
                    RestQueryError { 400, "22P02", "invalid input syntax for type uuid: \"" + value + "\"" });
            // Lowered, so an uppercase UUID in the request equals the lowercase one stored.
            std::string lower(value);
            for (char& c : lower)
                c = g_ascii_tolower(c);
            return BoundValue { lower, std::nullopt };
        }
        case ColumnType::Boolean:
            if (auto truth = parseBoolean(value))
                return BoundValue { std::nullopt, *truth ? 1 : 0 };
            return base::unexpected(
                RestQueryError { 400, "22P02", "invalid input syntax for type boolean: \"" + value + "\"" });
        case ColumnType::Json:
            break;
        }
        // A Json column has no eq here, so this error is the answer, with status 404.
        return base::unexpected(RestQueryError { 404, "42883", "operator does not exist: json = unknown", nullptr,
            "No operator matches the given name and argument types. You might need to add explicit type casts." });
    }

    std::optional<RestQueryError> parseFilter(
        const Table& table, const std::string& name, const std::string& text, RestQuery& query)
    {
        const Column* column = findColumn(table, name);
        if (!column)
            return missingColumn(table, name);
        // Only the first dot splits, so "eq.a.b" has the value "a.b". Without a dot, the error
        // quotes the first character of the text.
        auto dot = text.find('.');
        if (dot == std::string::npos)
            return RestQueryError { 400, "PGRST100", "\"failed to parse filter (" + text + ")\" (line 1, column 1)",
                "unexpected \"" + text.substr(0, 1) + "\" expecting \"not\" or operator (eq, gt, ...)" };
        std::string op = text.substr(0, dot);
        // Everything after the operator is the value, taken as it is.
        std::string value = text.substr(dot + 1);
        std::string condition;
        // "is" is accepted only with "null". "is.true" and any other operator fall through to
        // notOffered.
        if (op == "is" && value == "null") {
            condition = std::string(column->name) + " IS NULL";
        } else if (op == "eq") {
            auto bound = equalValue(*column, value);
            if (!bound)
                return bound.error();
            query.values.push_back(*bound);
            // The placeholder number is the count after the push, so id=eq.X&is_active=eq.true
            // gives " WHERE id = ?1 AND is_active = ?2".
            condition = std::string(column->name) + " = ?" + std::to_string(query.values.size());
        } else {
            return notOffered("the filter " + text);
        }
        query.where += (query.where.empty() ? " WHERE " : " AND ") + condition;
        return std::nullopt;
    }
}

base::Expected<RestQuery, RestQueryError> parseRestQuery(const Table& table, const QueryPairs& parameters)
{
    RestQuery query;
    // With "*" this cannot fail. A query with no select still returns every column in table order.
    parseSelect(table, "*", query);
    // Pairs are handled in their order. A repeated filter adds another AND condition, and a
    // repeated limit keeps the last value.
    for (const auto& [name, value] : parameters) {
        std::optional<RestQueryError> error;
        if (name == "select") {
            error = parseSelect(table, value, query);
        } else if (name == "limit") {
            if (auto count = parseCount(value))
                query.limit = *count;
            else
                error = RestQueryError { 400, "PGRST100", "\"failed to parse limit parameter (" + value + ")\"" };
        } else if (name == "apikey") {
            // The gateway also takes the key as a URL parameter; it is not a column.
        } else if (name == "order" || name == "offset" || name == "or" || name == "and") {
            // PostgREST's other reserved parameters would otherwise read as unknown columns.
            error = notOffered("the " + name + " parameter");
        } else {
            // Any other name is taken as a column.
            error = parseFilter(table, name, value, query);
        }
        if (error)
            return base::unexpected(std::move(*error));
    }
    return query;
}

} // namespace devhub
