// A read of table rows: which table, which columns, which rows and how many.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace session {

struct RowQuery {
    std::string table;
    // A comma-separated column list; blanks in it are not significant.
    std::string columns;
    // Column and value pairs, each meaning "column equals value".
    std::vector<std::pair<std::string, std::string>> filters;
    std::optional<int> limit;

    bool operator==(const RowQuery&) const = default;
};

} // namespace session
