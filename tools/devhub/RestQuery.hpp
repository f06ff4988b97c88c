// The part of PostgREST's query language the client speaks: "select" (a column list or "*"),
// "column=eq.value" and "column=is.null" filters and "limit"; an "apikey" parameter is the
// gateway's and is ignored. Anything else is refused, so a client that starts sending more
// finds out here rather than against the real service.
#pragma once

#include "Exchange.hpp"
#include "base/Expected.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace devhub {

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

// One parameter to bind: text or an integer.
struct BoundValue {
    std::optional<std::string> text;
    std::optional<std::int64_t> number;
};

// A query checked against its table. The SQL condition holds only column names from the
// table definition and numbered placeholders ("?1", "?2", ...) for `values`.
struct RestQuery {
    std::vector<const Column*> select;
    std::string where; // " WHERE ..." or empty
    std::vector<BoundValue> values;
    long long limit = -1; // none
};

// The parts of a PostgREST error answer.
struct RestQueryError {
    int status;
    std::string code;
    std::string message;
    nlohmann::json details = nullptr;
    nlohmann::json hint = nullptr;
};

base::Expected<RestQuery, RestQueryError> parseRestQuery(const Table& table, const QueryPairs& parameters);

} // namespace devhub
